// The dialog search run where nothing answers, and on a host without a local
// address (scenarios/dialog_search_silent.json).
#include <chrono>
#include <cstdlib>

#include "discovery/search_engine.h"
#include "dialog_lab.h"
#include "ui/dialog_search.h"

namespace dravenix::ui {
namespace {

using Clock = std::chrono::steady_clock;

class SilentSearch : public DialogLab {
 protected:
  SilentSearch() : DialogLab("dialog_search_silent.json") {}
};

TEST_F(SilentSearch, NothingAnsweringEmptiesTheListAndSaysSo) {
  RecordingListView list;
  HeadlessHost host;
  DialogSession session(Session(0x51), list, host);
  AddStaleRows(list, {"OLD-1", "OLD-2"});

  const Clock::time_point start = Clock::now();
  RunDialogSearch(session, 0, discovery::SearchQuery{}, discovery::RealNetwork());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The broadcast waits 2 s, then the run sleeps 200 ms.
  EXPECT_GE(seconds, 2.19);
  EXPECT_LT(seconds, 3.5);

  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.unreadAtDelete, Names{});
  EXPECT_EQ(list.deleteAlls, 1);
  // No row, so nothing selected to report; the empty list says why.
  EXPECT_EQ(host.Posted(), Expected(0x51, {}));
  EXPECT_EQ(list.emptyText, "No devices found");
}

TEST_F(SilentSearch, NoLocalAddressLeavesTheListAndHostAlone) {
  const char* iface = std::getenv("DRAVENIX_LAB_HOST_IF_1");
  ASSERT_NE(iface, nullptr);
  ASSERT_EQ(test::RunTool({"ip", "link", "set", "dev", iface, "down"}).status, 0);
  RecordingListView list;
  HeadlessHost host;
  DialogSession session(Session(0x52), list, host);
  AddStaleRows(list, {"OLD"});
  RunDialogSearch(session, 0, discovery::SearchQuery{}, discovery::RealNetwork());
  const test::ToolResult up = test::RunTool({"ip", "link", "set", "dev", iface, "up"});

  EXPECT_EQ(RowsOf(list), (Rows{{"OLD", ""}}));
  EXPECT_EQ(list.deleteAlls, 0);
  EXPECT_EQ(host.Posted(), Posts{});
  EXPECT_EQ(up.status, 0) << up.output;
  delete list.Tag(0);
}

}  // namespace
}  // namespace dravenix::ui

// The dialog search run on a host with a second, link-local interface
// (scenarios/dialog_search_two.json).
#include "discovery/search_engine.h"
#include "dialog_lab.h"
#include "ui/dialog_search.h"

namespace dravenix::ui {
namespace {

class TwoInterfaceSearch : public DialogLab {
 protected:
  TwoInterfaceSearch() : DialogLab("dialog_search_two.json") {}
};

TEST_F(TwoInterfaceSearch, LinkLocalDevicesShowAsApipaUnprobedEvenWhenHiding) {
  // Each link-local device mismatches only the 10.85.0.1 interface, so it
  // stays in with the hide flag, labelled; such a device is not asked for
  // its interface kind, while a mask of 0 leaves out every device that is.
  discovery::SearchQuery query;
  query.kindFilterOn = true;
  query.kindMask = 0;
  HeadlessListView list;
  HeadlessHost host;
  DialogSession session(Session(0x2222), list, host);
  EXPECT_EQ(RunDialogSearch(session, 1, query, discovery::RealNetwork()), 2);

  EXPECT_EQ(RowsOf(list), (Rows{{"LL-FAR", "APIPA"}, {"LL-NEAR", "APIPA"}}));
  ExpectRowsNameTheirRecords(list);
  EXPECT_EQ(host.Posted(), Expected(0x2222, {NOTIFY_LIST_FILLED, NOTIFY_UNCONFIGURED_SELECTED}));
  for (int row = 0; row < list.Count(); ++row) delete list.Tag(row);
}

}  // namespace
}  // namespace dravenix::ui

// What the three dialog-search lab tests share: the lab fixture, recording
// ports, and checks of the rows a search run fills. Each test binary runs in
// the lab of its own scenario:
//   dialog_search_test.cpp         scenarios/dialog_search.json         one host interface
//   dialog_search_two_test.cpp     scenarios/dialog_search_two.json     a second, link-local one
//   dialog_search_silent_test.cpp  scenarios/dialog_search_silent.json  nothing answers
// Every search waits 2 s for answers, so each test runs as few as it can.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/search_state.h"
#include "support/lab_fixture.h"
#include "ui/dialog_session.h"
#include "ui/headless_ports.h"
#include "ui/list_panel.h"
#include "ui/list_rows.h"

namespace dravenix::ui {

using Posts = std::vector<std::pair<uint32_t, uint32_t>>;
using Rows = std::vector<std::pair<std::string, std::string>>;  // node name, column 1
using Names = std::vector<std::string>;

// A search takes about 2.2 s; this only keeps a broken one from hanging the run.
constexpr int64_t kSearchLimitMs = 15000;

inline int g_hostWindow;
inline void* const kParent = &g_hostWindow;

inline const std::string kEnglishLabel = "Unconfigured Device";

inline SessionSettings Session(uint32_t cookie, int32_t language = 0) {
  SessionSettings s;
  s.language = language;
  s.hostWindow = kParent;
  s.hostCookie = cookie;
  return s;
}

inline Posts Expected(uint32_t cookie, std::initializer_list<uint32_t> codes) {
  Posts posts;
  for (uint32_t code : codes) posts.emplace_back(code, cookie);
  return posts;
}

inline Rows RowsOf(ListViewPort& list) {
  Rows rows;
  for (int row = 0; row < list.Count(); ++row) rows.emplace_back(list.Cell(row, 0), list.Cell(row, 1));
  return rows;
}

inline int RowNamed(ListViewPort& list, const std::string& name) {
  for (int row = 0; row < list.Count(); ++row)
    if (list.Cell(row, 0) == name) return row;
  return -1;
}

// Every row's tag carries the record whose texts the row shows, and knows
// whether its device needs an address: exactly the rows labelled instead of
// showing their address.
inline void ExpectRowsNameTheirRecords(ListViewPort& list) {
  for (int row = 0; row < list.Count(); ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row << " " << list.Cell(row, 0));
    const RowTag* tag = list.Tag(row);
    ASSERT_NE(tag, nullptr);
    ASSERT_GE(tag->index, 0);
    const discovery::DeviceRecord& r = tag->device;
    EXPECT_EQ(list.Cell(row, 0), r.nodeName);
    EXPECT_EQ(tag->needsAddress, list.Cell(row, 1) != r.ipAddress);
    EXPECT_EQ(list.Cell(row, 2), r.modelName);
    EXPECT_EQ(list.Cell(row, 3), r.location);
    EXPECT_EQ(list.Cell(row, 4), discovery::FormatMacText(r));
    EXPECT_EQ(tag->nodeType, r.nodeType);
  }
}

// Notes which rows' tags were read before the rows were deleted: whoever
// empties the list frees each tag through what Tag() hands out.
class RecordingListView : public HeadlessListView {
 public:
  RowTag* Tag(int row) override {
    RowTag* tag = HeadlessListView::Tag(row);
    read_.insert(tag);
    return tag;
  }
  void DeleteAll() override {
    for (const Row& r : rows)
      if (read_.count(r.tag) == 0) unreadAtDelete.push_back(r.cells[0]);
    read_.clear();  // freed addresses may come back for new tags
    ++deleteAlls;
    HeadlessListView::DeleteAll();
  }

  Names unreadAtDelete;
  int deleteAlls = 0;

 private:
  std::set<const RowTag*> read_;
};

// HeadlessDialog that also counts the searches running at once (between
// opening and closing the progress window) and never waits for ever.
class TrackingDialog : public HeadlessDialog {
 public:
  void OpenProgress() override {
    HeadlessDialog::OpenProgress();
    const int now = ++running;
    for (int seen = maxRunning.load(); now > seen && !maxRunning.compare_exchange_weak(seen, now);) {
    }
    if (onOpenProgress) onOpenProgress();
  }
  void CloseProgress() override {
    --running;
    HeadlessDialog::CloseProgress();
  }
  void WaitDispatching(WaitableEvent& event) override {
    if (!event.Wait(kSearchLimitMs)) {
      ADD_FAILURE() << "the search did not end";
      event.Wait(-1);
    }
  }

  std::function<void()> onOpenProgress;  // on the search thread
  std::atomic<int> running{0}, maxRunning{0};
};

// Messages posted to a dialog, taken by the test thread as the dialog's own
// thread would take them from its queue.
class PostedMessages {
 public:
  void Post() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool Take(int64_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return count_ > 0; }))
      return false;
    --count_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// HeadlessEvent whose Set may linger after it has signalled, as a thread that
// is switched out right after signalling would.
class LingeringEvent : public HeadlessEvent {
 public:
  void Set() override {
    setReturned = false;
    HeadlessEvent::Set();
    if (lingerMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs.load()));
    setReturned = true;
  }

  std::atomic<int> lingerMs{0};
  std::atomic<bool> setReturned{true};
};

// The panel's window: MSG_START_SEARCH sent by PrinterSearch is handled at
// once on the calling (test) thread; a posted one waits for the test to take it.
struct PanelHarness {
  explicit PanelHarness(uint32_t cookie, int32_t language = 0)
      : logic(list, controls, host, dialog, idle, Options(cookie, language)) {
    dialog.onSendStart = [this] { logic.OnStartSearch(); };
    dialog.onPostStart = [this] { posted.Post(); };
  }
  ~PanelHarness() {
    if (ActivePanel() == &logic) logic.OnDestroy();
  }
  static PanelOptions Options(uint32_t cookie, int32_t language) {
    PanelOptions options;
    options.session = Session(cookie, language);
    return options;
  }

  RecordingListView list;
  HeadlessControls controls;
  HeadlessHost host;
  TrackingDialog dialog;
  LingeringEvent idle;
  PostedMessages posted;
  ListPanelLogic logic;
};

inline std::string Basename(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each test binary runs in the lab of its own scenario, with sockets started
// as a host starts them. Nothing process-wide is reset between tests: each
// dialog's state is its own, and every test leaves the search claim free.
class DialogLab : public test::LabTest {
 protected:
  explicit DialogLab(std::string scenario) : scenario_(std::move(scenario)) {}

  void SetUp() override {
    LabTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Basename(lab_.scenario), scenario_) << "this test needs the lab of its own scenario: run it through ctest";
    discovery::WinsockStart();
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    discovery::WinsockClose();
    EXPECT_FALSE(discovery::SearchClaimed()) << "a test left the search claim set";
  }

  static void AddStaleRows(HeadlessListView& list, std::initializer_list<const char*> names) {
    for (const char* name : names) list.InsertRow(list.Count(), name, new RowTag(99, discovery::DeviceRecord()));
  }

 private:
  std::string scenario_;
  bool started_ = false;
};

}  // namespace dravenix::ui

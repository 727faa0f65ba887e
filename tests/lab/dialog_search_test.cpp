// The list dialogs' logic over headless ports, against simulated devices: the
// dialog search run, the modal list and the list panel with PrinterSearch.
//
// One binary, three labs (tests/lab/CMakeLists.txt runs each suite in its own):
//   OneSegment*    scenarios/dialog_search.json         one host interface
//   TwoInterface*  scenarios/dialog_search_two.json     a second, link-local one
//   Silent*        scenarios/dialog_search_silent.json  nothing answers
// Every search waits 2 s for answers, so each test runs as few as it can.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "support/lab_fixture.h"
#include "ui/dialog_search.h"
#include "ui/headless_ports.h"
#include "ui/list_panel.h"
#include "ui/list_rows.h"
#include "ui/modal_list.h"
#include "ui/strings.h"
#include "ui/tcpip_dialog.h"

namespace dravenix::ui {
namespace {

using Clock = std::chrono::steady_clock;
using Posts = std::vector<std::pair<uint32_t, uint32_t>>;
using Rows = std::vector<std::pair<std::string, std::string>>;  // node name, column 1
using Names = std::vector<std::string>;

// A search takes about 2.2 s; this only keeps a broken one from hanging the run.
constexpr int64_t kSearchLimitMs = 15000;

int g_hostWindow;
void* const kParent = &g_hostWindow;

const std::string kEnglishLabel = "Unconfigured Device";

Posts Expected(uint32_t cookie, std::initializer_list<uint32_t> codes) {
  Posts posts;
  for (uint32_t code : codes) posts.emplace_back(code, cookie);
  return posts;
}

Rows RowsOf(ListViewPort& list) {
  Rows rows;
  for (int row = 0; row < list.Count(); ++row) rows.emplace_back(list.Cell(row, 0), list.Cell(row, 1));
  return rows;
}

int RowNamed(ListViewPort& list, const std::string& name) {
  for (int row = 0; row < list.Count(); ++row)
    if (list.Cell(row, 0) == name) return row;
  return -1;
}

// Every row's tag carries the record whose texts the row shows.
void ExpectRowsNameTheirRecords(ListViewPort& list) {
  for (int row = 0; row < list.Count(); ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row << " " << list.Cell(row, 0));
    const RowTag* tag = list.Tag(row);
    ASSERT_NE(tag, nullptr);
    ASSERT_GE(tag->index, 0);
    const discovery::DeviceRecord& r = tag->device;
    EXPECT_EQ(list.Cell(row, 0), r.nodeName);
    if (!NeedsAddressText(list.Cell(row, 1))) {
      EXPECT_EQ(list.Cell(row, 1), r.ipAddress);
    }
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
  PanelHarness() {
    dialog.onSendStart = [this] { logic.OnStartSearch(); };
    dialog.onPostStart = [this] { posted.Post(); };
  }
  ~PanelHarness() {
    if (ActivePanel() == &logic) logic.OnDestroy();
  }

  RecordingListView list;
  HeadlessControls controls;
  HeadlessHost host;
  TrackingDialog dialog;
  LingeringEvent idle;
  PostedMessages posted;
  ListPanelLogic logic{list, controls, host, dialog, idle, PanelOptions{}};
};

std::string Basename(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each suite runs in the lab of its own scenario; the shared state starts as
// the library loads it, with sockets started as a host starts them.
class DialogLab : public test::LabTest {
 protected:
  explicit DialogLab(std::string scenario) : scenario_(std::move(scenario)) {}

  void SetUp() override {
    LabTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Basename(lab_.scenario), scenario_) << "this suite needs the lab of its own scenario: run it through ctest";
    ResetState();
    discovery::WinsockStart();
    started_ = true;
  }
  void TearDown() override {
    if (started_) discovery::WinsockClose();
    ResetState();
  }

  static void ResetState() {
    discovery::ReleaseSearch();
    SetLanguageIndex(0);
    Dialogs().HostWindow = nullptr;
    Dialogs().HostCookie.store(0);
    Dialogs().SortAscending.store(1);
  }

  static void AddStaleRows(HeadlessListView& list, std::initializer_list<const char*> names) {
    for (const char* name : names) list.InsertRow(list.Count(), name, new RowTag(99, discovery::DeviceRecord()));
  }

 private:
  std::string scenario_;
  bool started_ = false;
};

class OneSegmentSearch : public DialogLab {
 protected:
  OneSegmentSearch() : DialogLab("dialog_search.json") {}
};
class OneSegmentModal : public DialogLab {
 protected:
  OneSegmentModal() : DialogLab("dialog_search.json") {}
};
class OneSegmentPanel : public DialogLab {
 protected:
  OneSegmentPanel() : DialogLab("dialog_search.json") {}
};
class TwoInterfaceSearch : public DialogLab {
 protected:
  TwoInterfaceSearch() : DialogLab("dialog_search_two.json") {}
};
class SilentSearch : public DialogLab {
 protected:
  SilentSearch() : DialogLab("dialog_search_silent.json") {}
};

// ---------------------------------------------------------------------------
// The dialog search run

TEST_F(OneSegmentSearch, ListsLabelledDevicesSortedAndHidesThemOnRequest) {
  const uint32_t cookie = 0xD1A10001u;
  Dialogs().HostCookie.store(cookie);
  Dialogs().SortAscending.store(0);
  discovery::SearchQuery query;
  RecordingListView list;
  HeadlessHost host;
  AddStaleRows(list, {"OLD-1", "OLD-2"});

  {
    SCOPED_TRACE("English, factory and link-local devices shown");
    EXPECT_EQ(RunDialogSearch(list, host, 0, query, discovery::RealNetwork()), 2) << "rows that need an address";
    EXPECT_EQ(list.unreadAtDelete, Names{}) << "every old row's tag is freed";
    EXPECT_EQ(list.deleteAlls, 1);
    EXPECT_EQ(RowsOf(list), (Rows{{"AA-FACTORY", kEnglishLabel},
                                  {"AB-LINKLOCAL", "APIPA"},
                                  {"C-BASE", "10.84.0.30"},
                                  {"D-ALL", "10.84.0.31"},
                                  {"E-NO0", "10.84.0.32"},
                                  {"F-NO1", "10.84.0.33"},
                                  {"G-NO2", "10.84.0.34"},
                                  {"H-FEATURE0", "10.84.0.38"},
                                  {"a-lower", "10.84.0.39"}}));
    ExpectRowsNameTheirRecords(list);
    ASSERT_EQ(list.Count(), 9);
    EXPECT_EQ(list.Cell(0, 2), "FACTORY");
    EXPECT_EQ(list.Cell(0, 3), "Dock");
    EXPECT_EQ(list.Cell(0, 4), "02:d6:00:00:01:92");
    EXPECT_EQ(list.Tag(0)->nodeType, 2);
    EXPECT_EQ(list.Cell(7, 3), "Floor 3");
    EXPECT_EQ(list.Cell(8, 2), "PLAIN");
    EXPECT_TRUE(list.rows[0].selected && list.rows[0].focused);
    EXPECT_EQ(list.SelectedCount(), 1);
    EXPECT_EQ(Dialogs().SortAscending.load(), 1);
    EXPECT_EQ(host.Posted(), Expected(cookie, {NOTIFY_LIST_FILLED, NOTIFY_UNCONFIGURED_SELECTED}));
  }
  {
    SCOPED_TRACE("French, the same devices found again");
    host.Clear();
    SetLanguageIndex(1);
    query.models = {"FACTORY"};
    EXPECT_EQ(RunDialogSearch(list, host, 0, query, discovery::RealNetwork()), 1);
    EXPECT_EQ(list.unreadAtDelete, Names{});
    const std::string french = LoadText(IDS_UNCONFIGURED, 1);
    EXPECT_EQ(french, "P\xc3\xa9riph\xc3\xa9rique non configur\xc3\xa9");
    EXPECT_EQ(RowsOf(list), (Rows{{"AA-FACTORY", french}}));
    ExpectRowsNameTheirRecords(list);
    EXPECT_EQ(host.Posted(), Expected(cookie, {NOTIFY_LIST_FILLED, NOTIFY_UNCONFIGURED_SELECTED}));
  }
  {
    SCOPED_TRACE("English, hiding devices without a usable address");
    host.Clear();
    SetLanguageIndex(0);
    query.models = {"FACTORY", "LLFAR"};
    EXPECT_EQ(RunDialogSearch(list, host, 1, query, discovery::RealNetwork()), 0);
    EXPECT_EQ(RowsOf(list), Rows{});
    EXPECT_EQ(host.Posted(), Expected(cookie, {NOTIFY_CONFIGURED_SELECTED}));
  }
}

TEST_F(OneSegmentSearch, FeatureWordRequirementsLeaveDevicesOut) {
  // Bits 0 to 2 ask for the options and need them nonzero; bit 3 leaves out
  // product code 4352. Each OPT device fails exactly one of the four.
  discovery::SearchQuery query;
  query.extraMask = 0xF;
  Dialogs().HostCookie.store(7);
  HeadlessListView list;
  HeadlessHost host;
  RunDialogSearch(list, host, 0, query, discovery::RealNetwork());

  EXPECT_EQ(RowsOf(list), (Rows{{"AA-FACTORY", kEnglishLabel},
                                {"AB-LINKLOCAL", "APIPA"},
                                {"D-ALL", "10.84.0.31"},
                                {"H-FEATURE0", "10.84.0.38"}}));
  ExpectRowsNameTheirRecords(list);
  EXPECT_EQ(host.Posted(), Expected(7, {NOTIFY_LIST_FILLED, NOTIFY_UNCONFIGURED_SELECTED}));
  // The options were asked; the row's record holds them.
  const int dAll = RowNamed(list, "D-ALL");
  ASSERT_GE(dAll, 0);
  const discovery::DeviceRecord& d = list.Tag(dAll)->device;
  EXPECT_EQ(d.option0Value, 1);
  EXPECT_EQ(d.option1Value, 1);
  EXPECT_EQ(d.option2Value, -1);
  for (int row = 0; row < list.Count(); ++row) delete list.Tag(row);
}

TEST_F(TwoInterfaceSearch, LinkLocalDevicesShowAsApipaUnprobedEvenWhenHiding) {
  // Each link-local device mismatches only the 10.85.0.1 interface, so it
  // stays in with the hide flag, labelled; such a device is not asked for
  // its interface kind, while a mask of 0 leaves out every device that is.
  discovery::SearchQuery query;
  query.kindFilterOn = true;
  query.kindMask = 0;
  Dialogs().HostCookie.store(0x2222);
  HeadlessListView list;
  HeadlessHost host;
  EXPECT_EQ(RunDialogSearch(list, host, 1, query, discovery::RealNetwork()), 2);

  EXPECT_EQ(RowsOf(list), (Rows{{"LL-FAR", "APIPA"}, {"LL-NEAR", "APIPA"}}));
  ExpectRowsNameTheirRecords(list);
  EXPECT_EQ(host.Posted(), Expected(0x2222, {NOTIFY_LIST_FILLED, NOTIFY_UNCONFIGURED_SELECTED}));
  for (int row = 0; row < list.Count(); ++row) delete list.Tag(row);
}

TEST_F(SilentSearch, NothingAnsweringEmptiesTheListAndPostsConfiguredOnly) {
  Dialogs().HostCookie.store(0x51);
  RecordingListView list;
  HeadlessHost host;
  AddStaleRows(list, {"OLD-1", "OLD-2"});

  const Clock::time_point start = Clock::now();
  RunDialogSearch(list, host, 0, discovery::SearchQuery{}, discovery::RealNetwork());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The broadcast waits 2 s, then the run sleeps 200 ms.
  EXPECT_GE(seconds, 2.19);
  EXPECT_LT(seconds, 3.5);

  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.unreadAtDelete, Names{});
  EXPECT_EQ(list.deleteAlls, 1);
  EXPECT_EQ(host.Posted(), Expected(0x51, {NOTIFY_CONFIGURED_SELECTED}));
}

TEST_F(SilentSearch, NoLocalAddressLeavesTheListAndHostAlone) {
  const char* iface = std::getenv("DRAVENIX_LAB_HOST_IF_1");
  ASSERT_NE(iface, nullptr);
  ASSERT_EQ(test::RunTool({"ip", "link", "set", "dev", iface, "down"}).status, 0);
  RecordingListView list;
  HeadlessHost host;
  AddStaleRows(list, {"OLD"});
  RunDialogSearch(list, host, 0, discovery::SearchQuery{}, discovery::RealNetwork());
  const test::ToolResult up = test::RunTool({"ip", "link", "set", "dev", iface, "up"});

  EXPECT_EQ(RowsOf(list), (Rows{{"OLD", ""}}));
  EXPECT_EQ(list.deleteAlls, 0);
  EXPECT_EQ(host.Posted(), Posts{});
  EXPECT_EQ(up.status, 0) << up.output;
  delete list.Tag(0);
}

// ---------------------------------------------------------------------------
// The modal list

TEST_F(OneSegmentModal, PrepareAndInitSetTitleColumnsAndButtons) {
  struct Case {
    int32_t language;
    int32_t options;
    const char* title;
    std::string expectTitle;
    bool manual;
  };
  const Case cases[] = {
      {0, 0, nullptr, "Search for Devices", false},
      {0, 1, "", "Search for Devices", true},
      {0, 0x101, "Pick a printer", "Pick a printer", true},
      {0, 0x100, nullptr, "Search for Devices", false},  // only bit 0 of the low byte counts
      {1, 0, nullptr, LoadText(IDS_SEARCH_TITLE, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << " options " << c.options);
    Dialogs().HostCookie.store(0x1234);
    uint32_t word = 0;
    const char* models[] = {"DX 410", "ABC"};
    ModalListSettings settings =
        PrepareModalList(kParent, c.language, nullptr, nullptr, &word, models, 2, c.options, c.title);
    EXPECT_EQ(Dialogs().HostWindow, kParent);
    EXPECT_EQ(Dialogs().HostCookie.load(), 0x1234u) << "the modal list leaves the cookie alone";
    EXPECT_EQ(settings.models, (Names{"DX 410", "ABC"})) << "a name with a space is one entry";

    HeadlessListView list;
    HeadlessControls controls;
    HeadlessHost host;
    HeadlessDialog dialog;
    HeadlessEvent done;
    ModalListLogic logic(list, controls, host, dialog, done, settings);
    logic.OnInit();
    EXPECT_EQ(controls.title, c.expectTitle);
    const std::map<int, std::pair<std::string, int>> columns = {
        {0, {LoadText(IDS_NODE_NAME, c.language), 115}}, {1, {LoadText(IDS_IP_ADDRESS, c.language), 100}},
        {2, {LoadText(IDS_MODEL_NAME, c.language), 110}}, {3, {LoadText(IDS_LOCATION, c.language), 75}},
        {4, {LoadText(IDS_MAC_ADDRESS, c.language), 110}}};
    EXPECT_EQ(list.columns, columns);
    EXPECT_EQ(controls.texts[kOkButton], LoadText(IDS_OK, c.language));
    EXPECT_EQ(controls.texts[kCancelButton], LoadText(IDS_CANCEL, c.language));
    EXPECT_EQ(controls.texts[kRefreshButton], LoadText(IDS_REFRESH, c.language));
    if (c.manual) {
      EXPECT_EQ(controls.texts[kManualButton], LoadText(IDS_MANUAL, c.language));
      EXPECT_EQ(controls.shown.count(kManualButton), 0u);
    } else {
      EXPECT_EQ(controls.shown.count(kManualButton), 1u);
      EXPECT_FALSE(controls.shown[kManualButton]);
    }
    EXPECT_TRUE(done.IsSet());
    EXPECT_EQ(dialog.postedStarts.load(), 1) << "the dialog starts its first search itself";
    logic.OnDestroy();
  }
  EXPECT_EQ(std::string(LoadText(IDS_SEARCH_TITLE, 0)), "Search for Devices");
}

TEST_F(OneSegmentModal, CommandsEndTheDialogOrAskForASearch) {
  char address[16];
  char name[128];
  std::memset(address, 'x', sizeof address);
  std::memset(name, 'y', sizeof name);
  uint32_t word = 5;
  ModalListSettings settings = PrepareModalList(kParent, 0, address, name, &word, nullptr, 0, 1, nullptr);
  HeadlessListView list;
  HeadlessControls controls;
  HeadlessHost host;
  HeadlessDialog dialog;
  HeadlessEvent done;
  ModalListLogic logic(list, controls, host, dialog, done, settings);
  logic.OnInit();
  list.InsertRow(0, "NOT-CHOSEN", new RowTag(0, discovery::DeviceRecord()));
  list.SetCell(0, 1, "10.84.0.31");

  auto untouched = [&] {
    FinishModalList(settings, &word);
    return std::string(address, sizeof address) == std::string(sizeof address, 'x') &&
           std::string(name, sizeof name) == std::string(sizeof name, 'y') && word == 5;
  };
  logic.OnNotify(-1);
  EXPECT_FALSE(controls.enabled[kOkButton]) << "no row selected";
  logic.OnCommand(kOkButton);
  EXPECT_EQ(dialog.endResult, 0) << "OK without a selected row keeps the dialog";
  EXPECT_TRUE(untouched());

  logic.OnCommand(kRefreshButton);
  EXPECT_EQ(dialog.postedStarts.load(), 2);
  EXPECT_EQ(dialog.endResult, 0);

  logic.OnCommand(kManualButton);
  EXPECT_EQ(dialog.endResult, DRAVENIX_DLG_MANUAL);
  EXPECT_TRUE(untouched()) << "Manual leaves the buffers and the feature word";

  logic.OnCommand(kCancelButton);
  EXPECT_EQ(dialog.endResult, 2);
  EXPECT_TRUE(untouched());
  logic.OnDestroy();
  ClearRows(list);
}

TEST_F(OneSegmentModal, SearchHidesUnreachableDevicesAndOkTakesTheChosenOne) {
  char address[16];
  char name[128];
  std::memset(address, 'x', sizeof address);
  std::memset(name, 'y', sizeof name);
  uint32_t word = 8;  // leaves out product code 4352; asks no options
  Dialogs().HostCookie.store(0xAB);
  ModalListSettings settings = PrepareModalList(kParent, 0, address, name, &word, nullptr, 0, 1, "");
  RecordingListView list;
  HeadlessControls controls;
  HeadlessHost host;
  TrackingDialog dialog;
  HeadlessEvent done;
  ModalListLogic logic(list, controls, host, dialog, done, settings);
  logic.OnInit();

  // What a previous search left: a row.
  AddStaleRows(list, {"OLD"});

  std::map<int, bool> duringSearch;
  dialog.onOpenProgress = [&] { duringSearch = controls.enabled; };
  logic.OnStartSearch();  // the posted MSG_START_SEARCH, on the dialog's thread
  EXPECT_TRUE(discovery::SearchClaimed()) << "the modal search holds the claim";
  ASSERT_TRUE(done.Wait(kSearchLimitMs));
  EXPECT_FALSE(discovery::SearchClaimed());

  EXPECT_EQ(list.unreadAtDelete, Names{});
  EXPECT_EQ(RowsOf(list), (Rows{{"D-ALL", "10.84.0.31"},
                                {"E-NO0", "10.84.0.32"},
                                {"F-NO1", "10.84.0.33"},
                                {"G-NO2", "10.84.0.34"},
                                {"H-FEATURE0", "10.84.0.38"},
                                {"a-lower", "10.84.0.39"}}));
  ExpectRowsNameTheirRecords(list);
  EXPECT_EQ(list.Selected(), 0);
  EXPECT_EQ(host.Posted(), Expected(0xAB, {NOTIFY_LIST_FILLED, NOTIFY_CONFIGURED_SELECTED}));
  const std::map<int, bool> off = {{kOkButton, false}, {kCancelButton, false}, {kRefreshButton, false},
                                   {kManualButton, false}};
  const std::map<int, bool> on = {{kOkButton, true}, {kCancelButton, true}, {kRefreshButton, true},
                                  {kManualButton, true}};
  EXPECT_EQ(duringSearch, off);
  EXPECT_EQ(controls.enabled, on);
  EXPECT_EQ(dialog.progressOpened.load(), 1);
  EXPECT_EQ(dialog.progressClosed.load(), 1);

  // The user picks H-FEATURE0, which answers exactly 1 only for option 0.
  const int row = RowNamed(list, "H-FEATURE0");
  ASSERT_GE(row, 0);
  list.SelectAndFocus(row);
  logic.OnNotify(-1);
  EXPECT_TRUE(controls.enabled[kOkButton]);
  logic.OnCommand(kOkButton);
  EXPECT_STREQ(address, "10.84.0.38");
  EXPECT_STREQ(name, "H-FEATURE0");
  EXPECT_EQ(word, 8u) << "the caller's word is written when the dialog has ended, not before";
  FinishModalList(settings, &word);
  EXPECT_EQ(word, 1u) << "bit 0 only; bit 3 of the word as given is gone";
  EXPECT_EQ(dialog.endResult, 1);
  logic.OnDestroy();
  ClearRows(list);
}

// ---------------------------------------------------------------------------
// The list panel and PrinterSearch

TEST_F(OneSegmentPanel, PrinterSearchNeedsALivePanelAndAFreeClaim) {
  const uint32_t mask = 8;
  const char* models[] = {"OPT"};

  ASSERT_EQ(ActivePanel(), nullptr);
  PrinterSearch(&mask, models, 1);
  EXPECT_FALSE(discovery::SearchClaimed()) << "without a panel nothing would ever release the claim";
  ASSERT_TRUE(discovery::ClaimSearch()) << "a search export still gets the claim";

  PanelHarness p;
  PrepareListPanel(kParent, 0, 0xC0);
  p.logic.OnInit();
  EXPECT_EQ(ActivePanel(), &p.logic);
  EXPECT_EQ(p.list.columns.size(), 5u);
  EXPECT_EQ(p.list.columns[1].second, 100);
  EXPECT_TRUE(p.idle.IsSet());

  // Another search holds the claim: nothing changes and the claim stays.
  PrinterSearch(&mask, models, 1);
  EXPECT_EQ(p.dialog.sentStarts.load(), 0);
  EXPECT_TRUE(discovery::SearchClaimed());
  discovery::ReleaseSearch();

  // No mask: refused without a claim.
  PrinterSearch(nullptr, models, 1);
  EXPECT_EQ(p.dialog.sentStarts.load(), 0);
  EXPECT_FALSE(discovery::SearchClaimed());

  p.logic.OnDestroy();
  EXPECT_EQ(ActivePanel(), nullptr);
  EXPECT_FALSE(discovery::SearchClaimed());
  PrinterSearch(&mask, models, 1);
  EXPECT_EQ(p.dialog.sentStarts.load(), 0);
  EXPECT_FALSE(discovery::SearchClaimed());
}

TEST_F(OneSegmentPanel, PrinterSearchListsLabelledDevicesAndConfigureSearchesAgain) {
  const uint32_t cookie = 0x5EED;
  PanelHarness p;
  PrepareListPanel(kParent, 0, cookie);
  EXPECT_EQ(Dialogs().HostCookie.load(), cookie);
  p.logic.OnInit();

  uint32_t mask = 8;
  const char* models[] = {"FACTORY", "LLFAR", "FEAT"};
  const Rows labelled = {{"AA-FACTORY", kEnglishLabel}, {"AB-LINKLOCAL", "APIPA"}, {"H-FEATURE0", "10.84.0.38"}};
  const Posts afterSearch =
      Expected(cookie, {NOTIFY_LIST_FILLED, NOTIFY_UNCONFIGURED_SELECTED, NOTIFY_NEEDS_ADDRESS});

  PrinterSearch(&mask, models, 3);
  mask = 0;  // a copy was taken
  EXPECT_EQ(p.dialog.sentStarts.load(), 1);
  EXPECT_TRUE(discovery::SearchClaimed()) << "the claim lasts as long as the panel's search";
  EXPECT_FALSE(p.idle.IsSet());
  ASSERT_TRUE(p.idle.Wait(kSearchLimitMs));
  EXPECT_FALSE(discovery::SearchClaimed());

  EXPECT_EQ(RowsOf(p.list), labelled);
  ExpectRowsNameTheirRecords(p.list);
  EXPECT_EQ(p.host.Posted(), afterSearch);
  EXPECT_EQ(p.dialog.progressOpened.load(), 1);
  EXPECT_EQ(p.dialog.progressClosed.load(), 1);
  EXPECT_TRUE(p.controls.shown[kListControl]);

  // Row changes: reported when the row differs from the last one reported.
  p.logic.OnItemChanged(1);
  p.host.Clear();
  p.logic.OnItemChanged(1);
  p.logic.OnItemChanged(2);
  p.logic.OnItemChanged(2);
  p.logic.OnItemChanged(0);
  p.logic.OnItemChanged(1);
  EXPECT_EQ(p.host.Posted(),
            Expected(cookie, {NOTIFY_CONFIGURED_SELECTED, NOTIFY_UNCONFIGURED_SELECTED, NOTIFY_UNCONFIGURED_SELECTED}));
  p.host.Clear();

  // The configure action does nothing without a selection or on a row with an address.
  const uint8_t sentinel[6] = {0xee, 0xee, 0xee, 0xee, 0xee, 0xee};
  std::memcpy(p.dialog.tcpipMac, sentinel, 6);
  int tcpipRuns = 0;
  p.dialog.onTcpip = [&] {
    ++tcpipRuns;
    return kTcpipAnswered;
  };
  p.list.SelectAndFocus(-1);
  p.logic.OnConfigureSelected();
  p.list.SelectAndFocus(2);
  p.logic.OnConfigureSelected();
  EXPECT_EQ(tcpipRuns, 0);
  EXPECT_EQ(p.dialog.sentStarts.load(), 1);
  EXPECT_EQ(std::memcmp(p.dialog.tcpipMac, sentinel, 6), 0);
  EXPECT_EQ(p.host.Posted(), Posts{});

  // On the link-local row: its device's MAC, the TCP/IP dialog, then a new
  // search with the same names and feature word.
  p.list.SelectAndFocus(1);
  p.logic.OnConfigureSelected();
  const uint8_t linkLocalMac[6] = {0x02, 0xd6, 0x00, 0x00, 0x07, 0x07};
  EXPECT_EQ(std::memcmp(p.dialog.tcpipMac, linkLocalMac, 6), 0);
  EXPECT_EQ(tcpipRuns, 1);
  EXPECT_EQ(p.dialog.sentStarts.load(), 2);
  ASSERT_TRUE(p.idle.Wait(kSearchLimitMs));
  EXPECT_EQ(RowsOf(p.list), labelled);
  ExpectRowsNameTheirRecords(p.list);
  EXPECT_EQ(p.host.Posted(), afterSearch);
  EXPECT_EQ(p.dialog.maxRunning.load(), 1);

  p.logic.OnDestroy();
  EXPECT_EQ(p.list.Count(), 0);
  EXPECT_EQ(ActivePanel(), nullptr);
}

TEST_F(OneSegmentPanel, RequestDuringASearchWaitsForItsEndAndAThirdIsRefused) {
  const uint32_t cookie = 0x0D0D;
  PanelHarness p;
  PrepareListPanel(kParent, 0, cookie);
  p.logic.OnInit();

  const uint32_t none = 0, eight = 8;
  const char* first[] = {"FACTORY", "LLFAR"};
  const char* second[] = {"OPT"};
  const char* third[] = {"FEAT"};
  PrinterSearch(&none, first, 2);
  ASSERT_EQ(p.dialog.sentStarts.load(), 1);
  EXPECT_TRUE(discovery::SearchClaimed());

  // The first search waits 2 s for answers: these two arrive while it runs.
  PrinterSearch(&eight, second, 1);
  EXPECT_EQ(p.dialog.sentStarts.load(), 1) << "no second search at once";
  EXPECT_TRUE(discovery::SearchClaimed());
  PrinterSearch(&none, third, 1);
  EXPECT_EQ(p.dialog.sentStarts.load(), 1);
  EXPECT_FALSE(p.idle.IsSet());

  // The first search ends and posts the waiting one's start to the panel.
  ASSERT_TRUE(p.posted.Take(kSearchLimitMs));
  EXPECT_EQ(p.dialog.postedStarts.load(), 1);
  EXPECT_FALSE(p.idle.IsSet()) << "the panel is not idle while a start is on its way";
  EXPECT_TRUE(discovery::SearchClaimed()) << "the waiting request keeps the claim";
  EXPECT_EQ(p.host.Posted(),
            Expected(cookie, {NOTIFY_LIST_FILLED, NOTIFY_UNCONFIGURED_SELECTED, NOTIFY_NEEDS_ADDRESS}));
  // Until the panel takes it, the host may act on the list it was told
  // about: the rows still name their records, under the first search's names.
  EXPECT_EQ(RowsOf(p.list), (Rows{{"AA-FACTORY", kEnglishLabel}, {"AB-LINKLOCAL", "APIPA"}}));
  ExpectRowsNameTheirRecords(p.list);
  p.host.Clear();

  p.logic.OnStartSearch();  // the panel takes the posted message
  EXPECT_TRUE(discovery::SearchClaimed());
  ASSERT_TRUE(p.idle.Wait(kSearchLimitMs));
  EXPECT_FALSE(discovery::SearchClaimed());
  EXPECT_EQ(p.dialog.maxRunning.load(), 1);
  EXPECT_EQ(p.dialog.progressOpened.load(), 2);
  EXPECT_EQ(RowsOf(p.list), (Rows{{"D-ALL", "10.84.0.31"},
                                  {"E-NO0", "10.84.0.32"},
                                  {"F-NO1", "10.84.0.33"},
                                  {"G-NO2", "10.84.0.34"}}));
  ExpectRowsNameTheirRecords(p.list);
  // Only configured devices: no NOTIFY_NEEDS_ADDRESS.
  EXPECT_EQ(p.host.Posted(), Expected(cookie, {NOTIFY_LIST_FILLED, NOTIFY_CONFIGURED_SELECTED}));
  EXPECT_FALSE(p.posted.Take(0)) << "the refused request never runs";
  EXPECT_EQ(p.dialog.sentStarts.load(), 1);

  // With no row that needs an address, every change is reported.
  p.host.Clear();
  p.logic.OnItemChanged(1);
  p.logic.OnItemChanged(1);
  EXPECT_EQ(p.host.Posted(), Expected(cookie, {NOTIFY_CONFIGURED_SELECTED, NOTIFY_CONFIGURED_SELECTED}));
  p.logic.OnDestroy();
}

TEST_F(OneSegmentPanel, DestroyDuringASearchWaitsForItAndDropsTheWaitingRequest) {
  const uint32_t cookie = 0xDE57;
  PanelHarness p;
  PrepareListPanel(kParent, 11, cookie);
  p.logic.OnInit();
  EXPECT_EQ(p.list.columns[0].second, 115) << "every language starts with the same widths";
  EXPECT_EQ(p.list.columns[1].second, 100);

  // The search thread may still be inside its last call on the panel's event
  // when the event is seen signalled: the panel must not go before it is out.
  p.idle.lingerMs = 300;
  const uint32_t none = 0;
  const char* first[] = {"FEAT"};
  const char* second[] = {"OPT"};
  PrinterSearch(&none, first, 1);
  PrinterSearch(&none, second, 1);  // waits for the first
  EXPECT_TRUE(discovery::SearchClaimed());
  // Chinese (Simplified) widens columns 0, 1 and 4 from the first search on.
  std::vector<int> widths;
  for (int c = 0; c < kColumnCount; ++c) widths.push_back(p.list.columns[c].second);
  EXPECT_EQ(widths, (std::vector<int>{125, 140, 110, 75, 140}));

  p.logic.OnDestroy();
  EXPECT_EQ(p.dialog.progressClosed.load(), 1) << "the panel went only once its search had ended";
  EXPECT_TRUE(p.idle.IsSet());
  EXPECT_TRUE(p.idle.setReturned.load()) << "the search thread was still inside the panel";
  EXPECT_EQ(p.host.Posted(), Expected(cookie, {NOTIFY_LIST_FILLED, NOTIFY_CONFIGURED_SELECTED}));
  EXPECT_FALSE(discovery::SearchClaimed()) << "the dropped request's claim is released";
  EXPECT_EQ(ActivePanel(), nullptr);
  EXPECT_EQ(p.list.Count(), 0);
  EXPECT_EQ(p.list.unreadAtDelete, Names{});
  EXPECT_FALSE(p.posted.Take(0));
  EXPECT_EQ(p.dialog.sentStarts.load(), 1);
  EXPECT_TRUE(discovery::ClaimSearch());
  discovery::ReleaseSearch();
}

}  // namespace
}  // namespace dravenix::ui

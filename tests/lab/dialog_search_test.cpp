// The list dialogs' logic over headless ports on a host with one interface
// (scenarios/dialog_search.json): the dialog search run, the modal list and
// the list panel with PrinterSearch.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "discovery/search_engine.h"
#include "dialog_lab.h"
#include "ui/dialog_search.h"
#include "ui/modal_list.h"
#include "ui/strings.h"
#include "ui/tcpip_dialog.h"

namespace dravenix::ui {
namespace {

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

// ---------------------------------------------------------------------------
// The dialog search run

TEST_F(OneSegmentSearch, ListsLabelledDevicesSortedAndHidesThemOnRequest) {
  const uint32_t cookie = 0xD1A10001u;
  discovery::SearchQuery query;
  RecordingListView list;
  HeadlessHost host;
  DialogSession english(Session(cookie), list, host);
  english.SortByClickedColumn(5);  // a header click left the direction descending
  AddStaleRows(list, {"OLD-1", "OLD-2"});

  {
    SCOPED_TRACE("English, factory and link-local devices shown");
    EXPECT_EQ(RunDialogSearch(english, 0, query, discovery::RealNetwork()), 2) << "rows that need an address";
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
    EXPECT_TRUE(english.Ascending());
    EXPECT_EQ(host.Posted(), Expected(cookie, {NOTIFY_LIST_FILLED, NOTIFY_UNCONFIGURED_SELECTED}));
  }
  {
    SCOPED_TRACE("French, the same devices found again");
    host.Clear();
    DialogSession inFrench(Session(cookie, 1), list, host);
    query.models = {"FACTORY"};
    EXPECT_EQ(RunDialogSearch(inFrench, 0, query, discovery::RealNetwork()), 1);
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
    query.models = {"FACTORY", "LLFAR"};
    EXPECT_EQ(RunDialogSearch(english, 1, query, discovery::RealNetwork()), 0);
    EXPECT_EQ(RowsOf(list), Rows{});
    // Nothing selected to report; the list says why it is empty.
    EXPECT_EQ(host.Posted(), Expected(cookie, {}));
    EXPECT_EQ(list.emptyText, "No devices found");
  }
}

TEST_F(OneSegmentSearch, FeatureWordRequirementsLeaveDevicesOut) {
  // Bits 0 to 2 ask for the options and need them nonzero; bit 3 leaves out
  // product code 4352. Each OPT device fails exactly one of the four.
  discovery::SearchQuery query;
  query.extraMask = 0xF;
  HeadlessListView list;
  HeadlessHost host;
  DialogSession session(Session(7), list, host);
  RunDialogSearch(session, 0, query, discovery::RealNetwork());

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

// Rows reach the dialog as the devices answer, inside the search's wait,
// filtered as the finished list is.
TEST_F(OneSegmentSearch, RowsArePostedWhileTheWaitRuns) {
  struct TimedDialog : HeadlessDialog {
    void PostFoundRow(std::unique_ptr<FoundRow> row) override {
      lastPost = std::chrono::steady_clock::now();
      HeadlessDialog::PostFoundRow(std::move(row));
    }
    std::chrono::steady_clock::time_point lastPost;
  };
  discovery::SearchQuery query;
  query.extraMask = 0xF;
  HeadlessListView list;
  HeadlessHost host;
  TimedDialog dialog;
  DialogSession session(Session(7), list, host);
  const auto start = std::chrono::steady_clock::now();
  RunDialogSearch(session, 0, query, discovery::RealNetwork(), &dialog);

  EXPECT_EQ(dialog.flushes.load(), 1);
  Names posted;
  for (const auto& row : dialog.found) posted.push_back(row->cells[0]);
  std::sort(posted.begin(), posted.end());
  EXPECT_EQ(posted, (Names{"AA-FACTORY", "AB-LINKLOCAL", "D-ALL", "H-FEATURE0"}));
  EXPECT_LT(dialog.lastPost - start, std::chrono::seconds(query.waitSeconds)) << "posted before the wait ended";
  EXPECT_EQ(RowsOf(list).size(), 4u);
  for (int row = 0; row < list.Count(); ++row) delete list.Tag(row);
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
    uint32_t word = 0;
    const char* models[] = {"DX 410", "ABC"};
    ModalListSettings settings =
        PrepareModalList(kParent, c.language, nullptr, nullptr, &word, models, 2, c.options, c.title);
    EXPECT_EQ(settings.session.hostWindow, kParent);
    EXPECT_EQ(settings.session.language, c.language);
    EXPECT_EQ(settings.session.hostCookie, 0u) << "a modal list has no cookie of its own";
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
  EXPECT_EQ(host.Posted(), Expected(0, {NOTIFY_LIST_FILLED, NOTIFY_CONFIGURED_SELECTED}));
  // Cancel stays on during a search (it stops it); OK comes back with the selected row.
  const std::map<int, bool> off = {{kOkButton, false}, {kRefreshButton, false}, {kManualButton, false}};
  const std::map<int, bool> on = {{kOkButton, true}, {kRefreshButton, true}, {kManualButton, true}};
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

  PanelHarness p(0xC0);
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

// A host that made a second panel and then destroys the first: PrinterSearch
// still reaches the second, as EndListDlg does.
TEST_F(OneSegmentPanel, DestroyingAnEarlierPanelLeavesTheLiveOneReachable) {
  PanelHarness first(0xF1);
  PanelHarness second(0xF2);
  first.logic.OnInit();
  second.logic.OnInit();
  ASSERT_EQ(ActivePanel(), &second.logic);

  first.logic.OnDestroy();
  EXPECT_EQ(ActivePanel(), &second.logic);
  const uint32_t none = 0;
  PrinterSearch(&none, nullptr, 0);
  EXPECT_EQ(second.dialog.sentStarts.load(), 1);
  EXPECT_EQ(first.dialog.sentStarts.load(), 0);
  ASSERT_TRUE(second.idle.Wait(kSearchLimitMs));

  second.logic.OnDestroy();
  EXPECT_EQ(ActivePanel(), nullptr);
  EXPECT_FALSE(discovery::SearchClaimed());
}

TEST_F(OneSegmentPanel, PrinterSearchListsLabelledDevicesAndConfigureSearchesAgain) {
  const uint32_t cookie = 0x5EED;
  PanelHarness p(cookie);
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
  PanelHarness p(cookie);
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
  PanelHarness p(cookie, 11);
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
  // The columns are fitted to their texts once the headers are in; the
  // window measures them (no fixed Chinese widths any more).
  EXPECT_GE(p.list.fits, 1);

  p.logic.OnDestroy();
  EXPECT_EQ(p.dialog.progressClosed.load(), 1) << "the panel went only once its search had ended";
  EXPECT_TRUE(p.idle.IsSet());
  EXPECT_TRUE(p.idle.setReturned.load()) << "the search thread was still inside the panel";
  // The panel's end stopped its search: nothing was listed or reported.
  EXPECT_EQ(p.host.Posted(), Expected(cookie, {}));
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

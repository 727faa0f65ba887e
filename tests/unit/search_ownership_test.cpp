// Who owns a search: one claim across the search exports, the list panel and
// the modal list; rows that keep their own device; no caller pointer kept; a
// failing worker that gives everything back. The dialogs' logic runs over
// headless ports and a fake network, so nothing here needs a socket.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "discovery/headless_search.h"
#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "dravenix.h"
#include "exports/guarded_call.h"
#include "snmp/community_settings.h"
#include "ui/headless_ports.h"
#include "ui/list_panel.h"
#include "ui/list_rows.h"
#include "ui/modal_list.h"
#include "ui/strings.h"
#include "ui/tcpip_dialog.h"

namespace dravenix::ui {
namespace {

using discovery::DeviceRecord;

constexpr int64_t kLimitMs = 10000;  // only keeps a broken test from hanging

DeviceRecord Device(const std::string& name, const std::string& ip, uint8_t macByte) {
  DeviceRecord r;
  r.nodeName = name;
  r.ipAddress = ip;
  r.modelName = "M";
  const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, macByte};
  std::memcpy(r.macAddress, mac, 6);
  return r;
}

// Holds a search inside its broadcast until the test lets it go.
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++inside_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool WaitInside(int count = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kLimitMs), [&] { return inside_ >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int inside_ = 0;
  bool open_ = false;
};

// Counts workers that have ended completely (thread-local objects destroyed).
std::atomic<int> g_workersEnded{0};
struct WorkerEndMark {
  ~WorkerEndMark() { ++g_workersEnded; }
  void Touch() {}
};
thread_local WorkerEndMark t_workerEnd;

class FakeNetwork : public discovery::SearchNetwork {
 public:
  std::vector<std::string> LocalAddresses() override { return locals; }
  discovery::BroadcastFinds Broadcast(const std::string&, uint32_t extraMask, int32_t) override {
    t_workerEnd.Touch();
    ++broadcasts;
    lastExtraMask = extraMask;
    if (gate != nullptr) gate->Pass();
    if (fail) throw std::bad_alloc();
    return {devices, 0};
  }
  int ProbeInterfaceKind(const DeviceRecord&, int32_t* kind) override {
    *kind = discovery::kInterfaceWired;
    return 1;
  }
  discovery::AskResult AskInteger(const std::string&, const char* oid, int32_t* value) override {
    *value = 1;  // every feature present
    return std::strcmp(oid, discovery::oid::kOption0) == 0 ? discovery::AskResult::Value
                                                            : discovery::AskResult::NoAnswer;
  }

  std::vector<std::string> locals = {"10.9.0.1"};
  std::vector<DeviceRecord> devices;
  Gate* gate = nullptr;
  bool fail = false;
  std::atomic<int> broadcasts{0};
  std::atomic<uint32_t> lastExtraMask{0};
};

struct HeadlessOutputs {
  int32_t count = -1;
  char name[34] = "x";
  char address[18] = "x";
  uint32_t capabilities = 99;
};

// A search export as a host calls it, over `network`, without its pause.
int32_t SearchExport(discovery::SearchNetwork& network, HeadlessOutputs& out) {
  discovery::HeadlessSearchArgs args;
  args.modelLimit = 0;
  args.count = &out.count;
  args.name = out.name;
  args.address = out.address;
  args.capabilities = &out.capabilities;
  args.pauseAfter = false;
  args.network = &network;
  return exports::GuardedCall(DRAVENIX_INTERNAL_FAILURE, [&] { return discovery::HeadlessSearch(args); });
}

std::vector<std::string> Names(ListViewPort& list) {
  std::vector<std::string> names;
  for (int row = 0; row < list.Count(); ++row) names.push_back(list.Cell(row, 0));
  return names;
}

// The panel's window: a sent start runs at once on the calling thread; a
// posted one is run by the test.
PanelOptions PanelIn(int32_t language) {
  PanelOptions options;
  options.session.language = language;
  options.session.hostCookie = 0x77;
  return options;
}

struct Panel {
  explicit Panel(FakeNetwork& network, int32_t language = 0)
      : logic(list, controls, host, dialog, idle, PanelIn(language), network) {
    dialog.onSendStart = [this] { logic.OnStartSearch(); };
    logic.OnInit();
  }
  ~Panel() {
    if (ActivePanel() == &logic) logic.OnDestroy();
  }
  void Search(uint32_t mask) {
    const char* models[] = {"M"};
    PrinterSearch(&mask, models, 1);
  }
  bool WaitIdle() { return idle.Wait(kLimitMs); }

  HeadlessListView list;
  HeadlessControls controls;
  HeadlessHost host;
  HeadlessDialog dialog;
  HeadlessEvent idle;
  ListPanelLogic logic;
};

struct Modal {
  Modal(FakeNetwork& network, const uint32_t* featureWord, char* address, int32_t language = 0)
      : settings(PrepareModalList(nullptr, language, address, nullptr, featureWord, nullptr, 0, 0, nullptr)),
        logic(list, controls, host, dialog, done, settings, network) {
    logic.OnInit();
  }
  ~Modal() { logic.OnDestroy(); }

  ModalListSettings settings;
  HeadlessListView list;
  HeadlessControls controls;
  HeadlessHost host;
  HeadlessDialog dialog;
  HeadlessEvent done;
  ModalListLogic logic;
};

class SearchOwnership : public ::testing::Test {
 protected:
  void SetUp() override {
    panelNet.devices = {Device("P-ONE", "10.9.0.11", 1), Device("P-TWO", "10.9.0.12", 2),
                        Device("P-THREE", "10.9.0.13", 3)};
    otherNet.devices = {Device("H-ONLY", "10.9.0.20", 9)};
  }
  void TearDown() override { EXPECT_FALSE(discovery::SearchClaimed()) << "a test left the claim set"; }

  FakeNetwork panelNet, otherNet;
};

TEST_F(SearchOwnership, AnExportDuringAPanelOrModalSearchFindsItRunningAndTouchesNothing) {
  for (const bool modal : {false, true}) {
    SCOPED_TRACE(modal ? "modal list" : "list panel");
    Gate gate;
    panelNet.gate = &gate;
    Panel panel(panelNet);
    char address[16] = {};
    std::unique_ptr<Modal> dialog;
    if (modal) {
      dialog = std::make_unique<Modal>(panelNet, nullptr, address);
      dialog->logic.OnStartSearch();
    } else {
      panel.Search(0);
    }
    ASSERT_TRUE(gate.WaitInside());
    ASSERT_TRUE(discovery::SearchClaimed()) << "the dialog's search holds the claim while it runs";

    HeadlessOutputs out;
    EXPECT_EQ(SearchExport(otherNet, out), 0);
    EXPECT_EQ(out.count, 0);
    EXPECT_STREQ(out.name, "");
    EXPECT_STREQ(out.address, "");
    EXPECT_EQ(out.capabilities, 0u);
    EXPECT_EQ(otherNet.broadcasts.load(), 0) << "no second search ran beside the first";
    if (modal) {
      panel.Search(0);  // PrinterSearch finds the modal search running
      EXPECT_EQ(panel.dialog.sentStarts.load(), 0);
    }

    gate.Open();
    ListViewPort& shown = modal ? static_cast<ListViewPort&>(dialog->list) : panel.list;
    ASSERT_TRUE(modal ? dialog->done.Wait(kLimitMs) : panel.WaitIdle());
    EXPECT_EQ(Names(shown), (std::vector<std::string>{"P-ONE", "P-THREE", "P-TWO"}));
    EXPECT_FALSE(discovery::SearchClaimed());
    ClearRows(shown);
    dialog.reset();
    panelNet.gate = nullptr;
  }
  // Once the dialogs are done, the export searches.
  HeadlessOutputs out;
  EXPECT_EQ(SearchExport(otherNet, out), 0);
  EXPECT_EQ(out.count, 1);
  EXPECT_STREQ(out.name, "H-ONLY");
}

TEST_F(SearchOwnership, AModalStartThatArrivesTwiceStartsOneSearch) {
  Gate gate;
  panelNet.gate = &gate;
  char address[16] = {};
  Modal modal(panelNet, nullptr, address);
  modal.logic.OnStartSearch();
  ASSERT_TRUE(gate.WaitInside());
  modal.logic.OnStartSearch();  // Refresh handled before the search turned it off
  gate.Open();
  ASSERT_TRUE(modal.done.Wait(kLimitMs));
  EXPECT_EQ(panelNet.broadcasts.load(), 1);
  EXPECT_EQ(modal.dialog.progressOpened.load(), 1);
  EXPECT_EQ(modal.list.Count(), 3);
  ClearRows(modal.list);
}

TEST_F(SearchOwnership, ConfigureAfterAnotherSearchAddressesTheChosenRowsDevice) {
  panelNet.devices = {Device("A-FACTORY", discovery::kFactoryAddress, 0xA1),
                      Device("B-FACTORY", discovery::kFactoryAddress, 0xB2)};
  Panel panel(panelNet);
  panel.Search(0);
  ASSERT_TRUE(panel.WaitIdle());
  ASSERT_EQ(Names(panel.list), (std::vector<std::string>{"A-FACTORY", "B-FACTORY"}));
  panel.list.SelectAndFocus(1);

  // Another search finds the devices in the other order, and more.
  otherNet.devices = {panelNet.devices[1], panelNet.devices[0], Device("C", "10.9.0.30", 0xC3)};
  HeadlessOutputs out;
  ASSERT_EQ(SearchExport(otherNet, out), 0);
  ASSERT_EQ(out.count, 3);

  panel.dialog.onTcpip = [] { return kTcpipAnswered; };
  panel.logic.OnConfigureSelected();
  EXPECT_EQ(panel.dialog.tcpipMac[5], 0xB2) << "the Set must select the device the user chose";
  ASSERT_TRUE(panel.WaitIdle());
  ClearRows(panel.list);
}

// Rows are posted to the dialog as the search finds them, filtered as the
// finished list is; all of them are flushed before that list is made.
TEST_F(SearchOwnership, RowsArePostedAsFoundAndFlushedBeforeTheListIsMade) {
  DeviceRecord other = Device("P-OTHER", "10.9.0.14", 4);
  other.modelName = "NOT-M";
  panelNet.devices = {Device("P-TWO", "10.9.0.12", 2), Device("P-NEW", discovery::kFactoryAddress, 5), other,
                      Device("P-ONE", "10.9.0.11", 1)};
  for (const bool modal : {false, true}) {
    SCOPED_TRACE(modal ? "modal list (hides unconfigured devices)" : "list panel");
    Panel panel(panelNet);
    char address[16] = {};
    std::unique_ptr<Modal> dialog;
    HeadlessDialog& window = modal ? (dialog = std::make_unique<Modal>(panelNet, nullptr, address))->dialog
                                   : panel.dialog;
    ListViewPort& shown = modal ? static_cast<ListViewPort&>(dialog->list) : panel.list;
    int rowsAtFlush = -1;
    window.onFlush = [&] { rowsAtFlush = shown.Count(); };
    if (modal) {
      dialog->logic.OnStartSearch();
      ASSERT_TRUE(dialog->done.Wait(kLimitMs));
    } else {
      panel.Search(0);
      ASSERT_TRUE(panel.WaitIdle());
    }
    EXPECT_EQ(window.flushes.load(), 1);
    EXPECT_EQ(rowsAtFlush, 0) << "the flush comes before the finished list";
    std::vector<std::string> posted;
    for (const auto& row : window.found) {
      posted.push_back(row->cells[0] + " " + row->cells[1]);
      EXPECT_EQ(row->tag->device.nodeName, row->cells[0]) << "the row carries its own record";
    }
    if (modal) {  // no model names: every model passes
      EXPECT_EQ(posted, (std::vector<std::string>{"P-TWO 10.9.0.12", "P-OTHER 10.9.0.14", "P-ONE 10.9.0.11"}));
    } else {
      EXPECT_EQ(posted, (std::vector<std::string>{"P-TWO 10.9.0.12", "P-NEW Unconfigured Device", "P-ONE 10.9.0.11"}));
      EXPECT_TRUE(window.found[1]->tag->needsAddress);
    }
    // The finished list is the whole run's, sorted.
    EXPECT_EQ(Names(shown), modal ? (std::vector<std::string>{"P-ONE", "P-OTHER", "P-TWO"})
                                  : (std::vector<std::string>{"P-NEW", "P-ONE", "P-TWO"}));
    ClearRows(shown);
  }
}

// The modal list's rows carry copies of their devices: they go with the dialog.
TEST_F(SearchOwnership, AModalListFreesItsRowsWhenItEnds) {
  char address[16] = {};
  Modal modal(panelNet, nullptr, address);
  modal.logic.OnStartSearch();
  ASSERT_TRUE(modal.done.Wait(kLimitMs));
  ASSERT_EQ(modal.list.Count(), 3);
  modal.logic.OnDestroy();
  EXPECT_EQ(modal.list.Count(), 0);
}

TEST_F(SearchOwnership, FeatureWordsAreCopiedInAndWrittenOnlyWhenTheExportEnds) {
  // The caller's word is gone before the dialog searches and before OK: the
  // dialog reads and writes only its copy (AddressSanitizer would see it otherwise).
  for (DeviceRecord& d : panelNet.devices) d.option0Value = d.option2Value = 1;
  auto word = std::make_unique<uint32_t>(1u);
  char address[16] = {};
  Modal modal(panelNet, word.get(), address);
  word.reset();
  modal.logic.OnStartSearch();
  ASSERT_TRUE(modal.done.Wait(kLimitMs));
  EXPECT_EQ(panelNet.lastExtraMask.load(), 1u) << "the word as it was when the dialog opened";
  modal.list.SelectAndFocus(0);
  modal.logic.OnCommand(kOkButton);
  EXPECT_EQ(modal.dialog.endResult, 1);
  uint32_t result = 0xFFFF;
  FinishModalList(modal.settings, &result);
  EXPECT_EQ(result, 1u) << "option 0 answered 1; the others did not answer";
  ClearRows(modal.list);

  // A headless search between two panel searches leaves the panel's word alone.
  Panel panel(panelNet);
  panel.Search(5);
  ASSERT_TRUE(panel.WaitIdle());
  HeadlessOutputs out;
  ASSERT_EQ(SearchExport(otherNet, out), 0);
  EXPECT_EQ(otherNet.lastExtraMask.load(), 0u) << "a headless search asks no options";
  panel.list.SelectAndFocus(0);
  panel.list.Tag(0)->needsAddress = true;  // let the configure action act on the row
  panel.logic.OnConfigureSelected();
  ASSERT_TRUE(panel.WaitIdle());
  EXPECT_EQ(panelNet.lastExtraMask.load(), 5u) << "the search after configuring keeps the panel's word";
  ClearRows(panel.list);
}

TEST_F(SearchOwnership, AWorkerThatRunsOutOfMemoryGivesTheClaimBack) {
  panelNet.fail = true;
  panelNet.locals = {"10.9.0.1", "10.9.1.1", "10.9.2.1"};
  const int endedBefore = g_workersEnded.load();
  HeadlessOutputs out;
  EXPECT_EQ(SearchExport(panelNet, out), DRAVENIX_INTERNAL_FAILURE);
  EXPECT_FALSE(discovery::SearchClaimed());
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(g_workersEnded.load() - endedBefore, 3) << "every worker had ended when the export returned";

  Panel panel(panelNet);
  panel.Search(0);
  ASSERT_TRUE(panel.WaitIdle());
  EXPECT_FALSE(discovery::SearchClaimed());
  EXPECT_EQ(panel.list.Count(), 0);

  char address[16] = {};
  {
    Modal modal(panelNet, nullptr, address);
    modal.logic.OnStartSearch();
    ASSERT_TRUE(modal.done.Wait(kLimitMs));
    EXPECT_FALSE(discovery::SearchClaimed());
  }
  panelNet.fail = false;
  EXPECT_EQ(SearchExport(panelNet, out), 0) << "the next search runs";
  EXPECT_EQ(out.count, 3);
}

// Each dialog keeps its own session: a modal list opened in another language
// leaves the panel's rows, their notifications and the configure action as
// they were.
TEST_F(SearchOwnership, AModalListInAnotherLanguageLeavesThePanelsRowsAlone) {
  panelNet.devices = {Device("A-FACTORY", discovery::kFactoryAddress, 0xA1), Device("B-ADDRESSED", "10.9.0.12", 0xB2)};
  Panel panel(panelNet);
  panel.Search(0);
  ASSERT_TRUE(panel.WaitIdle());
  ASSERT_EQ(Names(panel.list), (std::vector<std::string>{"A-FACTORY", "B-ADDRESSED"}));
  panel.host.Clear();

  char address[16] = {};
  {
    Modal french(panelNet, nullptr, address, 1);
  }
  panel.logic.OnItemChanged(1);
  panel.logic.OnItemChanged(0);
  EXPECT_EQ(panel.host.Posted(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                     {NOTIFY_CONFIGURED_SELECTED, 0x77}, {NOTIFY_UNCONFIGURED_SELECTED, 0x77}}));
  int tcpipRuns = 0;
  panel.dialog.onTcpip = [&] {
    ++tcpipRuns;
    return kTcpipNotDone;
  };
  panel.list.SelectAndFocus(0);
  panel.logic.OnConfigureSelected();
  EXPECT_EQ(tcpipRuns, 1) << "the factory device's row still needs an address";
  EXPECT_EQ(panel.dialog.tcpipMac[5], 0xA1);
  ASSERT_TRUE(panel.WaitIdle());
  ClearRows(panel.list);
}

// The last reported row belongs to one panel: a new panel reports its first
// change to any row but the first, whatever the previous panel reported last.
TEST_F(SearchOwnership, ANewPanelReportsItsFirstRowChange) {
  panelNet.devices = {Device("A-FACTORY", discovery::kFactoryAddress, 0xA1), Device("B-ADDRESSED", "10.9.0.12", 0xB2)};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first panel" : "second panel");
    Panel panel(panelNet);
    panel.Search(0);
    ASSERT_TRUE(panel.WaitIdle());
    panel.host.Clear();
    panel.logic.OnItemChanged(1);
    panel.logic.OnItemChanged(1);
    EXPECT_EQ(panel.host.Posted(),
              (std::vector<std::pair<uint32_t, uint32_t>>{{NOTIFY_CONFIGURED_SELECTED, 0x77}}));
  }
}

// Records the read community each part of a search uses; during its first
// broadcast another thread (the host's) sets new communities.
class CommunityWatchingNetwork : public FakeNetwork {
 public:
  discovery::BroadcastFinds Broadcast(const std::string& local, uint32_t extraMask, int32_t wait) override {
    if (changeDuringSearch.exchange(false))
      std::thread([] { snmp::SetCommunities("changed-read", "changed-write"); }).join();
    Note(snmp::ReadCommunity());
    return FakeNetwork::Broadcast(local, extraMask, wait);
  }
  discovery::AskResult AskInteger(const std::string& address, const char* oid, int32_t* value) override {
    Note(snmp::ReadCommunity());
    return FakeNetwork::AskInteger(address, oid, value);
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_;
  }
  std::atomic<bool> changeDuringSearch{false};

 private:
  void Note(const std::string& community) {
    std::lock_guard<std::mutex> hold(lock_);
    seen_.push_back(community);
  }
  std::mutex lock_;
  std::vector<std::string> seen_;
};

TEST(Communities, ASearchKeepsThePairItStartedWith) {
  ASSERT_TRUE(snmp::SetCommunities("start-read", "start-write"));
  CommunityWatchingNetwork net;
  net.locals = {"10.9.0.1", "10.9.1.1", "10.9.2.1"};
  net.devices = {Device("ONLY", "10.9.0.11", 1)};  // one device: the unicast questions follow
  net.changeDuringSearch = true;
  HeadlessOutputs out;
  EXPECT_EQ(SearchExport(net, out), DRAVENIX_OK);
  const std::vector<std::string> first = net.Seen();
  EXPECT_EQ(first.size(), 5u);  // three workers, two feature questions
  for (const std::string& c : first) EXPECT_EQ(c, "start-read");

  // The change took effect for what starts next.
  EXPECT_EQ(snmp::WriteCommunity(), "changed-write");
  CommunityWatchingNetwork next;
  next.devices = net.devices;
  EXPECT_EQ(SearchExport(next, out), DRAVENIX_OK);
  for (const std::string& c : next.Seen()) EXPECT_EQ(c, "changed-read");
  EXPECT_TRUE(snmp::SetCommunities(snmp::kDefaultReadCommunity, snmp::kDefaultWriteCommunity));
}


}  // namespace
}  // namespace dravenix::ui

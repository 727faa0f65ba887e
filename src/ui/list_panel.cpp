#include "ui/list_panel.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "ui/dialog_search.h"
#include "ui/list_rows.h"
#include "ui/strings.h"
#include "ui/tcpip_dialog.h"

namespace dravenix::ui {
namespace {

// The live panel PrinterSearch reaches; set and cleared on the panel's thread.
std::atomic<ListPanelLogic*> g_activePanel{nullptr};

unsigned PanelSearchThread(void* logic) {
  static_cast<ListPanelLogic*>(logic)->SearchThread();
  return 0;
}

}  // namespace

ListPanelLogic* ActivePanel() { return g_activePanel.load(); }

ListPanelLogic::~ListPanelLogic() {
  // OnDestroy normally ended everything; this covers a logic that never saw it.
  thread_.Join();
}

void ListPanelLogic::OnInit() {
  InsertColumns(list_, session_.Language());
  idle_.Set();
  discovery::WinsockStart();
  g_activePanel.store(this);
}

bool ListPanelLogic::RequestSearch(const PanelSearchRequest& request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (searching_) {
      if (pending_) return false;
      pending_ = request;
      return true;
    }
    if (!claim_.Take()) return false;  // a search of another path runs
    searching_ = true;
    next_ = request;
  }
  dialog_.SendStartSearch();
  return true;
}

void ListPanelLogic::OnStartSearch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a request that holds the claim starts a search; a stray message does not.
    if (!next_) return;
    current_ = std::move(*next_);
    next_.reset();
  }
  // The previous search thread has handed over and is ending.
  thread_.Join();
  runQuery_ = discovery::SearchQuery{};
  runQuery_.models = current_.models;
  runQuery_.extraMask = current_.mask;
  runQuery_.kindFilterOn = options_.kindFilterOn;
  runQuery_.kindMask = options_.kindFilterOn ? options_.kindMask : 0xFFFFFFFFu;
  runQuery_.waitSeconds = kDialogSearchWaitSeconds;
  runQuery_.stop = &stop_;
  unconfiguredRows_.store(0);
  idle_.Reset();
  earlyRows_ = true;
  ClearRows(list_);
  list_.SetEmptyText(session_.Text(IDS_SEARCHING));
  // The columns keep the widths of the last list until the new one is filled.
  if (!thread_.Start(PanelSearchThread, this)) {
    earlyRows_ = false;
    FinishRun();
  }
}

void ListPanelLogic::SearchThread() {
  dialog_.OpenProgress();
  int unconfigured = 0;
  try {
    unconfigured = RunDialogSearch(session_, 0, runQuery_, network_, &dialog_, &earlyRows_);
  } catch (...) {
    // Out of memory, say: the list keeps what it shows; the claim goes back below.
  }
  earlyRows_.store(false);
  unconfiguredRows_.store(unconfigured);
  dialog_.CloseProgress();
  controls_.Show(kListControl, true);
  if (unconfigured != 0) session_.Notify(NOTIFY_NEEDS_ADDRESS);
  FinishRun();
}

// The end of a run: a waiting request starts next, still under the claim,
// once the panel takes its message; else the claim goes back and the panel is idle.
void ListPanelLogic::FinishRun() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_) {
    next_ = std::move(pending_);
    pending_.reset();
    dialog_.PostStartSearch();
    return;
  }
  searching_ = false;
  claim_.Release();
  idle_.Set();
}

void ListPanelLogic::OnConfigureSelected() {
  const int row = list_.Selected();
  if (row < 0) return;
  const RowTag* tag = list_.Tag(row);
  if (tag == nullptr || !tag->needsAddress) return;
  // The row's own record: the device the user chose, whatever searched since.
  uint8_t mac[6];
  std::memcpy(mac, tag->device.macAddress, sizeof mac);
  dialog_.RunTcpipDialog(mac);

  // Search again with the same names and feature word.
  PanelSearchRequest again = current_;
  for (std::string& name : again.models) name = name.substr(0, 259);
  RequestSearch(again);
}

void ListPanelLogic::OnItemChanged(int row) {
  // Rows going or the list emptied: no row to report; nor an early row,
  // which the finished list replaces.
  if (earlyRows_ || row < 0 || row >= list_.Count()) return;
  if (unconfiguredRows_.load() == 0) {
    session_.Notify(NOTIFY_CONFIGURED_SELECTED);
    return;
  }
  if (!session_.TakeRowToReport(row)) return;
  const RowTag* tag = list_.Tag(row);
  session_.Notify(tag != nullptr && tag->needsAddress ? NOTIFY_UNCONFIGURED_SELECTED : NOTIFY_CONFIGURED_SELECTED);
}

void ListPanelLogic::OnColumnClick(int column) { session_.SortByClickedColumn(column); }

void ListPanelLogic::OnRowFound(std::unique_ptr<FoundRow> row) {
  if (ShowFoundRow(list_, std::move(row))) list_.FitRow(list_.Count() - 1);
}

void ListPanelLogic::OnDestroy() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A running search ends without a successor and gives the claim back.
    pending_.reset();
    if (next_) {
      // A start still on its way will never be handled: no search runs for
      // it, so its claim goes back here.
      next_.reset();
      searching_ = false;
      claim_.Release();
      idle_.Set();
    }
  }
  // Only this panel leaves: a panel made after it stays the one PrinterSearch reaches.
  ListPanelLogic* self = this;
  g_activePanel.compare_exchange_strong(self, nullptr);
  stop_.store(true);
  dialog_.WaitDispatching(idle_);
  // Nothing of the search thread runs past this.
  thread_.Join();
  discovery::WinsockClose();
  ClearRows(list_);
}

void PrinterSearch(const uint32_t* mask, const char* const* models, int32_t modelCount) {
  ListPanelLogic* panel = ActivePanel();
  // Without a live panel nothing would ever clear the claim: refuse.
  if (panel == nullptr || mask == nullptr) return;
  // The request is a copy, made before anything is claimed.
  PanelSearchRequest request;
  request.mask = *mask;
  for (int32_t i = 0; models != nullptr && i < modelCount; ++i)
    request.models.emplace_back(models[i] != nullptr ? models[i] : "");
  panel->RequestSearch(request);
}

}  // namespace dravenix::ui

#include "ui/list_panel.h"

#include <atomic>
#include <cstring>

#include "discovery/search_state.h"
#include "platform/threads.h"
#include "ui/dialog_search.h"
#include "ui/list_rows.h"
#include "ui/strings.h"
#include "ui/tcpip_dialog.h"

namespace dravenix::ui {
namespace {

std::atomic<ListPanelLogic*> g_activePanel{nullptr};
// Never reset: the row last reported to the host.
std::atomic<int> g_lastReportedRow{0};

unsigned PanelSearchThread(void* logic) {
  static_cast<ListPanelLogic*>(logic)->SearchThread();
  return 0;
}

// Chinese fonts are wider: columns 0, 1 and 4 get more room.
void SetSearchColumnWidths(ListViewPort& list) {
  const int language = LanguageIndex();
  const bool chinese = language == 11 || language == 22;
  const int widths[kColumnCount] = {chinese ? 125 : 115, chinese ? 140 : 100, 110, 75, chinese ? 140 : 110};
  for (int c = 0; c < kColumnCount; ++c) list.SetColumnWidth(c, widths[c]);
}

}  // namespace

ListPanelLogic* ActivePanel() { return g_activePanel.load(); }

void PrepareListPanel(void* parent, int32_t languageIndex, uint32_t cookie, uint32_t kindMask, bool kindFilterOn) {
  Dialogs().HostWindow = parent;
  SetLanguageIndex(languageIndex);
  Dialogs().HostCookie.store(cookie);
  discovery::State().InterfaceKindMask.store(kindFilterOn ? kindMask : 0xFFFFFFFFu);
  discovery::State().InterfaceKindFilterOn.store(kindFilterOn ? 1 : 0);
}

void ApplySearchRequest(const PanelSearchRequest& request) {
  discovery::SearchState& state = discovery::State();
  state.DeviceList.Clear();
  state.UnconfiguredRowCount.store(0);
  // A copy: later changes to the caller's word have no effect.
  state.PrinterSearchQueryMask = request.mask;
  state.ExtraQueryMaskRef.store(&state.PrinterSearchQueryMask);
  state.ModelFilterList = request.models;
}

void ListPanelLogic::OnInit() {
  InsertColumns(list_);
  idle_.Set();
  discovery::WinsockStart();
  g_activePanel.store(this);
}

bool ListPanelLogic::DeferIfSearching(const PanelSearchRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!searching_) return false;
  // A waiting request holds the claim, so no second one gets this far.
  pending_ = request;
  return true;
}

void ListPanelLogic::OnStartSearch() {
  std::optional<PanelSearchRequest> deferred;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    searching_ = true;
    if (continuationPosted_) deferred.swap(pending_);
    continuationPosted_ = false;
  }
  // A deferred request takes effect here, on the panel's thread, which also
  // reads DeviceList and the model names (sorting, the configure action).
  if (deferred) ApplySearchRequest(*deferred);
  idle_.Reset();
  ClearRows(list_);
  if (!platform::StartThread(PanelSearchThread, this)) {
    std::lock_guard<std::mutex> lock(mutex_);
    searching_ = false;
    idle_.Set();
  }
  // The claim only covers the time until the panel has started its search.
  discovery::ReleaseSearch();
  SetSearchColumnWidths(list_);
}

void ListPanelLogic::SearchThread() {
  dialog_.OpenProgress();
  RunDialogSearch(list_, host_, 0);
  dialog_.CloseProgress();
  controls_.Show(kListControl, true);
  if (discovery::State().UnconfiguredRowCount.load() != 0) Notify(host_, NOTIFY_NEEDS_ADDRESS);

  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_) {
    // A request arrived meanwhile: it starts now that this search is over,
    // once the panel takes the message; until then the rows keep their records.
    continuationPosted_ = true;
    dialog_.PostStartSearch();
    return;
  }
  searching_ = false;
  idle_.Set();
}

void ListPanelLogic::OnConfigureSelected() {
  const int row = list_.Selected();
  if (row < 0) return;
  const std::string address = list_.Cell(row, 1);
  const RowTag* tag = list_.Tag(row);
  if (!NeedsAddressText(address) || tag == nullptr) return;
  const discovery::DeviceList& devices = discovery::State().DeviceList;
  if (static_cast<size_t>(tag->index) >= devices.Size()) return;
  std::memcpy(ConfigTargetMac, devices.At(static_cast<size_t>(tag->index)).macAddress, 6);
  dialog_.RunTcpipDialog();

  // Search again with the same names and the feature word in effect.
  const discovery::SearchState& state = discovery::State();
  const uint32_t* maskRef = state.ExtraQueryMaskRef.load();
  std::vector<std::string> names;
  for (const std::string& name : state.ModelFilterList) names.push_back(name.substr(0, 259));
  std::vector<const char*> pointers;
  for (const std::string& name : names) pointers.push_back(name.c_str());
  const uint32_t mask = maskRef != nullptr ? *maskRef : 0;
  PrinterSearch(&mask, pointers.data(), static_cast<int32_t>(pointers.size()));
}

void ListPanelLogic::OnItemChanged(int row) {
  if (discovery::State().UnconfiguredRowCount.load() == 0) {
    Notify(host_, NOTIFY_CONFIGURED_SELECTED);
    return;
  }
  if (row == g_lastReportedRow.load()) return;
  Notify(host_, NeedsAddressText(list_.Cell(row, 1)) ? NOTIFY_UNCONFIGURED_SELECTED : NOTIFY_CONFIGURED_SELECTED);
  g_lastReportedRow.store(row);
}

void ListPanelLogic::OnColumnClick(int column) { SortByClickedColumn(list_, column); }

void ListPanelLogic::OnDestroy() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool claimed = pending_.has_value() || continuationPosted_;
    pending_.reset();
    if (continuationPosted_) {
      // The deferred search will never start: nothing runs any more.
      continuationPosted_ = false;
      searching_ = false;
      idle_.Set();
    }
    if (claimed) discovery::ReleaseSearch();
  }
  g_activePanel.store(nullptr);
  dialog_.WaitDispatching(idle_);
  // The search thread signals idle_ while it holds the mutex; once we hold it
  // too, that thread no longer touches this object, which may then go.
  { std::lock_guard<std::mutex> lock(mutex_); }
  discovery::WinsockClose();
  ClearRows(list_);
}

void PrinterSearch(const uint32_t* mask, const char* const* models, int32_t modelCount) {
  ListPanelLogic* panel = ActivePanel();
  // Without a live panel nothing would ever clear the claim: refuse.
  if (panel == nullptr || mask == nullptr) return;
  if (!discovery::ClaimSearch()) return;
  PanelSearchRequest request;
  request.mask = *mask;
  for (int32_t i = 0; models != nullptr && i < modelCount; ++i)
    request.models.emplace_back(models[i] != nullptr ? models[i] : "");
  if (panel->DeferIfSearching(request)) return;
  ApplySearchRequest(request);
  panel->RequestStart();
}

}  // namespace dravenix::ui

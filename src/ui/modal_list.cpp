#include "ui/modal_list.h"

#include <algorithm>
#include <cstring>

#include "dravenix.h"
#include "ui/dialog_search.h"
#include "ui/list_rows.h"
#include "ui/strings.h"

namespace dravenix::ui {
namespace {

unsigned ModalSearchThread(void* logic) {
  static_cast<ModalListLogic*>(logic)->SearchThread();
  return 0;
}

void CopyCell(char* out, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

ModalListSettings PrepareModalList(void* parent, int32_t languageIndex, char* addressOut, char* nameOut,
                                   const uint32_t* featureWord, const char* const* models, int32_t modelCount,
                                   int32_t options, const char* title) {
  ModalListSettings s;
  s.session.language = languageIndex;
  s.session.hostWindow = parent;
  s.ResultAddressBuffer = addressOut;
  s.ResultNameBuffer = nameOut;
  // The caller's title is in the system's ANSI code page; the windows show UTF-8.
  s.CustomTitle = title != nullptr ? AnsiToUtf8(title) : "";
  s.ShowManualButton = (options & 0x01) != 0;
  s.featureMask = featureWord != nullptr ? *featureWord : 0;
  for (int32_t i = 0; models != nullptr && i < modelCount; ++i)
    s.models.emplace_back(models[i] != nullptr ? models[i] : "");
  return s;
}

void FinishModalList(const ModalListSettings& settings, uint32_t* featureWord) {
  if (featureWord != nullptr && settings.featuresQueried) *featureWord = settings.features;
}

uint32_t QueryDeviceFeatures(const char* address, discovery::SearchNetwork& network) {
  struct Feature {
    const char* oid;
    uint32_t bit;
  };
  // Bit 1 belongs to the first identifier, bit 0 to the second.
  const Feature features[] = {{discovery::oid::kOption1, 2}, {discovery::oid::kOption0, 1},
                              {discovery::oid::kOption2, 4}};
  uint32_t word = 0;
  for (const Feature& f : features) {
    int32_t value = 0;
    if (network.AskInteger(address, f.oid, &value) == discovery::AskResult::Value && value == 1) word |= f.bit;
  }
  return word;
}

void ModalListLogic::OnInit() {
  controls_.SetTitle(settings_.CustomTitle.empty() ? session_.Text(IDS_SEARCH_TITLE) : settings_.CustomTitle);
  InsertColumns(list_, session_.Language());
  controls_.SetText(kOkButton, session_.Text(IDS_OK));
  controls_.SetText(kCancelButton, session_.Text(IDS_CANCEL));
  controls_.SetText(kRefreshButton, session_.Text(IDS_REFRESH));
  if (settings_.ShowManualButton) {
    controls_.SetText(kManualButton, session_.Text(IDS_MANUAL));
  } else {
    controls_.Show(kManualButton, false);
  }
  controls_.Enable(kOkButton, false);
  searchDone_.Set();
  dialog_.PostStartSearch();
}

void ModalListLogic::OnStartSearch() {
  // A search of this dialog runs (a second start reached us before it
  // turned Refresh off): this one is not started.
  if (!searchDone_.IsSet()) return;
  if (!claim_.Take()) return;
  thread_.Join();  // the previous search thread has ended
  query_ = discovery::SearchQuery{};
  query_.models = settings_.models;
  query_.extraMask = settings_.featureMask;
  query_.waitSeconds = kDialogSearchWaitSeconds;
  stop_.store(false);
  query_.stop = &stop_;
  searchDone_.Reset();
  earlyRows_ = true;
  // No row may refer to a search that is gone; the run then starts empty.
  ClearRows(list_);
  list_.SetEmptyText(session_.Text(IDS_SEARCHING));
  if (!thread_.Start(ModalSearchThread, this)) {
    earlyRows_ = false;
    claim_.Release();
    searchDone_.Set();
  }
}

void ModalListLogic::OnNotify(int clickedColumn) {
  controls_.Enable(kOkButton, !earlyRows_ && list_.SelectedCount() != 0);
  if (clickedColumn >= 0) session_.SortByClickedColumn(clickedColumn);
}

void ModalListLogic::OnCommand(int id) {
  switch (id) {
    case kOkButton: {
      if (list_.SelectedCount() != 1) return;  // nothing chosen: the dialog stays
      const int row = list_.Selected();
      if (settings_.ResultAddressBuffer != nullptr) CopyCell(settings_.ResultAddressBuffer, 16, list_.Cell(row, 1));
      // The name as the device gave it: the caller reads its bytes, not the
      // text the list shows.
      const RowTag* chosen = list_.Tag(row);
      if (settings_.ResultNameBuffer != nullptr)
        CopyCell(settings_.ResultNameBuffer, 128, chosen != nullptr ? chosen->device.nodeName : list_.Cell(row, 0));
      if (settings_.ResultAddressBuffer != nullptr) {
        // The row's own record: the device the user chose.
        const RowTag* tag = list_.Tag(row);
        const std::string address = tag != nullptr ? tag->device.ipAddress : list_.Cell(row, 1);
        settings_.features = QueryDeviceFeatures(address.c_str(), network_);
        settings_.featuresQueried = true;
      }
      dialog_.EndDialog(1);
      return;
    }
    case kCancelButton:
      // Also during a search: it stops, and the dialog ends as soon as it has.
      stop_.store(true);
      dialog_.EndDialog(2);
      return;
    case kRefreshButton:
      dialog_.PostStartSearch();
      return;
    case kManualButton:
      dialog_.EndDialog(DRAVENIX_DLG_MANUAL);
      return;
    default:
      return;
  }
}

void ModalListLogic::OnRowFound(std::unique_ptr<FoundRow> row) {
  if (ShowFoundRow(list_, std::move(row))) list_.FitRow(list_.Count() - 1);
}

void ModalListLogic::OnDestroy() {
  stop_.store(true);
  dialog_.WaitDispatching(searchDone_);
  thread_.Join();
  // The rows go with the window; their tags are ours.
  ClearRows(list_);
}

void ModalListLogic::EnableButtons(bool on) {
  // OK needs a chosen row.
  controls_.Enable(kOkButton, on && list_.SelectedCount() != 0);
  // Cancel stays on: it stops a search.
  controls_.Enable(kRefreshButton, on);
  if (settings_.ShowManualButton) controls_.Enable(kManualButton, on);
}

void ModalListLogic::SearchThread() {
  EnableButtons(false);
  dialog_.OpenProgress();
  try {
    RunDialogSearch(session_, 1, query_, network_, &dialog_, &earlyRows_);
  } catch (...) {
    // Out of memory, say: the list keeps what it shows, the dialog stays usable.
  }
  earlyRows_.store(false);
  dialog_.CloseProgress();
  EnableButtons(true);
  claim_.Release();
  searchDone_.Set();
}

}  // namespace dravenix::ui

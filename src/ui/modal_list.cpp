#include "ui/modal_list.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "discovery/device_attribute.h"
#include "discovery/search_state.h"
#include "platform/threads.h"
#include "snmp/snmp_request.h"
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

ModalListSettings& ModalSettings() {
  static ModalListSettings settings;
  return settings;
}

void PrepareModalList(void* parent, int32_t languageIndex, char* addressOut, char* nameOut, uint32_t* featureWord,
                      const char* const* models, int32_t modelCount, int32_t options, const char* title) {
  Dialogs().HostWindow = parent;
  SetLanguageIndex(languageIndex);
  ModalListSettings& s = ModalSettings();
  s.ResultAddressBuffer = addressOut;
  s.ResultNameBuffer = nameOut;
  s.CustomTitle = title != nullptr ? title : "";
  s.ShowManualButton = (options & 0x01) != 0;
  discovery::SearchState& state = discovery::State();
  state.ExtraQueryMaskRef.store(featureWord);
  state.ModelFilterList.clear();
  for (int32_t i = 0; models != nullptr && i < modelCount; ++i)
    state.ModelFilterList.emplace_back(models[i] != nullptr ? models[i] : "");
}

void QueryDeviceFeatures(const char* address) {
  struct Feature {
    const char* oid;
    uint32_t bit;
  };
  // Bit 1 belongs to the first identifier, bit 0 to the second.
  const Feature features[] = {{"1.3.6.1.4.1.4817.2.3.9.2.101.2.11.2.0", 2},
                              {"1.3.6.1.4.1.4817.2.3.9.2.101.3.11.2.0", 1},
                              {"1.3.6.1.4.1.4817.2.3.9.2.101.3.12.2.0", 4}};
  uint32_t* word = discovery::State().ExtraQueryMaskRef.load();
  if (word != nullptr) *word = 0;
  snmp::SnmpRequest request;
  discovery::PrepareRead(request, address);
  for (const Feature& f : features) {
    int32_t value = 0;
    if (discovery::AskInteger(request, f.oid, &value) == discovery::AskResult::Value && value == 1 && word != nullptr)
      *word |= f.bit;
  }
}

void ModalListLogic::OnInit() {
  const ModalListSettings& s = ModalSettings();
  controls_.SetTitle(s.CustomTitle.empty() ? LoadText(IDS_SEARCH_TITLE) : s.CustomTitle);
  InsertColumns(list_);
  controls_.SetText(kOkButton, LoadText(IDS_OK));
  controls_.SetText(kCancelButton, LoadText(IDS_CANCEL));
  controls_.SetText(kRefreshButton, LoadText(IDS_REFRESH));
  if (s.ShowManualButton) {
    controls_.SetText(kManualButton, LoadText(IDS_MANUAL));
  } else {
    controls_.Show(kManualButton, false);
  }
  searchDone_.Set();
  dialog_.PostStartSearch();
}

void ModalListLogic::OnStartSearch() {
  searchDone_.Reset();
  // No row may refer to a record that is gone; the run then starts empty.
  ClearRows(list_);
  discovery::State().DeviceList.Clear();
  if (!platform::StartThread(ModalSearchThread, this)) searchDone_.Set();
}

void ModalListLogic::OnNotify(int clickedColumn) {
  controls_.Enable(kOkButton, list_.SelectedCount() != 0);
  if (clickedColumn >= 0) SortByClickedColumn(list_, clickedColumn);
}

void ModalListLogic::OnCommand(int id) {
  const ModalListSettings& s = ModalSettings();
  switch (id) {
    case kOkButton: {
      if (list_.SelectedCount() != 1) return;  // nothing chosen: the dialog stays
      const int row = list_.Selected();
      if (s.ResultAddressBuffer != nullptr) CopyCell(s.ResultAddressBuffer, 16, list_.Cell(row, 1));
      if (s.ResultNameBuffer != nullptr) CopyCell(s.ResultNameBuffer, 128, list_.Cell(row, 0));
      if (s.ResultAddressBuffer != nullptr) QueryDeviceFeatures(s.ResultAddressBuffer);
      dialog_.EndDialog(1);
      return;
    }
    case kCancelButton:
      dialog_.EndDialog(2);
      return;
    case kRefreshButton:
      dialog_.PostStartSearch();
      return;
    case kManualButton:
      dialog_.EndDialog(kResultManual);
      return;
    default:
      return;
  }
}

void ModalListLogic::OnDestroy() { dialog_.WaitDispatching(searchDone_); }

void ModalListLogic::EnableButtons(bool on) {
  controls_.Enable(kOkButton, on);
  controls_.Enable(kCancelButton, on);
  controls_.Enable(kRefreshButton, on);
  if (ModalSettings().ShowManualButton) controls_.Enable(kManualButton, on);
}

void ModalListLogic::SearchThread() {
  EnableButtons(false);
  dialog_.OpenProgress();
  RunDialogSearch(list_, host_, 1);
  dialog_.CloseProgress();
  // Buttons first: once the event is set the dialog may go, and this with it.
  EnableButtons(true);
  searchDone_.Set();
}

}  // namespace dravenix::ui

// The window exports of Dravenix.dll: the language argument made an index,
// then the window through src/ui/win32, with nothing thrown getting past.
#include <cstdint>

#include "dravenix.h"
#include "exports/guarded_call.h"
#include "ui/list_panel.h"
#include "ui/strings.h"
#include "ui/win32/dialog_windows.h"

namespace dravenix::exports {
namespace {

// The shared body of the four modal-dialog exports. They differ only in how the language argument
// becomes an index and in whether options and title are passed; the plain ones pass 0 and nullptr.
int32_t ModalList(DravenixHWND parent, int32_t languageIndex, char* addressOut, char* nameOut,
                  uint32_t* featureWord, const char* const* models, int32_t modelCount, int32_t options,
                  const char* title) {
  // Any exception from the dialog is returned as DRAVENIX_DLG_NOT_CREATED.
  return GuardedCall(DRAVENIX_DLG_NOT_CREATED, [&] {
    return ui::RunModalList(parent, languageIndex, addressOut, nameOut, featureWord, models, modelCount, options,
                            title);
  });
}

// Returns a window handle rather than a code, so it catches exceptions itself instead of using
// GuardedCall, whose result is an int32_t. Any throw gives a null handle.
DravenixHWND ListPanel(DravenixHWND parent, int32_t languageIndex, uint32_t cookie, uint32_t kindMask,
                       bool kindFilterOn) noexcept {
  try {
    return ui::CreateListPanel(parent, languageIndex, cookie, kindMask, kindFilterOn);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace
}  // namespace dravenix::exports

namespace ui = dravenix::ui;
using dravenix::exports::GuardedCall;
using dravenix::exports::ListPanel;
using dravenix::exports::ModalList;

extern "C" {

void DRAVENIX_CALL PrinterSearch(const uint32_t* mask, const char* const* models, int32_t modelCount) {
  // The host gets no result here: the 0 only satisfies GuardedCall, and any exception is
  // swallowed.
  GuardedCall(0, [&] {
    ui::PrinterSearch(mask, models, modelCount);
    return 0;
  });
}

int32_t DRAVENIX_CALL CreateModalDlg(DravenixHWND parent, int32_t language, char* addressOut, char* nameOut,
                                     uint32_t* featureWord, const char* const* models, int32_t modelCount) {
  // Here the language argument goes through AcceptLanguageIndex; the "2" variants take a language
  // id and map it through MapLanguageId, after casting it to unsigned.
  return ModalList(parent, ui::AcceptLanguageIndex(language), addressOut, nameOut, featureWord, models, modelCount,
                   0, nullptr);
}

int32_t DRAVENIX_CALL CreateModalDlg2(DravenixHWND parent, int32_t languageId, char* addressOut, char* nameOut,
                                      uint32_t* featureWord, const char* const* models, int32_t modelCount) {
  return ModalList(parent, ui::MapLanguageId(static_cast<uint32_t>(languageId)), addressOut, nameOut, featureWord,
                   models, modelCount, 0, nullptr);
}

int32_t DRAVENIX_CALL CreateModalDlgEx(DravenixHWND parent, int32_t language, char* addressOut, char* nameOut,
                                       uint32_t* featureWord, const char* const* models, int32_t modelCount,
                                       int32_t options, const char* title) {
  return ModalList(parent, ui::AcceptLanguageIndex(language), addressOut, nameOut, featureWord, models, modelCount,
                   options, title);
}

int32_t DRAVENIX_CALL CreateModalDlgEx2(DravenixHWND parent, int32_t languageId, char* addressOut, char* nameOut,
                                        uint32_t* featureWord, const char* const* models, int32_t modelCount,
                                        int32_t options, const char* title) {
  return ModalList(parent, ui::MapLanguageId(static_cast<uint32_t>(languageId)), addressOut, nameOut, featureWord,
                   models, modelCount, options, title);
}

// Shows every kind, with the kind filter off.
DravenixHWND DRAVENIX_STDCALL CreateModelessDlg(DravenixHWND parent, int32_t language, uint32_t cookie) {
  return ListPanel(parent, ui::AcceptLanguageIndex(language), cookie, DRAVENIX_KIND_MASK_ALL, false);
}

// The host's argument order puts kindMask before cookie, whereas ListPanel takes cookie first. The
// filter is turned on with the host's mask.
DravenixHWND DRAVENIX_STDCALL CreateModelessDlg2(DravenixHWND parent, int32_t languageId, uint32_t kindMask,
                                                 uint32_t cookie) {
  return ListPanel(parent, ui::MapLanguageId(static_cast<uint32_t>(languageId)), cookie, kindMask, true);
}

int32_t DRAVENIX_CALL EndListDlg(void) {
  // Returns EndListPanel's result, or 0 when it throws.
  return GuardedCall(0, [] { return ui::EndListPanel(); });
}

}  // extern "C"

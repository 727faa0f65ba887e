// The modal device list: its settings from the export and the handlers of
// its dialog procedure, over the ports.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ports.h"

namespace dravenix::ui {

constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;
constexpr int kRefreshButton = 1009;
constexpr int kManualButton = 1010;
constexpr int kResultManual = 1010;

// What the export hands the dialog.
struct ModalListSettings {
  char* ResultAddressBuffer = nullptr;  // >= 16 bytes, may be null
  char* ResultNameBuffer = nullptr;     // >= 128 bytes, may be null
  std::string CustomTitle;              // empty: the search title
  bool ShowManualButton = false;
};

// The export's steps before the window exists: host window, language,
// buffers, title, Manual button, feature word and model list.
void PrepareModalList(void* parent, int32_t languageIndex, char* addressOut, char* nameOut, uint32_t* featureWord,
                      const char* const* models, int32_t modelCount, int32_t options, const char* title);
ModalListSettings& ModalSettings();

// Asks the device at `address` for the three feature values; each that is
// 1 sets its bit in the feature word ExtraQueryMaskRef points at (cleared first).
void QueryDeviceFeatures(const char* address);

class ModalListLogic {
 public:
  ModalListLogic(ListViewPort& list, ControlsPort& controls, HostPort& host, DialogPort& dialog,
                 WaitableEvent& searchDone)
      : list_(list), controls_(controls), host_(host), dialog_(dialog), searchDone_(searchDone) {}

  void OnInit();
  void OnStartSearch();
  // Any list notification; a column click sorts by `column` (-1: none).
  void OnNotify(int clickedColumn);
  void OnCommand(int id);
  void OnDestroy();
  // The search thread's work: buttons off, progress, the search run, buttons on.
  void SearchThread();

 private:
  void EnableButtons(bool on);

  ListViewPort& list_;
  ControlsPort& controls_;
  HostPort& host_;
  DialogPort& dialog_;
  WaitableEvent& searchDone_;
};

}  // namespace dravenix::ui

// The modal device list: its settings from the export and the handlers of
// its dialog procedure, over the ports.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "platform/threads.h"
#include "ui/dialog_session.h"
#include "ui/ports.h"

namespace dravenix::ui {

constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;
constexpr int kRefreshButton = 1009;
constexpr int kManualButton = 1010;

// What one run of the dialog works with: the export's arguments as values
// (the caller's buffers only for the results), owned by the export's frame
// for as long as the dialog runs.
struct ModalListSettings {
  SessionSettings session;              // language and parent; the cookie stays 0
  char* ResultAddressBuffer = nullptr;  // >= 16 bytes, may be null
  char* ResultNameBuffer = nullptr;     // >= 128 bytes, may be null
  std::string CustomTitle;              // empty: the search title
  bool ShowManualButton = false;
  std::vector<std::string> models;
  uint32_t featureMask = 0;  // the caller's feature word when the dialog opened
  // The chosen device's features, written back to the caller's feature word
  // by the export once the dialog has ended (OK only).
  bool featuresQueried = false;
  uint32_t features = 0;
};

// The export's steps before the window exists: the settings made from its
// arguments (the caller's buffers kept only for the results).
ModalListSettings PrepareModalList(void* parent, int32_t languageIndex, char* addressOut, char* nameOut,
                                   const uint32_t* featureWord, const char* const* models, int32_t modelCount,
                                   int32_t options, const char* title);
// Writes the chosen device's features to the caller's word, when there was a choice.
void FinishModalList(const ModalListSettings& settings, uint32_t* featureWord);

// Asks the device at `address` for the three feature values; each that is 1
// sets its bit in the result.
uint32_t QueryDeviceFeatures(const char* address, discovery::SearchNetwork& network = discovery::RealNetwork());

// The handlers, on the dialog's thread; SearchThread on the one search thread
// at a time, which holds the search claim from the start request to its end.
// The dialog owns its session and hands it to its search thread.
class ModalListLogic {
 public:
  ModalListLogic(ListViewPort& list, ControlsPort& controls, HostPort& host, DialogPort& dialog,
                 WaitableEvent& searchDone, ModalListSettings& settings,
                 discovery::SearchNetwork& network = discovery::RealNetwork())
      : list_(list), controls_(controls), dialog_(dialog), searchDone_(searchDone), settings_(settings),
        network_(network), session_(settings.session, list, host) {}
  ~ModalListLogic() { thread_.Join(); }

  void OnInit();
  // Starts a search unless one runs (a second start is ignored) or another
  // path holds the search claim (refused: the list stays as it is).
  void OnStartSearch();
  // Any list notification; a column click sorts by `column` (-1: none).
  void OnNotify(int clickedColumn);
  void OnCommand(int id);
  // A row the running search posted.
  void OnRowFound(std::unique_ptr<FoundRow> row);
  void OnDestroy();
  // The search thread's work: buttons off, progress, the search run, buttons on.
  void SearchThread();

 private:
  void EnableButtons(bool on);

  ListViewPort& list_;
  ControlsPort& controls_;
  DialogPort& dialog_;
  WaitableEvent& searchDone_;
  ModalListSettings& settings_;
  discovery::SearchNetwork& network_;
  DialogSession session_;
  discovery::SearchClaim claim_;  // handed to the search thread, which gives it back
  discovery::SearchQuery query_;  // written before the thread starts, read by it only
  // Cancel, Esc or the dialog's end: the search thread stops its search.
  std::atomic<bool> stop_{false};
  // The list holds the search's early rows, which are not to be chosen: set
  // by the dialog's thread, cleared by the search thread once they are over.
  std::atomic<bool> earlyRows_{false};
  platform::Thread thread_;
};

}  // namespace dravenix::ui

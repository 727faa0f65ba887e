// The modeless list panel a host embeds, PrinterSearch that starts its
// searches, and the configure action for a device that needs an address.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "platform/threads.h"
#include "ui/dialog_session.h"
#include "ui/ports.h"

namespace dravenix::ui {

// A search a host asked for: its feature word and model names.
struct PanelSearchRequest {
  uint32_t mask = 0;
  std::vector<std::string> models;
};

// What the export gives the panel: its session (language, host window,
// cookie) and the interface-kind filter of its searches.
struct PanelOptions {
  SessionSettings session;
  bool kindFilterOn = false;
  uint32_t kindMask = 0xFFFFFFFFu;
};

// The panel's logic. Its thread (the host's) runs the handlers; one search
// thread at a time runs SearchThread. The search claim is held from the
// request that starts a search until that search (and a request deferred
// behind it) has ended: no other search, headless or dialog, runs meanwhile.
// The panel owns its session and hands it to its search thread.
class ListPanelLogic {
 public:
  ListPanelLogic(ListViewPort& list, ControlsPort& controls, HostPort& host, DialogPort& dialog, WaitableEvent& idle,
                 PanelOptions options, discovery::SearchNetwork& network = discovery::RealNetwork())
      : list_(list), controls_(controls), dialog_(dialog), idle_(idle), options_(options), network_(network),
        session_(options.session, list, host) {}
  ~ListPanelLogic();

  void OnInit();
  void OnStartSearch();
  void OnConfigureSelected();  // MSG_CONFIGURE_SELECTED and a double-click
  void OnItemChanged(int row);
  void OnColumnClick(int column);
  // A row the running search posted.
  void OnRowFound(std::unique_ptr<FoundRow> row);
  void OnDestroy();
  void SearchThread();

  // PrinterSearch's request, on the panel's thread. While this panel
  // searches, the request waits for that search to end (at most one waits;
  // a further one is refused). Otherwise it takes the search claim and sends
  // the panel MSG_START_SEARCH; while another search holds the claim it is
  // refused. True when the request was started or kept for later.
  bool RequestSearch(const PanelSearchRequest& request);

 private:
  void FinishRun();

  ListViewPort& list_;
  ControlsPort& controls_;
  DialogPort& dialog_;
  WaitableEvent& idle_;
  const PanelOptions options_;
  discovery::SearchNetwork& network_;
  DialogSession session_;

  // Under mutex_: the claim, whether a search runs (or its start is on its
  // way), the request to start next and the one that waits.
  std::mutex mutex_;
  discovery::SearchClaim claim_;
  bool searching_ = false;
  std::optional<PanelSearchRequest> next_;
  std::optional<PanelSearchRequest> pending_;

  // The panel's thread only (the search thread gets its query by value).
  PanelSearchRequest current_;
  platform::Thread thread_;
  discovery::SearchQuery runQuery_;  // written before the thread starts, read by it only
  std::atomic<int> unconfiguredRows_{0};
  // The panel's end: a running search stops.
  std::atomic<bool> stop_{false};
  // The list holds the search's early rows, of which the host is told
  // nothing: set by the panel's thread, cleared by the search thread once
  // they are over.
  std::atomic<bool> earlyRows_{false};
};

// The live panel, or null; PrinterSearch reaches it through this.
ListPanelLogic* ActivePanel();

// Starts a search in the live panel. Without a panel nothing happens and
// nothing is claimed; while another search holds the claim, too.
void PrinterSearch(const uint32_t* mask, const char* const* models, int32_t modelCount);

}  // namespace dravenix::ui

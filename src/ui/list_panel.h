// The modeless list panel a host embeds, PrinterSearch that starts its
// searches, and the configure action for a device that needs an address.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/ports.h"

namespace dravenix::ui {

// A search a host asked for: its feature word and model names.
struct PanelSearchRequest {
  uint32_t mask = 0;
  std::vector<std::string> models;
};

// The export's steps before the window exists.
void PrepareListPanel(void* parent, int32_t languageIndex, uint32_t cookie, uint32_t kindMask, bool kindFilterOn);

class ListPanelLogic {
 public:
  ListPanelLogic(ListViewPort& list, ControlsPort& controls, HostPort& host, DialogPort& dialog, WaitableEvent& idle)
      : list_(list), controls_(controls), host_(host), dialog_(dialog), idle_(idle) {}

  void OnInit();
  void OnStartSearch();
  void OnConfigureSelected();  // MSG_CONFIGURE_SELECTED and a double-click
  void OnItemChanged(int row);
  void OnColumnClick(int column);
  void OnDestroy();
  void SearchThread();

  // PrinterSearch, on the panel's thread, after claiming the search: a
  // request that arrives while a search runs waits for it to end (the
  // newest replaces an older one). True when it was kept for later.
  bool DeferIfSearching(const PanelSearchRequest& request);
  // Sends MSG_START_SEARCH to the panel.
  void RequestStart() { dialog_.SendStartSearch(); }

 private:
  ListViewPort& list_;
  ControlsPort& controls_;
  HostPort& host_;
  DialogPort& dialog_;
  WaitableEvent& idle_;

  std::mutex mutex_;
  bool searching_ = false;
  bool continuationPosted_ = false;  // a deferred request's start is on its way
  std::optional<PanelSearchRequest> pending_;
};

// The live panel, or null; PrinterSearch reaches it through this.
ListPanelLogic* ActivePanel();

// Empties DeviceList and sets the feature word and the model names of the
// next search (PrinterSearch's preparation).
void ApplySearchRequest(const PanelSearchRequest& request);

// Starts a search in the live panel. Without a panel nothing happens and
// nothing is claimed; while another search holds the claim, too.
void PrinterSearch(const uint32_t* mask, const char* const* models, int32_t modelCount);

}  // namespace dravenix::ui

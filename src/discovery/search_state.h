// The process-wide state that ties the search exports, the dialogs and the
// search threads together.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/device_list.h"

namespace dravenix::discovery {

struct SearchState {
  void* ModuleInstance = nullptr;
  // 1 while a search export runs (claimed with a test-and-set).
  std::atomic<int> SearchBusy{0};
  discovery::DeviceList DeviceList;
  std::vector<std::string> ModelFilterList;
  // Bits 0 to 2 each add one identifier to the broadcast; null: none.
  std::atomic<uint32_t*> ExtraQueryMaskRef{nullptr};
  uint32_t PrinterSearchQueryMask = 0;
  std::atomic<int> UnconfiguredRowCount{0};
  std::atomic<uint32_t> InterfaceKindMask{0xFFFFFFFFu};
  std::atomic<int> InterfaceKindFilterOn{0};
  void* ListDialogWindow = nullptr;
};

// The one state of the process, made when the library is loaded.
SearchState& State();

// Claims SearchBusy; false when another search holds it.
bool ClaimSearch();
void ReleaseSearch();

// Sockets start/stop with the semantics of the two exports.
int WinsockStart();
int WinsockClose();

// Brackets a piece of work with one WinsockStart and its WinsockClose.
struct WinsockScope {
  WinsockScope() { WinsockStart(); }
  ~WinsockScope() { WinsockClose(); }
  WinsockScope(const WinsockScope&) = delete;
  WinsockScope& operator=(const WinsockScope&) = delete;
};

}  // namespace dravenix::discovery

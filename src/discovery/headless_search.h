// The four headless search exports, behind one operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "discovery/search_engine.h"

namespace dravenix::discovery {

struct HeadlessSearchArgs {
  const char* modelList = "";
  char separator = ' ';
  int32_t modelLimit = 0;
  int32_t waitSeconds = 2;
  bool kindFilterOn = false;
  uint32_t kindMask = 0xFFFFFFFFu;
  // Outputs; nodeType and mac may be null.
  int32_t* count = nullptr;
  int32_t* nodeType = nullptr;
  char* name = nullptr;
  char* address = nullptr;
  char* mac = nullptr;
  uint32_t* capabilities = nullptr;
  bool pauseAfter = true;  // the exports pause one second before they return
  // Optional: every device found and whether it passed the filters.
  DeviceList* devices = nullptr;
  std::vector<bool>* passed = nullptr;
  SearchNetwork* network = nullptr;  // null: the real one
  SearchStats* stats = nullptr;      // optional
  size_t maxLocalAddresses = kMaxLocalAddresses;  // 0: no limit (SearchQuery)
  // Optional, as SearchQuery's: the caller's stop flag and device callback.
  const std::atomic<bool>* stop = nullptr;
  std::function<void(const DeviceRecord&)> onDevice;
};

// Builds the query, claims the search, runs it, publishes its statistics and
// fills the outputs; the claim is given back on every path. 0 with the
// outputs cleared, without searching, when another search holds the claim.
int HeadlessSearch(const HeadlessSearchArgs& args);

}  // namespace dravenix::discovery

#include "discovery/headless_search.h"

#include <cstring>

#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "platform/threads.h"

namespace dravenix::discovery {

std::vector<std::string> SplitModelList(const char* text, char separator, int32_t limit) {
  std::vector<std::string> entries;
  if (text == nullptr || *text == '\0' || limit < 1) return entries;
  const char* p = text;
  while (entries.size() <= static_cast<size_t>(limit)) {
    // A zero separator is the terminator itself: no split at all.
    const char* next = separator == '\0' ? nullptr : std::strchr(p, separator);
    if (next == nullptr) break;
    entries.emplace_back(p, next);
    p = next + 1;
  }
  entries.emplace_back(p);
  return entries;
}

int HeadlessSearch(const HeadlessSearchArgs& a) {
  *a.count = 0;
  a.name[0] = '\0';
  a.address[0] = '\0';
  *a.capabilities = 0;

  int status = 0;
  if (ClaimSearch()) {
    // The filter settings belong to the search that holds the claim.
    SearchState& state = State();
    state.InterfaceKindMask.store(a.kindFilterOn ? a.kindMask : 0xFFFFFFFFu);
    state.InterfaceKindFilterOn.store(a.kindFilterOn ? 1 : 0);
    state.DeviceList.Clear();
    state.UnconfiguredRowCount.store(0);
    state.ModelFilterList = SplitModelList(a.modelList, a.separator, a.modelLimit);

    // Released on every path: a claim left behind would refuse every later search.
    struct Release {
      Release() { WinsockStart(); }
      ~Release() {
        WinsockClose();
        ReleaseSearch();
      }
    } release;
    status = RunHeadlessSearch(a.count, a.nodeType, a.name, a.address, a.mac, a.capabilities, a.waitSeconds,
                               a.passed);
  }
  if (a.pauseAfter) platform::SleepMilliseconds(1000);
  return status;
}

}  // namespace dravenix::discovery

/*
 * Runs one headless search for the exports. It clears the outputs and builds a SearchQuery from
 * the arguments. Only when the search claim is taken does it open sockets, run the search and copy
 * the results out. When the claim is not taken, the outputs stay cleared and 0 is returned.
 */
#include "discovery/headless_search.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "discovery/search_state.h"
#include "platform/threads.h"

namespace dravenix::discovery {
namespace {

// Writes at most maxChars bytes plus a NUL, so out needs maxChars + 1 bytes: the name's 33 means a
// 34-byte buffer.
void CopyText(char* out, const std::string& text, size_t maxChars) {
  const size_t n = std::min(text.size(), maxChars);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

int HeadlessSearch(const HeadlessSearchArgs& a) {
  *a.count = 0;
  a.name[0] = '\0';
  a.address[0] = '\0';
  *a.capabilities = 0;
  if (a.nodeType != nullptr) *a.nodeType = 0;
  if (a.mac != nullptr) a.mac[0] = '\0';

  int status = 0;
  {
    // The query is the caller's arguments as values, made before the claim:
    // nothing that can fail runs between taking the claim and guarding it.
    SearchQuery query;
    query.models = SplitModelList(a.modelList, a.separator, a.modelLimit);
    query.kindFilterOn = a.kindFilterOn;
    // With the filter off every kind bit is set, so no kind is filtered out.
    query.kindMask = a.kindFilterOn ? a.kindMask : 0xFFFFFFFFu;
    query.waitSeconds = a.waitSeconds;
    query.maxLocalAddresses = a.maxLocalAddresses;
    query.stop = a.stop;
    query.onDevice = a.onDevice;

    SearchClaim claim;
    if (claim.Take()) {
      WinsockScope sockets;
      HeadlessResult result = RunHeadlessSearch(query, a.network != nullptr ? *a.network : RealNetwork());
      status = result.status;
      *a.count = result.count;
      // The single-device outputs are filled only when the result names one device; otherwise they
      // keep their cleared values.
      if (result.single) {
        const DeviceRecord& device = result.device;
        CopyText(a.name, device.nodeName, 33);
        CopyText(a.address, device.ipAddress, 17);
        if (a.nodeType != nullptr) *a.nodeType = device.nodeType;
        if (a.mac != nullptr) CopyText(a.mac, FormatMacText(device), 17);
        *a.capabilities = result.capabilities;
      }
      if (a.passed != nullptr) *a.passed = std::move(result.passed);
      if (a.stats != nullptr) *a.stats = result.stats;
      // Published even when the caller passed no stats pointer.
      PublishSearchStats(result.stats);
      if (a.devices != nullptr) *a.devices = std::move(result.devices);
    }
  }
  // The pause comes after the claim's scope has closed, so another search can claim while this one
  // waits.
  if (a.pauseAfter) platform::SleepMilliseconds(1000);
  return status;
}

}  // namespace dravenix::discovery

// The range search's export (include/dravenix_range.h).
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "discovery/device_protocol.h"
#include "discovery/range_scan.h"
#include "dravenix_range.h"
#include "exports/guarded_call.h"

namespace {

using namespace dravenix;

// snprintf cuts text that is too long to size - 1 characters and always ends it with a NUL.
void CopyText(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

// Zero-initialising first leaves the unused tail of every text field as NULs.
DravenixRangeDevice ToC(const discovery::DeviceRecord& r) {
  DravenixRangeDevice d{};
  CopyText(d.ipAddress, sizeof d.ipAddress, r.ipAddress);
  discovery::FormatMac(r.macAddress, d.mac);
  CopyText(d.nodeName, sizeof d.nodeName, r.nodeName);
  CopyText(d.modelName, sizeof d.modelName, r.modelName);
  CopyText(d.location, sizeof d.location, r.location);
  CopyText(d.description, sizeof d.description, r.description);
  d.productCode = r.productCode;
  d.nodeType = r.nodeType;
  return d;
}

// Spaces, tabs and commas all separate, and empty pieces are dropped: "a,,b c" gives {"a", "b",
// "c"}, and empty text gives an empty list. The text must not be null.
std::vector<std::string> SplitRanges(const char* text) {
  std::vector<std::string> out;
  std::string current;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || *p == ' ' || *p == ',' || *p == '\t') {
      if (!current.empty()) out.push_back(current);
      current.clear();
      if (*p == '\0') break;
    } else {
      current += *p;
    }
  }
  return out;
}

}  // namespace

extern "C" {

int32_t DRAVENIX_CALL SearchRanges(const DravenixRangeSettings* settings, DravenixRangeCallback callback,
                                   void* context, DravenixRangeDevice* list, int32_t capacity, int32_t* found) {
  // A null list is accepted only when capacity is 0 or less; then devices are only counted.
  if (settings == nullptr || settings->ranges == nullptr || found == nullptr || (list == nullptr && capacity > 0))
    return DRAVENIX_NULL_ARGUMENT;
  *found = 0;
  // *found is already 0, so it stays 0 when the body throws and DRAVENIX_INTERNAL_FAILURE is
  // returned.
  return exports::GuardedCall(DRAVENIX_INTERNAL_FAILURE, [&]() -> int {
    discovery::RangeQuery query;
    std::string why;
    // A nonzero result from reading the ranges is returned before any scan starts.
    const int read = discovery::ReadRanges(SplitRanges(settings->ranges), settings->force != 0, &query.blocks, &why);
    if (read != 0) return read;
    query.rate = settings->rate == 0 ? discovery::kDefaultRangeRate : settings->rate;
    query.waitSeconds = settings->waitSeconds;
    query.retries = settings->retries;
    // The scan and the callback share this flag; it is set once the host's callback returns
    // nonzero.
    std::atomic<bool> stop{false};
    int32_t count = 0;
    const discovery::RangeRun run =
        discovery::ScanRanges(query, &stop, {}, [&](const discovery::DeviceRecord& r) {
          // Answers already read when the host said stop are not its.
          if (stop) return;
          const DravenixRangeDevice d = ToC(r);
          // Devices past capacity are counted but not stored: with capacity 2 and five answers,
          // the list holds the first two and *found is 5.
          if (list != nullptr && count < capacity) list[count] = d;
          ++count;
          // The host's callback may not throw through here: it is C.
          if (callback != nullptr && callback(&d, context) != 0) stop = true;
        });
    *found = count;
    // The scan's status is returned even when the host stopped it early.
    return run.status;
  });
}

}  // extern "C"

// The face's range search.
#include <algorithm>
#include <climits>

#include "api/device_from_record.h"
#include "api/dravenix_api.h"
#include "discovery/range_scan.h"
#include "discovery/search_engine.h"
#include "platform/ipv4_text.h"

namespace dravenix::api {
namespace {

// A device answering from kFactoryAddress is marked as factory state; every other address is
// marked as configured.
Device FromRecord(const discovery::DeviceRecord& r) {
  Device d = DeviceFromRecord(r);
  d.state = r.ipAddress == discovery::kFactoryAddress ? DeviceState::kFactory : DeviceState::kConfigured;
  d.foundBy = FoundBy::kRange;
  return d;
}

}  // namespace

uint32_t DefaultRangeRate() { return discovery::kDefaultRangeRate; }

// The address count is the sum of the sizes of whatever blocks ReadRanges produced, and is set
// even when the result is nonzero; a single /16 block counts 65,536.
int CheckRanges(const std::vector<std::string>& ranges, bool force, uint64_t* addresses, std::string* why) {
  std::vector<snmp::AddressBlock> blocks;
  const int r = discovery::ReadRanges(ranges, force, &blocks, why);
  *addresses = 0;
  for (const snmp::AddressBlock& b : blocks) *addresses += b.Size();
  return r;
}

RangeSearchResult RangeSearch(const RangeSearchOptions& options) {
  RangeSearchResult out;
  discovery::RangeQuery query;
  out.result = discovery::ReadRanges(options.ranges, options.force, &query.blocks, &out.message);
  // A malformed or oversized range ends the call here, before anything is sent, with ReadRanges'
  // message.
  if (out.result != 0) return out;
  query.rate = options.rate == 0 ? discovery::kDefaultRangeRate : options.rate;
  query.waitSeconds = options.waitSeconds;
  query.retries = options.retries;
  // The rows are made as the devices come, and the scan keeps no records of
  // its own: a /16 of devices is held once. Room for as many rows as the
  // ranges have addresses costs no resident memory until rows fill it.
  query.keepRecords = false;
  uint64_t addresses = 0;
  for (const snmp::AddressBlock& b : query.blocks) addresses += b.Size();
  // The reservation is capped at kMaxRangeDevices, so a large range asks for no more rows than the
  // scan can return.
  out.devices.reserve(static_cast<size_t>(std::min<uint64_t>(addresses, discovery::kMaxRangeDevices)));
  const snmp::RangeCounters counters{options.total, options.asked, options.answered};
  // Each device is appended first and then passed to onDevice, so the callback sees the stored
  // row.
  discovery::RangeRun run = discovery::ScanRanges(query, options.stop, counters, [&](const discovery::DeviceRecord& r) {
    out.devices.push_back(FromRecord(r));
    if (options.onDevice) options.onDevice(out.devices.back());
  });
  out.result = run.status;
  if (run.status == DRAVENIX_RANGE_BAD_SETTINGS) out.message = "rate, wait or retries out of bounds";
  if (run.status == DRAVENIX_RANGE_NO_SOCKET) out.message = "no socket could be opened";
  out.sent = run.stats.sent;
  out.unsent = run.stats.unsent;
  out.answered = run.stats.answered;
  out.repeated = run.stats.repeated;
  out.strays = run.stats.strays;
  out.errors = run.stats.errors;
  out.dropped = run.dropped;
  out.stopped = run.stats.stopped;

  discovery::SearchQuery filters;
  filters.models = discovery::SplitModelList(options.models.c_str(), options.separator,
                                             options.models.empty() ? 0 : INT32_MAX - 1);
  filters.kindFilterOn = options.kindFilter;
  filters.kindMask = options.kindMask;
  // Filters are applied only after the scan, and the stop flag is read once, here.
  const bool stopped = options.stop != nullptr && options.stop->load();
  discovery::DeviceRecord probe;  // what the kind filter asks about
  for (Device& d : out.devices) {
    // An empty model list passes every device; otherwise the model name must match an entry
    // exactly.
    d.passedFilters = filters.models.empty() ||
                      std::find(filters.models.begin(), filters.models.end(), d.modelName) != filters.models.end();
    if (d.passedFilters && filters.kindFilterOn) {
      probe.ipAddress = d.ipAddress;
      probe.productCode = d.productCode;
      // After a stop, every device fails the kind filter. The probe is reused and carries only the
      // address and product code.
      d.passedFilters = !stopped && discovery::PassesKindFilter(probe, filters, discovery::RealNetwork());
    }
    // count includes only devices that passed, while devices keeps every device found.
    if (d.passedFilters) ++out.count;
  }
  return out;
}

}  // namespace dravenix::api

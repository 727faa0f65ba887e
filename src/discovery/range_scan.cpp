/*
 * Parses address ranges in ADDRESS or ADDRESS/LENGTH form into blocks and scans them with unicast
 * reads. ReadRange checks syntax, size and reserved blocks; ReadRanges adds the count, overlap and
 * total limits. ScanRanges builds one GetRequest with the search identifiers and the chosen
 * options, and hands it to a RangeExchange. It then turns each answer into a DeviceRecord, which
 * is kept or passed on once per MAC.
 */
#include "discovery/range_scan.h"

#include <cstring>
#include <memory>
#include <unordered_set>

#include "discovery/device_protocol.h"
#include "discovery/search_state.h"
#include "dravenix.h"
#include "platform/ipv4_text.h"
#include "snmp/community_settings.h"
#include "snmp/snmp_oid.h"

namespace dravenix::discovery {
namespace {

// Seven search identifiers plus up to three options fill at most ten slots.
constexpr int kMaxIdentifiers = 10;

// Blocks no unicast request may go to: "this" network, loopback, multicast,
// and class E with the limited broadcast.
struct Reserved {
  uint32_t first, last;
  const char* name;
};
// Inclusive bounds in host order; a block touching any of them is refused whole.
constexpr Reserved kReserved[] = {
    {0x00000000u, 0x00FFFFFFu, "0.0.0.0/8"},
    {0x7F000000u, 0x7FFFFFFFu, "loopback (127.0.0.0/8)"},
    {0xE0000000u, 0xEFFFFFFFu, "multicast (224.0.0.0/4)"},
    {0xF0000000u, 0xFFFFFFFFu, "class E and the limited broadcast (240.0.0.0/4)"},
};

void AssignText(std::string& text, const VarbindRecord& r) {
  // Takes the value up to its first NUL, or the whole buffer when there is none.
  text.assign(reinterpret_cast<const char*>(r.value), strnlen(reinterpret_cast<const char*>(r.value), sizeof r.value));
}

}  // namespace

int ReadRange(const std::string& text, bool force, snmp::AddressBlock* block, std::string* why) {
  const size_t slash = text.find('/');
  const std::string address = text.substr(0, slash);
  uint32_t base = 0;
  int length = 32;
  bool ok = platform::ReadIpv4(address.c_str(), platform::Ipv4Reading::kStrict, &base);
  if (ok && slash != std::string::npos) {
    const std::string digits = text.substr(slash + 1);
    // One or two digits with no leading zero: "", "08" and "123" are refused, and "0" is accepted.
    ok = !digits.empty() && digits.size() <= 2 && digits.find_first_not_of("0123456789") == std::string::npos &&
         (digits.size() == 1 || digits[0] != '0');
    if (ok) length = std::stoi(digits);
    ok = ok && length <= 32;
  }
  if (!ok) {
    *why = "'" + text + "' is not an address or ADDRESS/LENGTH (length 0 to 32)";
    return DRAVENIX_RANGE_MALFORMED;
  }
  // /24 gives 0xFFFFFF00. Length 0 is taken apart because shifting a 32-bit value by 32 is
  // undefined.
  const uint32_t mask = length == 0 ? 0 : ~0u << (32 - length);
  snmp::AddressBlock b{base & mask, (base & mask) | ~mask};
  // The size is checked before the network and broadcast addresses are removed.
  if (b.Size() > kUnforcedRangeSize && !force) {
    *why = text + " holds " + std::to_string(b.Size()) + " addresses, more than a /16 (--force to ask them all)";
    return DRAVENIX_RANGE_TOO_LARGE;
  }
  for (const Reserved& r : kReserved) {
    // Two inclusive intervals overlap when each starts no later than the other ends.
    if (b.first <= r.last && r.first <= b.last) {
      *why = text + " reaches into " + r.name + ", where nothing is asked";
      return DRAVENIX_RANGE_RESERVED;
    }
  }
  // A prefix's network and broadcast addresses are no device's; /31 has neither.
  if (length <= 30) {
    ++b.first;
    --b.last;
  }
  *block = b;
  return 0;
}

int ReadRanges(const std::vector<std::string>& texts, bool force, std::vector<snmp::AddressBlock>* blocks,
               std::string* why) {
  // On an error, blocks holds only the ranges accepted before the failing one.
  blocks->clear();
  if (texts.empty() || texts.size() > kMaxRanges) {
    *why = "give 1 to " + std::to_string(kMaxRanges) + " ranges";
    return DRAVENIX_RANGE_BAD_SETTINGS;
  }
  uint64_t total = 0;
  for (const std::string& text : texts) {
    snmp::AddressBlock b;
    const int r = ReadRange(text, force, &b, why);
    if (r != 0) return r;
    // An address in two ranges is asked once: overlapping ranges are refused.
    for (const snmp::AddressBlock& other : *blocks) {
      if (b.first <= other.last && other.first <= b.last) {
        *why = text + " overlaps another range";
        return DRAVENIX_RANGE_MALFORMED;
      }
    }
    // The sum is 64-bit, so even a forced /0 with 2^32 addresses cannot wrap it.
    total += b.Size();
    blocks->push_back(b);
  }
  if (total > kMaxRangeAddresses) {
    *why = "the ranges hold " + std::to_string(total) + " addresses together, more than a /8";
    return DRAVENIX_RANGE_TOO_LARGE;
  }
  return 0;
}

RangeRun ScanRanges(const RangeQuery& query, const std::atomic<bool>* stop, const snmp::RangeCounters& counters,
                    const RangeDeviceSink& onDevice) {
  RangeRun run;
  // Out-of-bounds settings stop the scan before any socket is opened.
  if (query.blocks.empty() || query.rate < 1 || query.rate > kMaxRangeRate || query.waitSeconds < 1 ||
      query.waitSeconds > 60 || query.retries < 0 || query.retries > 10) {
    run.status = DRAVENIX_RANGE_BAD_SETTINGS;
    return run;
  }
  WinsockScope sockets;
  snmp::RequestMessage message;
  message.SetHeader(snmp::ReadCommunity().c_str(), snmp::kPduGetRequest, kSearchRequestId);
  VarbindRecord records[kMaxIdentifiers];
  int count = 0;
  // kSearchOids fixes the order that items[0] to items[6] are read in below.
  for (const char* oid : kSearchOids) records[count++] = snmp::NamedRecord(oid);
  // Each option's position in the varbind list, or -1 when it is not asked: extraMask 5 puts
  // option 0 at 7 and option 2 at 8.
  int optionIndex[3] = {-1, -1, -1};
  for (int bit = 0; bit < 3; ++bit) {
    if (query.extraMask & (1u << bit)) {
      optionIndex[bit] = count;
      records[count++] = snmp::NamedRecord(kOptionOids[bit]);
    }
  }
  message.AddVarbinds(records, count);

  snmp::RangeSettings settings;
  settings.blocks = query.blocks;
  settings.rate = query.rate;
  settings.waitSeconds = query.waitSeconds;
  settings.retries = query.retries;
  settings.stop = stop;
  settings.counters = counters;

  // One record is reused for every answer; each answer overwrites every field filled below.
  DeviceRecord record;
  record.localAddress = 0;  // no host interface saw it
  std::unordered_set<uint64_t> macs;
  snmp::RangeExchange exchange;
  run.stats = exchange.Run(message, settings, [&](uint32_t from, const VarbindRecord* items, size_t n) {
    // An answer with fewer than seven items lacks a search field and is ignored.
    if (n < 7) return;
    record.ipAddress = platform::FormatIpv4(from);
    AssignText(record.modelName, items[0]);
    ExtractModelName(record.modelName);
    AssignText(record.nodeName, items[1]);
    std::memcpy(record.macAddress, items[2].value, 6);
    record.productCode = static_cast<int32_t>(items[3].length);
    AssignText(record.description, items[4]);
    AssignText(record.location, items[5]);
    record.nodeType = static_cast<int32_t>(items[6].length);
    int32_t* options[3] = {&record.option0Value, &record.option1Value, &record.option2Value};
    // An option not asked, or beyond the items this answer carries, is stored as 0.
    for (int bit = 0; bit < 3; ++bit)
      *options[bit] = optionIndex[bit] >= 0 && static_cast<size_t>(optionIndex[bit]) < n
                          ? static_cast<int32_t>(items[optionIndex[bit]].length)
                          : 0;
    uint64_t mac = 0;
    std::memcpy(&mac, record.macAddress, 6);
    // The first answer for a MAC decides; later ones with the same MAC are ignored here.
    if (macs.count(mac) != 0) return;
    // Past kMaxRangeDevices distinct MACs, new devices are only counted in run.dropped.
    if (macs.size() >= kMaxRangeDevices) {
      ++run.dropped;
      return;
    }
    macs.insert(mac);
    if (query.keepRecords) run.devices.AddUnlessListed(record);
    if (onDevice) onDevice(record);
  });
  // After the settings check, a socket that did not open is the only failure this sets.
  if (!run.stats.opened) run.status = DRAVENIX_RANGE_NO_SOCKET;
  return run;
}

}  // namespace dravenix::discovery

// Discovery beyond the host's own segments: the search's identifiers asked
// of every address of a few ranges by unicast, paced, from one socket.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/device_record.h"
#include "snmp/range_exchange.h"

namespace dravenix::discovery {

// 300 a second: a router resolves every address asked with ARP, and each
// silent one holds an incomplete neighbour entry for about 3 s; 300 a second
// keeps that under 1,000 entries (Linux's default limit is 1,024), and the
// traffic (about 25 KB/s of requests) is nothing to an office network. A /24
// takes a second, a /16 under four minutes.
constexpr uint32_t kDefaultRangeRate = 300;
constexpr uint32_t kMaxRangeRate = 100000;
constexpr size_t kMaxRanges = 64;
// A range larger than a /16 needs forcing; all ranges together stay within a /8.
constexpr uint64_t kUnforcedRangeSize = 65536;
constexpr uint64_t kMaxRangeAddresses = 16777216;
// As many devices as a broadcast keeps answers.
constexpr size_t kMaxRangeDevices = 65536;

// Reads "A.B.C.D" or "A.B.C.D/LENGTH" (strict decimal). Without a length,
// or with /32, the one address; /31 both; otherwise every address of the
// prefix but its network and broadcast addresses. 0, or DRAVENIX_RANGE_*
// with `why` naming the text and the reason.
int ReadRange(const std::string& text, bool force, snmp::AddressBlock* block, std::string* why);
// Every text, then their total; nothing is sent by reading.
int ReadRanges(const std::vector<std::string>& texts, bool force, std::vector<snmp::AddressBlock>* blocks,
               std::string* why);

struct RangeQuery {
  std::vector<snmp::AddressBlock> blocks;  // as ReadRanges gives them
  uint32_t rate = kDefaultRangeRate;        // 1 to kMaxRangeRate datagrams a second
  int waitSeconds = 2;                      // 1 to 60
  int retries = 0;                          // 0 to 10
  uint32_t extraMask = 0;                   // bits 0 to 2 add option identifiers, as a search's
  // False: the run lists no records (only their MACs, to report each once);
  // for callers that take the devices from the sink, so that a /16 of
  // devices is not held twice.
  bool keepRecords = true;
};

struct RangeRun {
  int status = 0;  // 0, DRAVENIX_RANGE_BAD_SETTINGS or DRAVENIX_RANGE_NO_SOCKET
  DeviceList devices;  // one record per MAC, localAddress 0 (no interface saw them); see keepRecords
  snmp::RangeStats stats;
  uint64_t dropped = 0;  // devices past kMaxRangeDevices
};

// Called on the scanning thread for each device when first seen (by MAC).
using RangeDeviceSink = std::function<void(const DeviceRecord&)>;

// Scans the blocks. `stop` may be null.
RangeRun ScanRanges(const RangeQuery& query, const std::atomic<bool>* stop, const snmp::RangeCounters& counters,
                    const RangeDeviceSink& onDevice);

}  // namespace dravenix::discovery

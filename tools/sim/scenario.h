// A lab scenario: the network segments of the host and the simulated devices
// on them. Read by dravenix-sim (the devices it serves) and dravenix-lab (the
// namespaces, routes and host names it builds). The JSON format is described
// in tools/sim/README.md.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravenix::sim {

// Addresses are kept in host byte order inside the tools.
using Mac = std::array<uint8_t, 6>;
using Oid = std::vector<uint32_t>;

constexpr size_t kMaxSegments = 3;
// One entry may fill a whole /16; the scenario holds one such entry per segment.
constexpr size_t kMaxDevicesPerEntry = 65536;
constexpr size_t kMaxDevices = kMaxDevicesPerEntry * kMaxSegments;
constexpr int kMaxDelayMs = 60000;
constexpr int kMaxDuplicates = 100;

struct Ipv4Prefix {
  uint32_t address = 0;
  int length = 32;
  uint32_t Mask() const { return length == 0 ? 0 : ~0u << (32 - length); }
  uint32_t Network() const { return address & Mask(); }
  bool Contains(uint32_t a) const { return (a & Mask()) == Network(); }
};

struct Faults {
  bool silent = false;       // never answers, never applies a Set
  int delayMs = 0;           // every answer leaves this much later
  int duplicates = 0;        // extra copies of every answer
  int errorStatus = 0;       // every answer carries this status; nothing is applied
  bool garbage = false;      // answers are replaced by bytes that do not decode
  int truncate = 0;          // answers are cut to this many bytes; -1 cuts them in half
  std::optional<uint32_t> spoofFrom;  // answers leave from this address instead
  bool wrongRequestId = false;        // answers carry another request id than asked
  int floodMs = 0;  // every answer is sent again and again, as fast as it goes, for this long

  bool Any() const {
    return silent || delayMs || duplicates || errorStatus || garbage || truncate || spoofFrom ||
           wrongRequestId || floodMs;
  }
};

struct DeviceConfig {
  std::vector<int> segments;  // 1-based segment numbers
  uint32_t ip = 0;
  Mac mac{};
  std::optional<Mac> mac2;
  std::string sysName;
  std::string deviceId;     // IEEE 1284 device identification, holds "MDL:"
  std::string location;
  std::string description;
  std::string model;        // hrDeviceDescr
  std::string extra;
  int32_t productCode = 0;
  int32_t nodeType = 0;
  std::optional<int32_t> interfaceKind = 1;  // empty: the object is absent
  std::array<int32_t, 3> options{};
  uint32_t mask = 0;
  uint32_t gateway = 0;
  int32_t method = 0;
  std::vector<Oid> absent;  // further objects the device lacks
  Faults faults;
  int latencyMs = 0;  // every answer leaves this much later, on top of faults.delayMs
};

struct SegmentConfig {
  Ipv4Prefix host;                 // the host's address and prefix on this segment
  bool anyip = true;               // whole prefix local on the device side, else /32 per device
  std::vector<Ipv4Prefix> routes;  // further prefixes the host reaches through this segment
  bool simulator = true;           // false: the lab starts no simulator, for a third-party agent
  // Set: the segment lies behind a router namespace. `router` is the host's
  // address on the link to it (the router takes the next address); `host`
  // is then the router's own address on the devices' segment.
  std::optional<Ipv4Prefix> router;
  uint32_t RouterUplink() const { return router ? router->address + 1 : 0; }
};

struct HostEntry {
  std::string name;
  std::vector<uint32_t> addresses;
};

// Answer latency drawn per device from a seed: the same scenario gives every
// device the same latency on every run.
struct Latency {
  int minMs = 0;
  int maxMs = 0;
  uint64_t seed = 1;
};

struct Scenario {
  std::string readCommunity = "quidam";
  std::string writeCommunity = "sandpike";
  std::vector<SegmentConfig> segments;
  std::vector<DeviceConfig> devices;
  std::vector<HostEntry> hosts;
  std::optional<Latency> latency;
};

// The latency of the device at `ip` (host order) under `latency`.
int DeviceLatencyMs(const Latency& latency, uint32_t ip);

// Parses and checks a scenario; on failure `error` names the offending field.
bool ParseScenario(const std::string& text, Scenario* out, std::string* error);
// Reads a scenario file; an empty path gives the embedded demo scenario.
bool LoadScenario(const std::string& path, Scenario* out, std::string* error);
// The demo scenario (scenarios/demo.json), built into the tools.
const char* DemoScenarioText();

bool ParseIpv4(const std::string& text, uint32_t* out);
bool ParsePrefix(const std::string& text, Ipv4Prefix* out);
std::string FormatIpv4(uint32_t address);
std::string FormatPrefix(const Ipv4Prefix& prefix);
bool ParseMac(const std::string& text, Mac* out);
std::string FormatMac(const Mac& mac);
bool ParseOidText(const std::string& text, Oid* out);

}  // namespace dravenix::sim

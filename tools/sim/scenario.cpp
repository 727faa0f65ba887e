/*
 * Turns the JSON text of a lab scenario into a Scenario, checking each field and stopping at the
 * first problem with a message of the form "path: what", such as "devices[2].ip: expected a dotted
 * IPv4 address". The checking helpers throw ScenarioError through Fail, and ParseScenario turns
 * that into a false return plus the message. ParseChecked reads the parts in a fixed order
 * whatever their order in the file. Segments come first, because device entries are checked
 * against them and take their default mask from them. Then come devices, then latency, which is
 * stamped onto the devices already read, then host names.
 */
#include "scenario.h"

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace dravenix::sim {
namespace {

using nlohmann::json;

// The embedded demo scenario text, handed out by DemoScenarioText and parsed when LoadScenario
// gets an empty path.
constexpr const char kDemoScenario[] =
#include "demo_scenario.inc"
    ;

// Real devices keep texts within 255 bytes; longer ones are allowed so that
// tests can show how the library treats a device that does not.
constexpr size_t kMaxText = 1000;

// Reports the first problem and where it is.
class ScenarioError {
 public:
  // Not derived from std::exception, so ParseScenario can tell these messages, which already carry
  // their field path, from other exceptions, which it prefixes with "scenario: ".
  explicit ScenarioError(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// Every check fails through here; `where` is the JSON path built by the caller, for example
// "devices[0].faults.delayMs".
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw ScenarioError(where + ": " + what);
}

// Unknown keys are refused so that a misspelt field is not silently ignored.
void CheckKeys(const json& object, const std::string& where, std::initializer_list<const char*> known) {
  // Fails when the value is not an object at all, so callers need no separate type check.
  if (!object.is_object()) Fail(where, "expected an object");
  for (const auto& item : object.items()) {
    // "comment" is accepted at every level checked here, so scenarios can carry notes anywhere.
    bool ok = item.key() == "comment";
    for (const char* k : known) ok = ok || item.key() == k;
    if (!ok) Fail(where, "unknown field \"" + item.key() + "\"");
  }
}

// A text is a JSON string (its UTF-8 bytes), or {"hex": "..."}: any bytes,
// NUL and non-UTF-8 included, as pairs of hex digits, spaces between bytes allowed.
std::string Text(const json& v, const std::string& where) {
  std::string s;
  // The hex form needs an object whose only key is "hex" with a string value; an object with any
  // other or further key, or a non-string "hex", falls through to the error below.
  if (v.is_object() && v.size() == 1 && v.contains("hex") && v["hex"].is_string()) {
    const std::string digits = v["hex"].get<std::string>();
    auto nibble = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Spaces are skipped only between pairs: a space inside a pair makes the second nibble
    // invalid, and an odd number of digits leaves a last digit without partner, so both fail. For
    // example "41 00 ff" gives three bytes, the middle one NUL.
    for (size_t i = 0; i < digits.size();) {
      if (digits[i] == ' ') {
        ++i;
        continue;
      }
      if (i + 1 >= digits.size() || nibble(digits[i]) < 0 || nibble(digits[i + 1]) < 0)
        Fail(where, "expected pairs of hex digits");
      s.push_back(static_cast<char>(nibble(digits[i]) * 16 + nibble(digits[i + 1])));
      i += 2;
      // Stops as soon as the result is one byte too long, so a huge hex string is not decoded in
      // full; the length check below then fails.
      if (s.size() > kMaxText) break;
    }
  } else if (v.is_string()) {
    s = v.get<std::string>();
  } else {
    Fail(where, "expected a text, or {\"hex\": \"...\"}");
  }
  // Applies to both forms; a plain string over kMaxText bytes fails the same way.
  if (s.size() > kMaxText) Fail(where, "longer than 1000 bytes");
  return s;
}

int64_t Integer(const json& v, const std::string& where, int64_t min, int64_t max) {
  // Only JSON integers pass, so 3.0 or "3" fails; both bounds are inclusive.
  if (!v.is_number_integer()) Fail(where, "expected an integer");
  const int64_t n = v.get<int64_t>();
  if (n < min || n > max)
    Fail(where, "must lie between " + std::to_string(min) + " and " + std::to_string(max));
  return n;
}

bool Boolean(const json& v, const std::string& where) {
  if (!v.is_boolean()) Fail(where, "expected true or false");
  return v.get<bool>();
}

uint32_t Address(const json& v, const std::string& where) {
  uint32_t a = 0;
  // ParseIpv4 is strict, so surrounding spaces and short forms such as "10.1" fail here.
  if (!v.is_string() || !ParseIpv4(v.get<std::string>(), &a)) Fail(where, "expected a dotted IPv4 address");
  return a;
}

Ipv4Prefix Prefix(const json& v, const std::string& where) {
  Ipv4Prefix p;
  if (!v.is_string() || !ParsePrefix(v.get<std::string>(), &p)) Fail(where, "expected ADDRESS/LENGTH");
  return p;
}

Mac MacValue(const json& v, const std::string& where) {
  Mac m{};
  if (!v.is_string() || !ParseMac(v.get<std::string>(), &m)) Fail(where, "expected xx:xx:xx:xx:xx:xx");
  return m;
}

// Adds n to the hardware address read as a 48-bit big-endian number, carrying from the last byte
// upward; a carry out of the first byte is dropped. Example: 00:00:00:00:00:ff plus 2 gives a
// last-byte sum of 0x101, stored as 01 with carry 1, so the result is 00:00:00:00:01:01. The loop
// stops once nothing is left to add.
Mac AddToMac(Mac mac, uint32_t n) {
  for (size_t i = mac.size(); i-- > 0 && n;) {
    const uint32_t sum = mac[i] + (n & 0xFF);
    mac[i] = static_cast<uint8_t>(sum);
    n = (n >> 8) + (sum >> 8);
  }
  return mac;
}

bool UsableDeviceAddress(uint32_t a) {
  const uint32_t first = a >> 24;
  return a != 0 && a != 0xFFFFFFFFu && first != 127 && first < 224;
}

// Every fault is optional and keeps its Faults default when missing; the delays share the
// kMaxDelayMs ceiling and errorStatus is limited to 0 to 5.
Faults ParseFaults(const json& f, const std::string& where) {
  CheckKeys(f, where, {"silent", "delayMs", "duplicates", "errorStatus", "garbage", "truncate", "spoofFrom",
                    "wrongRequestId", "floodMs"});
  Faults faults;
  if (f.contains("silent")) faults.silent = Boolean(f["silent"], where + ".silent");
  if (f.contains("delayMs")) faults.delayMs = static_cast<int>(Integer(f["delayMs"], where + ".delayMs", 0, kMaxDelayMs));
  if (f.contains("duplicates"))
    faults.duplicates = static_cast<int>(Integer(f["duplicates"], where + ".duplicates", 0, kMaxDuplicates));
  if (f.contains("errorStatus"))
    faults.errorStatus = static_cast<int>(Integer(f["errorStatus"], where + ".errorStatus", 0, 5));
  if (f.contains("garbage")) faults.garbage = Boolean(f["garbage"], where + ".garbage");
  if (f.contains("truncate")) {
    const json& t = f["truncate"];
    // truncate accepts true, stored as -1, false, stored as 0, or a byte count from 0 to 1500.
    if (t.is_boolean())
      faults.truncate = t.get<bool>() ? -1 : 0;
    else
      faults.truncate = static_cast<int>(Integer(t, where + ".truncate", 0, 1500));
  }
  if (f.contains("spoofFrom")) faults.spoofFrom = Address(f["spoofFrom"], where + ".spoofFrom");
  if (f.contains("wrongRequestId")) faults.wrongRequestId = Boolean(f["wrongRequestId"], where + ".wrongRequestId");
  if (f.contains("floodMs")) faults.floodMs = static_cast<int>(Integer(f["floodMs"], where + ".floodMs", 0, kMaxDelayMs));
  return faults;
}

// One device entry; an entry with "count" stands for a series of devices
// with consecutive addresses and hardware addresses.
void ParseDevice(const json& d, const std::string& where, const Scenario& scenario,
                 std::vector<DeviceConfig>* out) {
  CheckKeys(d, where,
            {"segment", "segments", "ip", "mac", "mac2", "sysName", "deviceId", "location", "description",
             "model", "extra", "productCode", "nodeType", "interfaceKind", "options", "mask", "gateway",
             "method", "absent", "faults", "count"});
  DeviceConfig dev;
  // Segment numbers are 1-based and checked against the segments already read, which are all of
  // them, since ParseChecked reads devices only after segments.
  const int segmentCount = static_cast<int>(scenario.segments.size());
  // An entry names its segments one way or the other; with neither it goes on segment 1.
  if (d.contains("segment") && d.contains("segments")) Fail(where, "give either segment or segments");
  if (d.contains("segments")) {
    const json& list = d["segments"];
    if (!list.is_array() || list.empty()) Fail(where + ".segments", "expected a list of segment numbers");
    // A list must be non-empty and free of repeats; its first element, like a single segment,
    // picks the default mask below.
    for (size_t i = 0; i < list.size(); ++i) {
      const int s = static_cast<int>(Integer(list[i], where + ".segments", 1, segmentCount));
      for (int seen : dev.segments)
        if (seen == s) Fail(where + ".segments", "segment listed twice");
      dev.segments.push_back(s);
    }
  } else {
    dev.segments.push_back(
        d.contains("segment") ? static_cast<int>(Integer(d["segment"], where + ".segment", 1, segmentCount)) : 1);
  }
  if (!d.contains("ip")) Fail(where, "ip is required");
  dev.ip = Address(d["ip"], where + ".ip");
  if (!d.contains("mac")) Fail(where, "mac is required");
  dev.mac = MacValue(d["mac"], where + ".mac");
  if (d.contains("mac2")) dev.mac2 = MacValue(d["mac2"], where + ".mac2");
  if (d.contains("sysName")) dev.sysName = Text(d["sysName"], where + ".sysName");
  if (d.contains("deviceId")) dev.deviceId = Text(d["deviceId"], where + ".deviceId");
  if (d.contains("location")) dev.location = Text(d["location"], where + ".location");
  if (d.contains("description")) dev.description = Text(d["description"], where + ".description");
  if (d.contains("model")) dev.model = Text(d["model"], where + ".model");
  if (d.contains("extra")) dev.extra = Text(d["extra"], where + ".extra");
  // Integer fields are bounded to the int32_t range before the cast, so a larger JSON number fails
  // instead of being truncated.
  constexpr int64_t kMin = INT32_MIN, kMax = INT32_MAX;
  if (d.contains("productCode"))
    dev.productCode = static_cast<int32_t>(Integer(d["productCode"], where + ".productCode", kMin, kMax));
  if (d.contains("nodeType"))
    dev.nodeType = static_cast<int32_t>(Integer(d["nodeType"], where + ".nodeType", kMin, kMax));
  if (d.contains("interfaceKind")) {
    const json& k = d["interfaceKind"];
    // The string "absent" clears interfaceKind so the device lacks that object; any other value
    // must be an integer.
    if (k.is_string() && k.get<std::string>() == "absent")
      dev.interfaceKind.reset();
    else
      dev.interfaceKind = static_cast<int32_t>(Integer(k, where + ".interfaceKind", kMin, kMax));
  }
  if (d.contains("options")) {
    const json& o = d["options"];
    // Fewer than three integers leave the remaining options at zero.
    if (!o.is_array() || o.size() > 3) Fail(where + ".options", "expected a list of up to three integers");
    for (size_t i = 0; i < o.size(); ++i)
      dev.options[i] = static_cast<int32_t>(Integer(o[i], where + ".options", kMin, kMax));
  }
  dev.mask = d.contains("mask") ? Address(d["mask"], where + ".mask")
                                : scenario.segments[static_cast<size_t>(dev.segments[0] - 1)].host.Mask();
  if (d.contains("gateway")) dev.gateway = Address(d["gateway"], where + ".gateway");
  if (d.contains("method")) dev.method = static_cast<int32_t>(Integer(d["method"], where + ".method", kMin, kMax));
  if (d.contains("absent")) {
    const json& a = d["absent"];
    if (!a.is_array()) Fail(where + ".absent", "expected a list of object identifiers");
    for (const json& item : a) {
      Oid oid;
      if (!item.is_string() || !ParseOidText(item.get<std::string>(), &oid))
        Fail(where + ".absent", "expected dotted object identifiers");
      dev.absent.push_back(oid);
    }
  }
  if (d.contains("faults")) dev.faults = ParseFaults(d["faults"], where + ".faults");

  int64_t count = 1;
  if (d.contains("count")) {
    const json& c = d["count"];
    // A count above the entry limit gets its own message naming the /16; any other bad count,
    // non-integer or below 1, is reported by Integer.
    if (c.is_number_integer() && c.get<int64_t>() > static_cast<int64_t>(kMaxDevicesPerEntry))
      Fail(where + ".count", "at most " + std::to_string(kMaxDevicesPerEntry) + " devices per entry (a whole /16)");
    count = Integer(c, where + ".count", 1, static_cast<int64_t>(kMaxDevicesPerEntry));
  }
  // The cap also counts devices from earlier entries, which `out` already holds, and is checked
  // before expanding so an oversized series is never copied.
  if (out->size() + static_cast<size_t>(count) > kMaxDevices)
    Fail(where, "more than " + std::to_string(kMaxDevices) + " devices in the scenario");
  for (int64_t i = 0; i < count; ++i) {
    DeviceConfig one = dev;
    const auto n = static_cast<uint32_t>(i);
    one.ip = dev.ip + n;
    one.mac = AddToMac(dev.mac, n);
    if (dev.mac2) one.mac2 = AddToMac(*dev.mac2, n);
    // Cut back to kMaxText because the suffix can push a name that was just within the limit over
    // it.
    if (count > 1) one.sysName = (dev.sysName + "-" + std::to_string(i + 1)).substr(0, kMaxText);
    // Each device is checked, not only the first, because a series can run into a forbidden
    // address or the host's own.
    if (!UsableDeviceAddress(one.ip)) Fail(where + ".ip", FormatIpv4(one.ip) + " cannot be a device address");
    for (int s : one.segments) {
      if (scenario.segments[static_cast<size_t>(s - 1)].host.address == one.ip)
        Fail(where + ".ip", FormatIpv4(one.ip) + " is the host's own address on segment " + std::to_string(s));
    }
    out->push_back(std::move(one));
  }
}

// Throws ScenarioError on the first problem; ParseScenario catches it.
Scenario ParseChecked(const std::string& text) {
  json root;
  try {
    root = json::parse(text, nullptr, true, true);
  } catch (const json::parse_error& e) {
    Fail("scenario", e.what());
  }
  CheckKeys(root, "scenario", {"readCommunity", "writeCommunity", "segments", "devices", "hosts", "latency"});
  Scenario s;
  if (root.contains("readCommunity")) s.readCommunity = Text(root["readCommunity"], "readCommunity");
  if (root.contains("writeCommunity")) s.writeCommunity = Text(root["writeCommunity"], "writeCommunity");

  // At least one segment is required and at most kMaxSegments.
  if (!root.contains("segments") || !root["segments"].is_array() || root["segments"].empty() ||
      root["segments"].size() > kMaxSegments)
    Fail("segments", "expected a list of one to three segments");
  for (size_t i = 0; i < root["segments"].size(); ++i) {
    const json& seg = root["segments"][i];
    const std::string where = "segments[" + std::to_string(i) + "]";
    CheckKeys(seg, where, {"host", "anyip", "routes", "simulator", "router"});
    SegmentConfig config;
    if (!seg.contains("host")) Fail(where, "host is required");
    config.host = Prefix(seg["host"], where + ".host");
    // A /31 or /32 is refused, as is anything wider than /8.
    if (config.host.length < 8 || config.host.length > 30) Fail(where + ".host", "prefix length must be 8 to 30");
    if (!UsableDeviceAddress(config.host.address)) Fail(where + ".host", "not a usable host address");
    // Two segments overlap when either prefix contains the other's host address; each segment is
    // checked against those before it, which covers every pair.
    for (const SegmentConfig& other : s.segments) {
      if (other.host.Contains(config.host.address) || config.host.Contains(other.host.address))
        Fail(where + ".host", "overlaps another segment");
    }
    if (seg.contains("anyip")) config.anyip = Boolean(seg["anyip"], where + ".anyip");
    if (seg.contains("simulator")) config.simulator = Boolean(seg["simulator"], where + ".simulator");
    if (seg.contains("routes")) {
      if (!seg["routes"].is_array()) Fail(where + ".routes", "expected a list of ADDRESS/LENGTH");
      for (const json& r : seg["routes"]) config.routes.push_back(Prefix(r, where + ".routes"));
    }
    if (seg.contains("router")) {
      const Ipv4Prefix link = Prefix(seg["router"], where + ".router");
      // Both ends inside the link's prefix, neither its network nor its broadcast address.
      if (link.length < 8 || link.length > 30 || link.address == link.Network() ||
          !link.Contains(link.address + 1) || link.address + 1 == (link.Network() | ~link.Mask()) ||
          !UsableDeviceAddress(link.address))
        Fail(where + ".router", "expected the host's address on the router link, with room for the router after it");
      // The link may not touch another segment's host prefix or router link, in either direction.
      for (const SegmentConfig& other : s.segments)
        if (other.host.Contains(link.address) || link.Contains(other.host.address) ||
            (other.router && (other.router->Contains(link.address) || link.Contains(other.router->address))))
          Fail(where + ".router", "overlaps another segment");
      // Nor may it overlap the devices' prefix of its own segment.
      if (config.host.Contains(link.address) || link.Contains(config.host.address))
        Fail(where + ".router", "overlaps the segment behind it");
      config.router = link;
    }
    s.segments.push_back(config);
  }

  // Devices come after all segments so that segment numbers, masks and host addresses can be
  // checked.
  if (root.contains("devices")) {
    const json& devices = root["devices"];
    if (!devices.is_array()) Fail("devices", "expected a list");
    for (size_t i = 0; i < devices.size(); ++i)
      ParseDevice(devices[i], "devices[" + std::to_string(i) + "]", s, &s.devices);
  }
  if (root.contains("latency")) {
    const json& l = root["latency"];
    CheckKeys(l, "latency", {"minMs", "maxMs", "seed"});
    Latency latency;
    // Missing fields default to 0, 0 and seed 1; maxMs takes minMs as its lower bound, so a range
    // with max below min fails.
    latency.minMs = static_cast<int>(Integer(l.value("minMs", json(0)), "latency.minMs", 0, kMaxDelayMs));
    latency.maxMs = static_cast<int>(Integer(l.value("maxMs", json(0)), "latency.maxMs", latency.minMs, kMaxDelayMs));
    latency.seed = static_cast<uint64_t>(Integer(l.value("seed", json(1)), "latency.seed", 0, 0xFFFFFFFFll));
    s.latency = latency;
    // Stamped onto each device already read, which is why latency is read after devices; without a
    // latency block every device keeps 0.
    for (DeviceConfig& d : s.devices) d.latencyMs = DeviceLatencyMs(latency, d.ip);
  }

  if (root.contains("hosts")) {
    const json& hosts = root["hosts"];
    if (!hosts.is_object()) Fail("hosts", "expected an object of NAME: ADDRESS or [ADDRESS, ...]");
    // nlohmann::json keeps object keys sorted by default, so hosts are stored in name order, not
    // file order.
    for (const auto& item : hosts.items()) {
      const std::string where = "hosts." + item.key();
      const std::string& name = item.key();
      // A name must be 1 to 63 characters with no whitespace or '#'.
      if (name.empty() || name.size() > 63 || name.find_first_of(" \t\r\n#") != std::string::npos)
        Fail(where, "not a usable host name");
      HostEntry entry{name, {}};
      // A single address or a list; an empty list is refused below.
      if (item.value().is_array()) {
        for (const json& a : item.value()) entry.addresses.push_back(Address(a, where));
      } else {
        entry.addresses.push_back(Address(item.value(), where));
      }
      if (entry.addresses.empty()) Fail(where, "needs at least one address");
      s.hosts.push_back(entry);
    }
  }
  return s;
}

}  // namespace

// `out` is written only on success; on failure it is left as it was and `error`, if given,
// receives the message. Other standard exceptions are reported with a "scenario: " prefix.
bool ParseScenario(const std::string& text, Scenario* out, std::string* error) {
  try {
    *out = ParseChecked(text);
    return true;
  } catch (const ScenarioError& e) {
    if (error) *error = e.Message();
  } catch (const std::exception& e) {
    if (error) *error = std::string("scenario: ") + e.what();
  }
  return false;
}

bool LoadScenario(const std::string& path, Scenario* out, std::string* error) {
  // An empty path means the built-in demo, so the tools can run without a scenario file.
  if (path.empty()) return ParseScenario(DemoScenarioText(), out, error);
  // Read in binary so the bytes reach the parser unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!ParseScenario(text.str(), out, error)) {
    // Parse messages gain the file path in front, giving "path: devices[1].mac: expected ...".
    if (error) *error = path + ": " + *error;
    return false;
  }
  return true;
}

const char* DemoScenarioText() { return kDemoScenario; }

bool ParseIpv4(const std::string& text, uint32_t* out) {
  uint32_t value = 0;
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    uint32_t part = 0;
    size_t digits = 0;
    // Reading stops at a fourth digit so that the digits check below can refuse it and part cannot
    // overflow.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      part = part * 10 + static_cast<uint32_t>(text[i++] - '0');
      ++digits;
    }
    if (part > 255 || digits > 3) return false;
    // Parts are shifted in from the right, leaving the address in host byte order.
    value = (value << 8) | part;
    if (++parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  *out = value;
  return true;
}

// The same seed and address give the same value on every run, and the result lies in minMs to
// maxMs inclusive. Example: minMs 5, maxMs 20 gives span 16 and 5 + z % 16.
int DeviceLatencyMs(const Latency& latency, uint32_t ip) {
  // splitmix64 of seed and address: spread evenly, no state between devices.
  uint64_t z = latency.seed * 0x9E3779B97F4A7C15ull + ip;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  const uint64_t span = static_cast<uint64_t>(latency.maxMs - latency.minMs) + 1;
  return latency.minMs + static_cast<int>(z % span);
}

bool ParsePrefix(const std::string& text, Ipv4Prefix* out) {
  const size_t slash = text.find('/');
  Ipv4Prefix p;
  if (!ParseIpv4(text.substr(0, slash), &p.address)) return false;
  if (slash != std::string::npos) {
    const std::string len = text.substr(slash + 1);
    // One or two digits only, so signs, spaces and values that would overflow stoi never reach it.
    if (len.empty() || len.size() > 2 || len.find_first_not_of("0123456789") != std::string::npos) return false;
    p.length = std::stoi(len);
    if (p.length > 32) return false;
  }
  *out = p;
  return true;
}

std::string FormatIpv4(uint32_t a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
  return buf;
}

std::string FormatPrefix(const Ipv4Prefix& p) { return FormatIpv4(p.address) + "/" + std::to_string(p.length); }

bool ParseMac(const std::string& text, Mac* out) {
  // Exactly six pairs of hex digits in either case, each but the last followed by ':' or '-'; the
  // two separators may be mixed.
  if (text.size() != 17) return false;
  Mac m{};
  for (size_t i = 0; i < 6; ++i) {
    uint32_t byte = 0;
    for (size_t k = 0; k < 2; ++k) {
      const char c = text[i * 3 + k];
      uint32_t v;
      if (c >= '0' && c <= '9') v = static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v = static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v = static_cast<uint32_t>(c - 'A' + 10);
      else return false;
      byte = byte * 16 + v;
    }
    if (i < 5 && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-') return false;
    m[i] = static_cast<uint8_t>(byte);
  }
  *out = m;
  return true;
}

std::string FormatMac(const Mac& m) {
  // Output is lowercase with ':' whatever case and separator were parsed.
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return buf;
}

// Dotted decimal arcs, each up to 4294967295, with no empty arc and no leading or trailing dot;
// the result must start 1.3 and have at most 128 arcs, so an empty text fails too.
bool ParseOidText(const std::string& text, Oid* out) {
  Oid oid;
  size_t i = 0;
  while (i < text.size()) {
    uint64_t v = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + static_cast<uint64_t>(text[i++] - '0');
      // Checked after each digit so the limit is noticed before v can overflow.
      if (v > 0xFFFFFFFFu) return false;
      ++digits;
    }
    if (digits == 0) return false;
    oid.push_back(static_cast<uint32_t>(v));
    if (i < text.size()) {
      if (text[i] != '.' || i + 1 == text.size()) return false;
      ++i;
    }
  }
  if (oid.size() < 2 || oid[0] != 1 || oid[1] != 3 || oid.size() > 128) return false;
  *out = oid;
  return true;
}

}  // namespace dravenix::sim

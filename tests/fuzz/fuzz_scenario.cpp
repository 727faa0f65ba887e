// libFuzzer target: the simulator's scenario reader and its text parsers.
// A scenario it accepts keeps the limits it checks; an address, prefix, MAC
// or OID text it accepts formats back into text that reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scenario.h"

namespace {

namespace sim = dravenix::sim;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Texts(const std::string& text) {
  uint32_t address = 0;
  if (sim::ParseIpv4(text, &address)) {
    uint32_t again = 0;
    Check(sim::ParseIpv4(sim::FormatIpv4(address), &again) && again == address);
  }
  sim::Ipv4Prefix prefix;
  if (sim::ParsePrefix(text, &prefix)) {
    Check(prefix.length >= 0 && prefix.length <= 32);
    sim::Ipv4Prefix again;
    Check(sim::ParsePrefix(sim::FormatPrefix(prefix), &again) && again.address == prefix.address &&
          again.length == prefix.length);
  }
  sim::Mac mac{};
  if (sim::ParseMac(text, &mac)) {
    sim::Mac again{};
    Check(sim::ParseMac(sim::FormatMac(mac), &again) && again == mac);
  }
  sim::Oid oid;
  if (sim::ParseOidText(text, &oid)) {
    std::string dotted;
    for (uint32_t arc : oid) dotted += (dotted.empty() ? "" : ".") + std::to_string(arc);
    sim::Oid again;
    Check(sim::ParseOidText(dotted, &again) && again == oid);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (size <= 64) Texts(text);
  sim::Scenario scenario;
  std::string error;
  if (!sim::ParseScenario(text, &scenario, &error)) {
    Check(!error.empty());
    return 0;
  }
  Check(!scenario.segments.empty() && scenario.segments.size() <= sim::kMaxSegments);
  Check(scenario.devices.size() <= sim::kMaxDevices);
  for (const sim::DeviceConfig& d : scenario.devices) {
    Check(!d.segments.empty());
    for (int s : d.segments) Check(s >= 1 && static_cast<size_t>(s) <= scenario.segments.size());
  }
  return 0;
}

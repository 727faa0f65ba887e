/*
 * Fills a new record's local address from the host's first enumerated address, and holds the MAC
 * text and model-name helpers.
 */
#include "discovery/device_record.h"

#include <vector>

#include "discovery/device_protocol.h"
#include "discovery/search_engine.h"
#include "platform/ipv4_text.h"

namespace dravenix::discovery {

DeviceRecord::DeviceRecord() {
  std::vector<std::string> addresses;
  EnumLocalAddresses(addresses);
  if (addresses.empty() ||
      !platform::ReadIpv4(addresses.front().c_str(), platform::Ipv4Reading::kLibrary, &localAddress))
    localAddress = 0;
}

std::string FormatMacText(const DeviceRecord& record) {
  return FormatMac(record.macAddress);
}

void ExtractModelName(std::string& text) {
  const size_t mdl = text.find("MDL:");
  if (mdl == std::string::npos) return;
  // Example: "MFG:X;MDL:Y 1;" becomes "Y 1;" here, then "Y 1" once the tail from the first ';' is
  // cut.
  text.erase(0, mdl + 4);
  const size_t semicolon = text.find(';');
  if (semicolon != std::string::npos) text.erase(semicolon);
}

}  // namespace dravenix::discovery

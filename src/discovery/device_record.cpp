#include "discovery/device_record.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "discovery/search_engine.h"

namespace dravenix::discovery {

DeviceRecord::DeviceRecord() {
  std::vector<std::string> addresses;
  EnumLocalAddresses(addresses);
  if (addresses.empty() || ParseDottedAddress(addresses.front().c_str(), &localAddress) != 0)
    localAddress = 0;
}

std::string FormatMacText(const DeviceRecord& record) {
  char text[18];
  const uint8_t* m = record.macAddress;
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return text;
}

void ExtractModelName(std::string& text) {
  const size_t mdl = text.find("MDL:");
  if (mdl == std::string::npos) return;
  text.erase(0, mdl + 4);
  const size_t semicolon = text.find(';');
  if (semicolon != std::string::npos) text.erase(semicolon);
}

namespace {

// atoi: white space, sign, leading digits; wraps instead of overflowing.
uint32_t Atoi(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
  return negative ? 0u - v : v;
}

}  // namespace

int ParseDottedAddress(const char* text, uint32_t* result) {
  *result = 0;
  if (text == nullptr || std::strchr(text, '.') == nullptr) return -1;
  uint32_t value = 0;
  int dots = 0;
  const char* part = text;
  for (const char* dot; (dot = std::strchr(part, '.')) != nullptr; part = dot + 1) {
    // The part ends at its dot, where Atoi stops.
    value |= Atoi(part);
    value <<= 8;
    ++dots;
  }
  if (dots != 3) return -1;
  value |= Atoi(part);
  *result = value;
  return 0;
}

}  // namespace dravenix::discovery

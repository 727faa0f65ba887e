#include "snmp/ipx_address.h"

#include <cstdio>
#include <string>

#include "snmp/snmp_request.h"

namespace dravenix::snmp {

int ParseIpxTarget(const char* text, platform::IpxEndpoint* out) {
  constexpr int kUnreadable = 5;
  if (text == nullptr) return kUnreadable;
  std::string t(text);
  const size_t colon = t.find(':');
  if (colon == std::string::npos) return kUnreadable;
  t.erase(colon, 1);
  uint8_t bytes[10];
  for (size_t i = 0; i < 10; ++i) {
    // Pairs past the end of the text are empty and do not read.
    std::string pair = 2 * i < t.size() ? t.substr(2 * i, 2) : std::string();
    unsigned int v = 0;
    if (std::sscanf(pair.c_str(), "%2x", &v) != 1) return kUnreadable;
    bytes[i] = static_cast<uint8_t>(v);
  }
  std::copy(bytes, bytes + 4, out->network);
  std::copy(bytes + 4, bytes + 10, out->node);
  out->socket = kIpxAgentSocket;
  return 0;
}

}  // namespace dravenix::snmp

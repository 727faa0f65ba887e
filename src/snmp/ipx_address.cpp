/*
 * Parses IPX address texts into endpoints aimed at the agent socket: either a target made of
 * network and node, or a broadcast to every node of a network. Both parsers read bytes as
 * hexadecimal pairs through one helper, which fails the whole parse on the first pair that does
 * not read.
 */
#include "snmp/ipx_address.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "snmp/request_message.h"
#include "snmp/transport.h"

namespace dravenix::snmp {
namespace {

constexpr int kUnreadable = kCodecFailed;

// Reads `count` bytes from `text`, two hexadecimal characters each.
bool ReadHexPairs(const std::string& text, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Pairs past the end of the text are empty and do not read.
    std::string pair = 2 * i < text.size() ? text.substr(2 * i, 2) : std::string();
    unsigned int v = 0;
    // %2x takes up to two hex digits, so a lone last character such as "7" reads as 07.
    if (std::sscanf(pair.c_str(), "%2x", &v) != 1) return false;
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

}  // namespace

int ParseIpxTarget(const char* text, platform::IpxEndpoint* out) {
  if (text == nullptr) return kUnreadable;
  std::string t(text);
  const size_t colon = t.find(':');
  if (colon == std::string::npos) return kUnreadable;
  // With the colon gone, "00000001:000000000002" reads as network 00000001 and node 000000000002.
  // Characters past the twentieth are ignored.
  t.erase(colon, 1);
  uint8_t bytes[10];
  if (!ReadHexPairs(t, bytes, 10)) return kUnreadable;
  std::copy(bytes, bytes + 4, out->network);
  std::copy(bytes + 4, bytes + 10, out->node);
  out->socket = kIpxAgentSocket;
  return 0;
}

int ParseIpxBroadcast(const char* text, platform::IpxEndpoint* out) {
  uint8_t network[4];
  if (!ReadHexPairs(text != nullptr ? text : "", network, 4)) return kUnreadable;
  std::copy(network, network + 4, out->network);
  std::fill(std::begin(out->node), std::end(out->node), 0xFF);
  out->socket = kIpxAgentSocket;
  return 0;
}

}  // namespace dravenix::snmp

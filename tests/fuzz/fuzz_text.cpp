// libFuzzer target: the text parsers that take a caller's or a user's text:
// dotted addresses, MAC texts, OID texts (also as a request's record, with an
// IpAddress value text, encoded), IPX texts. Whatever each accepts formats back
// into text that reads the same again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "diag/host_network.h"
#include "snmp/ber_encoder.h"
#include "snmp/ipx_address.h"
#include "snmp/snmp_oid.h"
#include "snmp/snmp_request.h"

namespace {

using dravenix::platform::IpxEndpoint;
namespace diag = dravenix::diag;
namespace snmp = dravenix::snmp;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void DottedAddress(const char* text) {
  uint8_t broadcast = 9;
  const uint32_t a = diag::IpStrToAddr(text, &broadcast);
  Check(broadcast == 0 || broadcast == 1);
  if (a == 0xFFFFFFFFu && !broadcast) return;
  const auto* b = reinterpret_cast<const uint8_t*>(&a);
  char again[16];
  std::snprintf(again, sizeof again, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  Check(std::strlen(text) <= 15);
  uint8_t broadcastAgain = 0;
  Check(diag::IpStrToAddr(again, &broadcastAgain) == a && broadcastAgain == broadcast);
}

void MacText(const char* text) {
  uint8_t mac[6] = {};
  if (diag::MacStrToBytes(mac, text) != 0) return;
  char again[18];
  std::snprintf(again, sizeof again, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  Check(strcasecmp(again, text) == 0);
}

void OidText(const char* text) {
  const snmp::SnmpOid oid = snmp::SnmpOid::FromDotted(text);
  Check(oid.count <= oid.capacity && oid.subIds.size() >= oid.count);
  const std::string dotted = oid.ToDotted();
  const snmp::SnmpOid again = snmp::SnmpOid::FromDotted(dotted.c_str());
  Check(again.count == oid.count && again.ToDotted() == dotted);
}

void IpxText(const char* text) {
  IpxEndpoint target;
  if (snmp::ParseIpxTarget(text, &target) == 0) {
    char again[32];
    std::snprintf(again, sizeof again, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x", target.network[0],
                  target.network[1], target.network[2], target.network[3], target.node[0], target.node[1],
                  target.node[2], target.node[3], target.node[4], target.node[5]);
    IpxEndpoint reread;
    Check(snmp::ParseIpxTarget(again, &reread) == 0);
    Check(std::memcmp(reread.network, target.network, 4) == 0 && std::memcmp(reread.node, target.node, 6) == 0);
    Check(target.socket == snmp::kIpxAgentSocket);
  }
  IpxEndpoint broadcast;
  if (snmp::ParseIpxBroadcast(text, &broadcast) == 0) {
    for (uint8_t b : broadcast.node) Check(b == 0xFF);
  }
}

// The text as a request's record: its name, and its value read by type.
void AsRecord(uint8_t selector, const char* text) {
  static const uint32_t kTypes[] = {DRAVENIX_TAG_NULL, DRAVENIX_TAG_INTEGER, DRAVENIX_TAG_OCTET_STRING,
                                    DRAVENIX_TAG_OBJECT_ID, DRAVENIX_TAG_IP_ADDRESS};
  VarbindRecord r{};
  std::snprintf(r.oid, sizeof r.oid, "%s", text);
  std::snprintf(reinterpret_cast<char*>(r.value), sizeof r.value, "%s", text);
  r.type = kTypes[selector % (sizeof kTypes / sizeof kTypes[0])];
  r.length = static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(r.value)));
  snmp::SnmpRequest request;
  request.SetHeader("quidam", snmp::kPduSetRequest, snmp::SNMP_TRANSPORT_IP, 7);
  if (request.AddVarbinds(&r, 1) != 1) return;
  request.varbindCount = static_cast<uint32_t>(request.varbinds.size());
  uint8_t buffer[snmp::SnmpRequest::kBufferSize];
  uint16_t size = 0;
  if (snmp::BerEncoder().Encode(request, buffer, size, sizeof buffer) == 0) Check(size <= sizeof buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  // The first byte picks the record's type; the rest is the text, cut at a NUL.
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* c = text.c_str();
  DottedAddress(c);
  MacText(c);
  OidText(c);
  IpxText(c);
  AsRecord(data[0], c);
  return 0;
}

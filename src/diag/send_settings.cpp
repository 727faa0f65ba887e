#include "diag/send_settings.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "diag/diagnosis.h"
#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "snmp/community_settings.h"
#include "snmp/snmp_request.h"

namespace dravenix::diag {
namespace {

constexpr const char* kAddressOid = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.3.0";
constexpr const char* kMaskOid = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.4.0";
constexpr const char* kGatewayOid = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.5.0";
constexpr const char* kMethodOid = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.6.0";
constexpr const char* kSelectorOid = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.12.0";
constexpr int kVerifyTries = 5;
constexpr uint32_t kVerifyPauseMs = 2000;

// The four bytes of a dotted text, each part a plain decimal conversion.
VarbindRecord IpAddressRecord(const char* oid, const char* text) {
  VarbindRecord r = snmp::NamedRecord(oid, DRAVENIX_TAG_IP_ADDRESS);
  const char* p = text ? text : "";
  for (int i = 0; i < 4; ++i) {
    r.value[i] = static_cast<uint8_t>(std::strtoul(p, nullptr, 10));
    const char* dot = std::strchr(p, '.');
    p = dot ? dot + 1 : p + std::strlen(p);
  }
  r.length = 4;
  return r;
}

bool ValidAddress(const char* text) {
  uint8_t broadcast = 0;
  return IpStrToAddr(text, &broadcast) != 0xFFFFFFFFu || broadcast;
}

// Send on every interface, then ask the device at `verifyIp` until it answers.
int SendAndVerify(DiagContext& c, const char* ip, const char* mask, const char* gateway, int kind,
                  const uint8_t selector[6], uint32_t method, const char* verifyIp) {
  discovery::WinsockScope sockets;
  std::vector<std::string> locals;
  discovery::EnumLocalAddresses(locals);
  if (locals.empty() || locals.size() > static_cast<size_t>(discovery::kMaxLocalAddresses)) return kNoInterface;
  for (const std::string& local : locals)
    SendIpSettings(&c, ip, mask, gateway, kind, selector, "255.255.255.255", method, local.c_str());
  int result = kNoAnswer;
  for (int i = 0; i < kVerifyTries; ++i) {
    result = UnicastCheck(c, verifyIp, nullptr);
    if (result != kNoAnswer) break;
    platform::SleepMilliseconds(kVerifyPauseMs);
  }
  return result;
}

}  // namespace

int SendIpSettings(DiagContext* /*context*/, const char* ip, const char* mask, const char* gateway, int kind,
                   const uint8_t selector[6], const char* destination, uint32_t method, const char* localIf) {
  snmp::SnmpRequest request;
  request.SetHeader(snmp::WriteCommunity().c_str(), snmp::kPduSetRequest, snmp::SNMP_TRANSPORT_IP, 0);
  VarbindRecord methodRecord = snmp::NamedRecord(kMethodOid, DRAVENIX_TAG_INTEGER);
  methodRecord.length = static_cast<uint16_t>(method);
  std::vector<VarbindRecord> records;
  switch (kind) {
    case kAddressAndMethod:
      records = {IpAddressRecord(kAddressOid, ip), methodRecord};
      break;
    case kMaskOnly:
      records = {IpAddressRecord(kMaskOid, mask)};
      break;
    case kAddressMaskMethod:
      records = {IpAddressRecord(kAddressOid, ip), IpAddressRecord(kMaskOid, mask), methodRecord};
      break;
    case kAddressMaskGatewayMethod:
      records = {IpAddressRecord(kAddressOid, ip), IpAddressRecord(kMaskOid, mask),
                 IpAddressRecord(kGatewayOid, gateway), methodRecord};
      break;
    default:
      return 0;  // no such kind: nothing is sent
  }
  VarbindRecord selectorRecord = snmp::NamedRecord(kSelectorOid, DRAVENIX_TAG_OCTET_STRING);
  std::memcpy(selectorRecord.value, selector, 6);
  selectorRecord.length = 6;
  records.push_back(selectorRecord);
  request.AddVarbinds(records.data(), static_cast<int>(records.size()));
  request.Broadcast(destination, localIf, 1);
  return 0;
}

int SendRecommendedIPSettings(const char* ip, DiagContext* context) {
  if (ip == nullptr || context == nullptr) return -1;
  DiagContext& c = *context;
  if (!c.done) return -2;
  if (!ValidAddress(ip)) return -20;
  DiagTrace("SendRecommendedIPSettings enter. diag code %d : %s\n", c.diagCode, ip);
  switch (c.diagCode) {
    case -1: {
      // The device was not seen: it gets the mask and gateway of the host
      // subnet that holds the address; an address in none of them has none.
      NicAddress subnet;
      if (!HostSubnetOf(c.nics, ip, &subnet)) return -20;
      return SendAndVerify(c, ip, subnet.mask, subnet.gateway, kAddressMaskGatewayMethod, c.mac,
                           kMethodRecommended, ip);
    }
    case 0: case 1: case 2:
      return SendAndVerify(c, ip, nullptr, nullptr, kAddressAndMethod, c.device.mac, kMethodRecommended, ip);
    case 7: case 8: case 10: case 11: case 13: case 14: case 16: case 17: case 22: case 23: case 24:
      // The mask sent is that of the host address; it fits no address outside it.
      if (!InSubnet(c.device.localNic, ip)) return -20;
      return SendAndVerify(c, ip, c.device.localNic.mask, nullptr, kAddressMaskMethod, c.device.mac,
                           kMethodRecommended, ip);
    default:
      return -3;
  }
}

int SendRecommendedSMSettings(const char* mask, DiagContext* context) {
  if (mask == nullptr || context == nullptr) return -1;
  DiagContext& c = *context;
  if (!c.done) return -2;
  if (!ValidAddress(mask)) return -20;
  DiagTrace("SendRecommendedSMSettings diag code %d : %s\n", c.diagCode, mask);
  if (c.diagCode != 4 && c.diagCode != 19) return -3;
  return SendAndVerify(c, nullptr, mask, nullptr, kMaskOnly, c.device.mac, kMethodRecommended, c.device.ip);
}

int SendExRecommendedIPSettings(const char* ip, const char* mask, const char* macText) {
  if (ip == nullptr || macText == nullptr) return -1;
  if (!ValidAddress(ip) || (mask != nullptr && !ValidAddress(mask))) return -20;
  uint8_t mac[6];
  if (MacStrToBytes(mac, macText) != 0) return -23;
  DiagContext c;
  return SendAndVerify(c, ip, mask, nullptr, mask != nullptr ? kAddressMaskMethod : kAddressAndMethod, mac,
                       kMethodRecommended, ip);
}

int RestoreSettings(const DiagDeviceInfo* info) {
  if (info == nullptr) return -1;
  char ip[17] = {}, mask[17] = {};  // the record's texts may fill their fields
  std::memcpy(ip, info->ip, sizeof info->ip);
  std::memcpy(mask, info->mask, sizeof info->mask);
  if (platform::InetAddr(ip) == platform::kAddressNone) return -20;
  if (platform::InetAddr(mask) == platform::kAddressNone) return -21;
  switch (info->method) {
    case 0: case 3: case 5: case 6: case 7: break;
    default: return -22;
  }
  DiagContext c;
  uint8_t selector[6];
  std::memcpy(selector, info->mac, 6);
  return SendAndVerify(c, ip, mask, nullptr, kAddressMaskMethod, selector, info->method, ip);
}

}  // namespace dravenix::diag

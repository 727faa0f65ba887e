#include "diag/send_settings.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "diag/diagnosis.h"
#include "discovery/device_protocol.h"
#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "snmp/community_settings.h"
#include "snmp/snmp_request.h"

namespace dravenix::diag {
namespace {

constexpr int kVerifyTries = 5;
constexpr uint32_t kVerifyPauseMs = 2000;
// The Set's answers are not examined, but the device is given this long to
// take it before the next interface's Set goes out.
constexpr uint32_t kAfterSetMs = 1000;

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
  discovery::SelectorSet set;
  switch (kind) {
    case kAddressAndMethod:
      set.withMask = set.withGateway = false;
      break;
    case kMaskOnly:
      set.withAddress = set.withGateway = set.withMethod = false;
      break;
    case kAddressMaskMethod:
      set.withGateway = false;
      break;
    case kAddressMaskGatewayMethod:
      break;
    default:
      return 0;  // no such kind: nothing is sent
  }
  discovery::DottedOctets(ip, set.ip);
  discovery::DottedOctets(mask, set.mask);
  discovery::DottedOctets(gateway, set.gateway);
  set.method = static_cast<uint8_t>(method);
  std::memcpy(set.mac, selector, 6);
  const std::vector<uint8_t> packet =
      discovery::EncodeSelectorSet(set, discovery::SelectorSet::kFamilyB, 0, snmp::WriteCommunity());

  const uint32_t local = platform::InetAddr(localIf);
  if (local == platform::kAddressNone) return 0;
  platform::DatagramSocket socket = platform::DatagramSocket::OpenUdp();
  if (!socket.IsOpen() || !socket.Bind(platform::Ipv4Endpoint{local, 0}) || !socket.SetBroadcast(true)) return 0;
  socket.SendTo(packet.data(), packet.size(), platform::Ipv4Endpoint{platform::InetAddr(destination), 161});
  platform::SleepMilliseconds(kAfterSetMs);
  return 0;
}

int SendRecommendedIPSettings(const char* ip, DiagContext* context) {
  if (ip == nullptr || context == nullptr) return -1;
  DiagContext& c = *context;
  if (!c.done) return -2;
  if (!ValidAddress(ip)) return -20;
  DiagTrace("SendRecommendedIPSettings enter. diag code %d : %s\n", c.diagCode, ip);
  switch (c.diagCode) {
    case DRAVENIX_DIAGCODE_NOT_FOUND: {
      // The device was not seen: it gets the mask and gateway of the host
      // subnet that holds the address; an address in none of them has none.
      NicAddress subnet;
      if (!HostSubnetOf(c.nics, ip, &subnet)) return -20;
      return SendAndVerify(c, ip, subnet.mask, subnet.gateway, kAddressMaskGatewayMethod, c.mac,
                           kMethodRecommended, ip);
    }
    case DRAVENIX_DIAGCODE_REACHABLE:
    case DRAVENIX_DIAGCODE_ADDRESS_IN_USE_METHOD7:
    case DRAVENIX_DIAGCODE_ADDRESS_IN_USE_OTHER_METHOD:
      return SendAndVerify(c, ip, nullptr, nullptr, kAddressAndMethod, c.device.mac, kMethodRecommended, ip);
    case DRAVENIX_DIAGCODE_NAME_MOVED_OFF_SUBNET_METHOD7:
    case DRAVENIX_DIAGCODE_NAME_MOVED_OFF_SUBNET_OTHER_METHOD:
    case DRAVENIX_DIAGCODE_NAME_DIFFERS_OFF_SUBNET_METHOD7:
    case DRAVENIX_DIAGCODE_NAME_DIFFERS_OFF_SUBNET_OTHER_METHOD:
    case DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES_OFF_SUBNET_METHOD7:
    case DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES_OFF_SUBNET_OTHER_METHOD:
    case DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS_OFF_SUBNET_METHOD7:
    case DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS_OFF_SUBNET_OTHER_METHOD:
    case DRAVENIX_DIAGCODE_ADDRESS_MOVED_OTHER_METHOD:
    case DRAVENIX_DIAGCODE_ADDRESS_MOVED_OFF_SUBNET_METHOD7:
    case DRAVENIX_DIAGCODE_ADDRESS_MOVED_OFF_SUBNET_OTHER_METHOD:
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
  if (c.diagCode != DRAVENIX_DIAGCODE_NAME_OFF_SUBNET_METHOD7 && c.diagCode != DRAVENIX_DIAGCODE_ADDRESS_OFF_SUBNET_METHOD7)
    return DRAVENIX_DIAG_NOT_CALLED_FOR;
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

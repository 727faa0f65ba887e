#include "diag/send_settings.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "diag/diagnosis.h"
#include "diag/verdict_table.h"
#include "dravenix.h"
#include "discovery/device_protocol.h"
#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "platform/address_rules.h"
#include "platform/host_lock.h"
#include "platform/ipv4_text.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "snmp/community_settings.h"
#include "snmp/snmp_request.h"

namespace dravenix::diag {
namespace {

constexpr int kVerifyTries = 5;
constexpr uint32_t kVerifyPauseMs = 2000;
// The Set's answers are not examined, but the device is given this long to
// take it, once after the Sets of every interface have gone out.
constexpr uint32_t kAfterSetMs = 1000;

// Every address text of a send is read this one way, for the Set and for the
// check after it alike.
bool ReadAddress(const char* text, uint32_t* value) {
  return platform::ReadIpv4(text, platform::Ipv4Reading::kLibrary, value);
}

bool ValidAddress(const char* text) {
  uint32_t value = 0;
  return ReadAddress(text, &value);
}

// The octets of a text the kind sends; false when it is absent or unreadable.
bool Octets(const char* text, uint8_t out[4]) {
  uint32_t value = 0;
  if (!ReadAddress(text, &value)) return false;
  platform::Ipv4Octets(value, out);
  return true;
}

// The address rules every send obeys, checked before anything goes out: a
// fault in the mask gives the mask's code, any other the address's. Texts
// not given (null) are not checked; the caller has read the others already.
int RuleResult(const char* ip, const char* mask, const char* gateway, uint32_t deviceIp = 0) {
  platform::DeviceSettings s;
  s.withAddress = ip != nullptr;
  if (s.withAddress && !ReadAddress(ip, &s.address)) return DRAVENIX_DIAG_BAD_ADDRESS;
  if (!s.withAddress) s.address = deviceIp;
  s.withMask = mask != nullptr && ReadAddress(mask, &s.mask);
  if (mask != nullptr && !s.withMask) return DRAVENIX_DIAG_BAD_MASK;
  s.withGateway = gateway != nullptr && ReadAddress(gateway, &s.gateway);
  if (gateway != nullptr && !s.withGateway) return DRAVENIX_DIAG_BAD_ADDRESS;
  const platform::AddressVerdict v = platform::CheckDeviceSettings(s);
  if (v.ok()) return 0;
  return v.field == platform::AddressField::kMask ? DRAVENIX_DIAG_BAD_MASK : DRAVENIX_DIAG_BAD_ADDRESS;
}

// The device's current mask, when the diagnosis read one, for the rules of
// an address sent without a mask.
const char* KnownMask(const char* mask) {
  uint32_t value = 0;
  return ReadAddress(mask, &value) ? mask : nullptr;
}

// Send on every interface, then ask the device at `verifyIp` until it
// answers. The check goes to the address the Set carried, written in its
// one form: the unicast exchange reads a text with inet_addr, which would
// take "10.1.0.026" for 10.1.0.22.
int SendAndVerify(const char* ip, const char* mask, const char* gateway, int kind,
                  const uint8_t selector[6], uint32_t method, const char* verifyIp) {
  uint32_t verify = 0;
  if (!ReadAddress(verifyIp, &verify)) return DRAVENIX_DIAG_BAD_ADDRESS;
  const std::string verifyText = platform::FormatIpv4(verify);
  discovery::WinsockScope sockets;
  std::vector<std::string> locals;
  discovery::EnumLocalAddresses(locals);
  if (locals.empty() || locals.size() > static_cast<size_t>(discovery::kMaxLocalAddresses))
    return DRAVENIX_DIAG_NO_INTERFACE;
  // One send at a time on this host, from the Sets to the check.
  platform::HostSendLock lock;
  BroadcastSettings(ip, mask, gateway, kind, selector, method, locals);
  // Verified means this host reaches the device there by unicast and the
  // device that answers carries the MAC the Set selected.
  DiagContext check;
  std::memcpy(check.device.mac, selector, 6);
  int result = DRAVENIX_DIAG_NO_UNICAST_ANSWER;
  for (int i = 0; i < kVerifyTries; ++i) {
    bool sameMac = false;
    result = UnicastCheck(check, verifyText.c_str(), &sameMac);
    if (result == 0 && !sameMac) result = DRAVENIX_DIAG_NO_UNICAST_ANSWER;  // another device answers there
    if (result != DRAVENIX_DIAG_NO_UNICAST_ANSWER) break;
    platform::SleepMilliseconds(kVerifyPauseMs);
  }
  return result;
}

// SendIpSettings' work: whether the datagram left the socket.
bool SendSetDatagram(const char* ip, const char* mask, const char* gateway, int kind, const uint8_t selector[6],
                     const char* destination, uint32_t method, const char* localIf) {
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
      return false;  // no such kind: nothing is sent
  }
  // A value the kind sends must be an address: nothing goes out otherwise.
  if ((set.withAddress && !Octets(ip, set.ip)) || (set.withMask && !Octets(mask, set.mask)) ||
      (set.withGateway && !Octets(gateway, set.gateway)))
    return false;
  set.method = static_cast<uint8_t>(method);
  std::memcpy(set.mac, selector, 6);
  const std::vector<uint8_t> packet =
      discovery::EncodeSelectorSet(set, discovery::SelectorSet::kFamilyB, discovery::kSettingsSetRequestId,
                                   snmp::WriteCommunity());

  uint32_t local = 0, to = 0;
  if (!ReadAddress(localIf, &local) || !ReadAddress(destination, &to)) return false;
  platform::DatagramSocket socket = platform::DatagramSocket::OpenUdp();
  if (!socket.IsOpen() || !socket.Bind(platform::Ipv4Endpoint{platform::Ipv4NetworkOrder(local), 0}) ||
      !socket.SetBroadcast(true))
    return false;
  return socket.SendTo(packet.data(), packet.size(), platform::Ipv4Endpoint{platform::Ipv4NetworkOrder(to), 161}) ==
         static_cast<int>(packet.size());
}

}  // namespace

int SendIpSettings(DiagContext* /*context*/, const char* ip, const char* mask, const char* gateway, int kind,
                   const uint8_t selector[6], const char* destination, uint32_t method, const char* localIf) {
  SendSetDatagram(ip, mask, gateway, kind, selector, destination, method, localIf);
  return 0;
}

size_t BroadcastSettings(const char* ip, const char* mask, const char* gateway, int kind, const uint8_t selector[6],
                         uint32_t method, const std::vector<std::string>& locals) {
  size_t sent = 0;
  for (const std::string& local : locals)
    sent += SendSetDatagram(ip, mask, gateway, kind, selector, "255.255.255.255", method, local.c_str()) ? 1 : 0;
  platform::SleepMilliseconds(kAfterSetMs);
  return sent;
}

int SendRecommendedIPSettings(const char* ip, DiagContext* context) {
  if (ip == nullptr || context == nullptr) return DRAVENIX_NULL_ARGUMENT;
  DiagContext& c = *context;
  if (!c.done) return DRAVENIX_DIAG_NOT_DONE;
  if (!ValidAddress(ip)) return DRAVENIX_DIAG_BAD_ADDRESS;
  DiagTrace("SendRecommendedIPSettings enter. diag code %d : %s\n", c.diagCode, ip);
  switch (VerdictFor(c.diagCode).address) {
    case AddressCall::kWithHostSubnet: {
      // The device was not seen: it gets the mask and gateway of the host
      // subnet that holds the address; an address in none of them has none.
      NicAddress subnet;
      if (!HostSubnetOf(c.nics, ip, &subnet)) return DRAVENIX_DIAG_BAD_ADDRESS;
      if (const int bad = RuleResult(ip, subnet.mask, subnet.gateway)) return bad;
      return SendAndVerify(ip, subnet.mask, subnet.gateway, kAddressMaskGatewayMethod, c.mac,
                           kMethodRecommended, ip);
    }
    case AddressCall::kAddressOnly:
      if (RuleResult(ip, KnownMask(c.device.mask), nullptr) != 0) return DRAVENIX_DIAG_BAD_ADDRESS;
      return SendAndVerify(ip, nullptr, nullptr, kAddressAndMethod, c.device.mac, kMethodRecommended, ip);
    case AddressCall::kWithHostMask:
      // The mask sent is that of the host address; it fits no address outside it.
      if (!InSubnet(c.device.localNic, ip)) return DRAVENIX_DIAG_BAD_ADDRESS;
      if (RuleResult(ip, c.device.localNic.mask, nullptr) != 0) return DRAVENIX_DIAG_BAD_ADDRESS;
      {
        // A device moved into the host's subnet must not keep a gateway of its
        // old one: it gets the host's gateway there, or none.
        const char* gateway = RuleResult(ip, c.device.localNic.mask, c.device.localNic.gateway) == 0
                                  ? c.device.localNic.gateway
                                  : "0.0.0.0";
        return SendAndVerify(ip, c.device.localNic.mask, gateway, kAddressMaskGatewayMethod, c.device.mac,
                             kMethodRecommended, ip);
      }
    case AddressCall::kNone:
      break;
  }
  return DRAVENIX_DIAG_NOT_CALLED_FOR;
}

int SendRecommendedSMSettings(const char* mask, DiagContext* context) {
  if (mask == nullptr || context == nullptr) return DRAVENIX_NULL_ARGUMENT;
  DiagContext& c = *context;
  if (!c.done) return DRAVENIX_DIAG_NOT_DONE;
  if (!ValidAddress(mask)) return DRAVENIX_DIAG_BAD_ADDRESS;
  DiagTrace("SendRecommendedSMSettings diag code %d : %s\n", c.diagCode, mask);
  if (!VerdictFor(c.diagCode).callsForMask) return DRAVENIX_DIAG_NOT_CALLED_FOR;
  // The mask must leave the device's own address a host of its subnet.
  uint32_t deviceIp = 0;
  if (!ReadAddress(c.device.ip, &deviceIp)) return DRAVENIX_DIAG_BAD_ADDRESS;
  if (RuleResult(nullptr, mask, nullptr, deviceIp) != 0) return DRAVENIX_DIAG_BAD_MASK;
  return SendAndVerify(nullptr, mask, nullptr, kMaskOnly, c.device.mac, kMethodRecommended, c.device.ip);
}

int SendExRecommendedIPSettings(const char* ip, const char* mask, const char* macText) {
  if (ip == nullptr || macText == nullptr) return DRAVENIX_NULL_ARGUMENT;
  if (!ValidAddress(ip) || (mask != nullptr && !ValidAddress(mask))) return DRAVENIX_DIAG_BAD_ADDRESS;
  if (const int bad = RuleResult(ip, mask, nullptr)) return bad;
  uint8_t mac[6];
  if (MacStrToBytes(mac, macText) != 0) return DRAVENIX_DIAG_BAD_MAC;
  DiagContext c;
  return SendAndVerify(ip, mask, nullptr, mask != nullptr ? kAddressMaskMethod : kAddressAndMethod, mac,
                       kMethodRecommended, ip);
}

int RestoreSettings(const DiagDeviceInfo* info) {
  if (info == nullptr) return DRAVENIX_NULL_ARGUMENT;
  char ip[17] = {}, mask[17] = {};  // the record's texts may fill their fields
  std::memcpy(ip, info->ip, sizeof info->ip);
  std::memcpy(mask, info->mask, sizeof info->mask);
  // Read as every send reads; all ones stays refused, as inet_addr refused it.
  uint32_t value = 0;
  if (!ReadAddress(ip, &value) || value == 0xFFFFFFFFu) return DRAVENIX_DIAG_BAD_ADDRESS;
  if (!ReadAddress(mask, &value) || value == 0xFFFFFFFFu) return DRAVENIX_DIAG_BAD_MASK;
  if (const int bad = RuleResult(ip, mask, nullptr)) return bad;
  switch (info->method) {
    case 0: case 3: case 5: case 6: case 7: break;
    default: return DRAVENIX_DIAG_BAD_METHOD;
  }
  DiagContext c;
  uint8_t selector[6];
  std::memcpy(selector, info->mac, 6);
  return SendAndVerify(ip, mask, nullptr, kAddressMaskMethod, selector, info->method, ip);
}

}  // namespace dravenix::diag

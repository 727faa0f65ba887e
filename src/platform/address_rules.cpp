/*
 * Checks the address, mask and gateway meant for a device against fixed rules and reports the
 * first fault found, together with the field it belongs to. Bit tests on host-order numbers sort
 * out single addresses by their top byte or nibble, and subnet positions by whether the host bits
 * are all zero or all one. CheckDeviceSettings runs these tests in the order address, mask,
 * subnet, gateway and stops at the first failure. The remaining functions turn a fault into text,
 * count a mask's prefix and compare it with the address's class.
 */
#include "platform/address_rules.h"

namespace dravenix::platform {
namespace {

AddressFault UsableAddress(uint32_t a) {
  if (a >> 24 == 0) return AddressFault::kThisNetwork;
  if (a >> 24 == 127) return AddressFault::kLoopback;
  if (a >> 28 == 0xE) return AddressFault::kMulticast;
  if (a == 0xFFFFFFFFu) return AddressFault::kLimitedBroadcast;
  if (a >> 28 == 0xF) return AddressFault::kReserved;
  return AddressFault::kNone;
}

AddressFault InSubnet(uint32_t a, uint32_t mask) {
  if (mask == 0) return AddressFault::kNone;
  if ((a & ~mask) == 0) return AddressFault::kNetworkAddress;
  if ((a & ~mask) == ~mask) return AddressFault::kBroadcastAddress;
  return AddressFault::kNone;
}

AddressFault UsableMask(uint32_t mask, bool zeroAllowed) {
  if (mask == 0) return zeroAllowed ? AddressFault::kNone : AddressFault::kMaskNoHosts;
  const int n = PrefixLength(mask);
  if (n < 32 && (mask << n) != 0) return AddressFault::kMaskNotContiguous;
  if (n > 30) return AddressFault::kMaskNoHosts;
  return AddressFault::kNone;
}

}  // namespace

int PrefixLength(uint32_t mask) {
  int n = 0;
  while (n < 32 && (mask & (0x80000000u >> n)) != 0) ++n;
  return n;
}

AddressVerdict CheckDeviceSettings(const DeviceSettings& s) {
  auto at = [](AddressFault f, AddressField field) { return AddressVerdict{f, field}; };
  AddressFault f = AddressFault::kNone;
  if (s.withAddress && (f = UsableAddress(s.address)) != AddressFault::kNone) return at(f, AddressField::kAddress);
  // A mask that is not sent counts as 0, which turns off the subnet tests below.
  const uint32_t mask = s.withMask ? s.mask : 0;
  if (s.withMask && (f = UsableMask(mask, s.zeroMaskAllowed)) != AddressFault::kNone)
    return at(f, AddressField::kMask);
  // The device's address against the mask: a mask that makes it the network
  // or broadcast address is the mask's fault when the address is not sent.
  if ((f = InSubnet(s.address, mask)) != AddressFault::kNone)
    return at(f, s.withAddress ? AddressField::kAddress : AddressField::kMask);
  if (s.withGateway && s.gateway != 0) {
    if ((f = UsableAddress(s.gateway)) != AddressFault::kNone) return at(f, AddressField::kGateway);
    if (s.gateway == s.address) return at(AddressFault::kGatewayIsAddress, AddressField::kGateway);
    if (mask != 0 && (s.gateway & mask) != (s.address & mask))
      return at(AddressFault::kGatewayOutsideSubnet, AddressField::kGateway);
    if ((f = InSubnet(s.gateway, mask)) != AddressFault::kNone) return at(f, AddressField::kGateway);
  }
  return {};
}

const char* AddressFaultText(AddressFault fault) {
  switch (fault) {
    case AddressFault::kNone: return "is usable";
    case AddressFault::kThisNetwork: return "lies in 0.0.0.0/8, which names this network only";
    case AddressFault::kLoopback: return "is a loopback address";
    case AddressFault::kMulticast: return "is a multicast address";
    case AddressFault::kLimitedBroadcast: return "is the broadcast address";
    case AddressFault::kReserved: return "is a reserved address (240.0.0.0/4)";
    case AddressFault::kNetworkAddress: return "is the network address of its subnet";
    case AddressFault::kBroadcastAddress: return "is the broadcast address of its subnet";
    case AddressFault::kMaskNotContiguous: return "is not a subnet mask (its ones must come first)";
    case AddressFault::kMaskNoHosts: return "leaves no usable subnet; use /1 to /30";
    case AddressFault::kGatewayIsAddress: return "is the device's own address";
    case AddressFault::kGatewayOutsideSubnet: return "lies outside the device's subnet";
  }
  // Reached only for a value outside the enum's cases.
  return "is not usable";
}

bool ClassMismatch(uint32_t address, uint32_t mask) {
  if (mask == 0) return false;
  const uint32_t first = address >> 24;
  const int natural = first < 128 ? 8 : first < 192 ? 16 : first < 224 ? 24 : 0;
  return PrefixLength(mask) < natural;
}

}  // namespace dravenix::platform

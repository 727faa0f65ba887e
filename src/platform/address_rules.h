// The rules an address, mask and gateway given to a device must pass before
// anything is sent: one set, read by the library's sends, the tool and the
// TCP/IP dialog alike. Addresses in host order (first part in the top byte).
#pragma once

#include <cstdint>

namespace dravenix::platform {

enum class AddressFault {
  kNone,
  kThisNetwork,       // 0.0.0.0/8: names "this network", no device's own
  kLoopback,          // 127.0.0.0/8
  kMulticast,         // 224.0.0.0/4
  kLimitedBroadcast,  // 255.255.255.255
  kReserved,          // 240.0.0.0/4 (class E)
  kNetworkAddress,    // the subnet's own network address
  kBroadcastAddress,  // the subnet's broadcast address
  kMaskNotContiguous,
  kMaskNoHosts,       // /31 and /32 (and /0 where a mask is required)
  kGatewayIsAddress,
  kGatewayOutsideSubnet,
};

// Which of the three settings a fault is about.
enum class AddressField { kNone, kAddress, kMask, kGateway };

// What is checked: the address always; mask and gateway only when given.
// A mask of 0.0.0.0 leaves the subnet to the device and passes when
// `zeroMaskAllowed`; the subnet rules then do not apply. A gateway of 0.0.0.0
// means none and always passes.
struct DeviceSettings {
  uint32_t address = 0;
  bool withMask = false;
  uint32_t mask = 0;
  bool withGateway = false;
  uint32_t gateway = 0;
  bool zeroMaskAllowed = true;
  bool withAddress = true;  // false: the mask (and gateway) alone, for a device at `address`
};

struct AddressVerdict {
  AddressFault fault = AddressFault::kNone;
  AddressField field = AddressField::kNone;
  bool ok() const { return fault == AddressFault::kNone; }
};

// The first fault in the order address, mask, address within the subnet, gateway.
AddressVerdict CheckDeviceSettings(const DeviceSettings& settings);

// What a fault means, as the end of a sentence that starts with the value
// ("10.0.0.255 " + "is the broadcast address of its subnet").
const char* AddressFaultText(AddressFault fault);

// A mask shorter than the address's class would have (a class B address
// under /8, say): devices of old may refuse it, so it is asked about, not refused.
bool ClassMismatch(uint32_t address, uint32_t mask);

// The number of leading ones of a mask.
int PrefixLength(uint32_t mask);

}  // namespace dravenix::platform

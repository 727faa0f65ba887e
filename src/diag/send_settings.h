// Writing new settings into a device, addressed by its MAC through a
// broadcast Set on every host interface, verified at the new address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diag/diag_context.h"

namespace dravenix::diag {

// The settings kinds: which of address, mask, gateway and method are sent.
enum SettingsKind : int {
  kAddressAndMethod = 0,
  kMaskOnly = 1,
  kAddressMaskMethod = 2,
  kAddressMaskGatewayMethod = 3,
};

// One broadcast Set from `localIf` to `destination`, the selector last; the
// answers are not examined. Returns 0.
int SendIpSettings(DiagContext* context, const char* ip, const char* mask, const char* gateway, int kind,
                   const uint8_t selector[6], const char* destination, uint32_t method, const char* localIf);

// The Set through each of `locals`, then one pause for the device to take
// it: the wait does not grow with the number of host addresses. Returns how
// many of the Sets left their socket.
size_t BroadcastSettings(const char* ip, const char* mask, const char* gateway, int kind, const uint8_t selector[6],
                         uint32_t method, const std::vector<std::string>& locals);

int SendRecommendedIPSettings(const char* ip, DiagContext* context);
int SendRecommendedSMSettings(const char* mask, DiagContext* context);
int SendExRecommendedIPSettings(const char* ip, const char* mask, const char* macText);
int RestoreSettings(const DiagDeviceInfo* info);

}  // namespace dravenix::diag

// Free addresses for a device: random probing in a host subnet.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "diag/diag_context.h"

namespace dravenix::diag {

// Two passes of 10 tries each for a free address in base/mask (host
// order): the first avoids the table of common 192.168 ranges. A mask of
// 26 bits or more, under 8 bits or not contiguous is no subnet to pick from
// (DRAVENIX_DIAG_SUBNET_TOO_SMALL, nothing pinged). A candidate
// someone answers an echo on, or that `accept` refuses, uses up a try.
// 0 with `out` (16 bytes) set, DRAVENIX_DIAG_SUBNET_TOO_SMALL, DRAVENIX_DIAG_NO_FREE_ADDRESS
// or DRAVENIX_DIAG_NO_ICMP.
int RandomAddressSearch(uint32_t base, uint32_t mask, const std::function<bool(const char*)>& accept,
                        bool traceConflicts, char* out);

// Whether a 192.168 address (host order) lies in one of the avoided ranges.
bool InAvoidedRange(uint32_t address);

// In the subnet of the host address the device was reached through.
int PickAddressForDevice(DiagContext& context, char* out);
// In the subnet of the next adapter, from the cursor on, that has a usable
// address (UsableSubnet); the cursor moves past it.
int PickAddressForNextNic(DiagContext& context, char* out);

int GetRecommendedIPSettings(char* out, DiagContext* context);
int GetExRecommendedIPSettings(char* outAddress, char* outMask);

}  // namespace dravenix::diag

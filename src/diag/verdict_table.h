// What each diagnosis code calls for: one table that the recommendation, the
// sends and the tool read, so the rule is written once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravenix::diag {

// The new address a verdict calls for, and what goes with it when it is sent.
enum class AddressCall {
  kNone,            // no new address: a recommendation is empty, a send refused
  kAddressOnly,     // address and method; the device keeps its mask
  kWithHostMask,    // address, the mask of the host address that reached the device, method
  kWithHostSubnet,  // the device was not seen: address, mask and gateway of the host subnet
                    // that holds the address; recommended from the host's adapters in turn
};

struct VerdictRule {
  int32_t code;         // DRAVENIX_DIAGCODE_*
  AddressCall address;  // GetRecommendedIPSettings, SendRecommendedIPSettings
  bool callsForMask;    // SendRecommendedSMSettings: the host's mask puts it right
  int32_t resultType;   // DRAVENIX_DIAGTYPE_*: what the `name` output holds
};

// The rule of `code`; a code the table does not hold calls for nothing and
// has no text (DRAVENIX_DIAGTYPE_NONE).
const VerdictRule& VerdictFor(int32_t code);

// Every code a diagnosis can give, in code order.
const VerdictRule* VerdictTable(size_t* count);

}  // namespace dravenix::diag

// What one known device can do, and host names to addresses.
#pragma once

#include <cstdint>

#include "snmp/snmp_request.h"

namespace dravenix::discovery {

constexpr int kAttributeNoAnswer = -200;
constexpr int kAttributeUnreadable = -100;

// Capability flag bits.
constexpr uint32_t kCapabilityOption0 = 1;  // option 0 value not 0
constexpr uint32_t kCapabilityOption2 = 2;  // option 2 value not 0
constexpr uint32_t kCapabilityNotBase = 4;  // product code not 4352

enum class AskResult { Value, NoAnswer, Unreadable };

// A read request with the library's header (read community, Get, id 200),
// aimed at `target` unless that is null (a broadcast, or targets set later).
void PrepareRead(snmp::SnmpRequest& request, const char* target);
// Asks one identifier of the request's target; the integer on Value.
AskResult AskInteger(snmp::SnmpRequest& request, const char* oid, int32_t* value);

// Asks the device (dotted address, or a name without a dot, which is
// resolved first and replaced in `host`) for its capability flags.
// 0, kAttributeNoAnswer, kAttributeUnreadable, or -101/-102.
int GetDeviceAttribute(char* host, uint32_t* flags);

// Writes the first IPv4 address of `name` over it as dotted text (the
// buffer holds 16 bytes); 0, or -1 when it does not resolve. `size` is not used.
int GetIPByName(char* name, int32_t size);

}  // namespace dravenix::discovery

// What one known device can do, and host names to addresses.
#pragma once

#include <cstdint>

#include "dravenix.h"
#include "snmp/snmp_request.h"

namespace dravenix::discovery {

enum class AskResult { Value, NoAnswer, Unreadable };

// A read request with the library's header (read community, Get, kReadRequestId),
// aimed at `target` unless that is null (a broadcast, or targets set later).
void PrepareRead(snmp::SnmpRequest& request, const char* target);
// Asks one identifier of the request's target; the integer on Value.
AskResult AskInteger(snmp::SnmpRequest& request, const char* oid, int32_t* value);

// Asks the device (dotted address, or a name without a dot, which is
// resolved first and replaced in `host`) for its capability flags.
// 0, DRAVENIX_ATTR_NO_ANSWER, DRAVENIX_ATTR_UNREADABLE or DRAVENIX_OPTION0/2_UNREADABLE;
// the flags are DRAVENIX_CAPABILITY_*.
int GetDeviceAttribute(char* host, uint32_t* flags);

// Writes the first IPv4 address of `name` over it as dotted text (the
// buffer holds 16 bytes); 0, or -1 when it does not resolve. `size` is not used.
int GetIPByName(char* name, int32_t size);

}  // namespace dravenix::discovery

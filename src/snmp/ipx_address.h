// IPX address texts: "NNNNNNNN:HHHHHHHHHHHH" (network number, node number).
#pragma once

#include "platform/sockets.h"

namespace dravenix::snmp {

// Reads an agent target: the first ":" is deleted, then ten bytes are read
// two characters at a time as hexadecimal. Socket 0x900F. 0, or kCodecFailed when
// the text has no ":" or a pair does not read.
int ParseIpxTarget(const char* text, platform::IpxEndpoint* out);

// Reads a broadcast destination: the first eight characters, two at a time,
// as the network number (null reads as empty); node FF..FF, socket 0x900F.
// 0, or kCodecFailed when a pair does not read.
int ParseIpxBroadcast(const char* text, platform::IpxEndpoint* out);

}  // namespace dravenix::snmp

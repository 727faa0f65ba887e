// Where SNMP datagrams go: the transports (their values are the sockets
// address-family numbers) and the agents' port and IPX socket.
#pragma once

#include <cstdint>

namespace dravenix::snmp {

constexpr int32_t SNMP_TRANSPORT_IP = 2;
constexpr int32_t SNMP_TRANSPORT_IPX = 6;

constexpr uint16_t kAgentPort = 161;
constexpr uint16_t kIpxAgentSocket = 0x900F;

}  // namespace dravenix::snmp

// The agent's view of one SNMPv1 message (RFC 1157, section 4): parsing of
// what a manager sends and encoding of the GetResponse, on the BER
// primitives of the library (snmp/ber.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scenario.h"

namespace dravenix::sim {

constexpr uint8_t kPduGet = 0xA0;
constexpr uint8_t kPduGetNext = 0xA1;
constexpr uint8_t kPduResponse = 0xA2;
constexpr uint8_t kPduSet = 0xA3;

// Largest datagram read or written.
constexpr size_t kMaxDatagram = 1500;
constexpr size_t kMaxVarbinds = 128;

struct AgentVarbind {
  Oid name;
  uint8_t valueTag = 0x05;
  std::string value;  // content octets, as received or to be sent

  static AgentVarbind Integer(Oid name, int32_t v);
  static AgentVarbind Octets(Oid name, uint8_t tag, std::string bytes);
  // Value of an INTEGER varbind; false for another tag or a bad length.
  bool ReadInteger(int32_t* v) const;
};

struct AgentMessage {
  int32_t version = 0;
  std::string community;
  uint8_t pduTag = 0;
  int32_t requestId = 0;
  int32_t errorStatus = 0;
  int32_t errorIndex = 0;
  std::vector<AgentVarbind> varbinds;

  // False for anything that is not one well-formed SNMP message with a
  // varbind list of at most kMaxVarbinds entries.
  static bool Parse(const uint8_t* data, size_t size, AgentMessage* out);
  // The message in BER; empty when it would exceed kMaxDatagram or a name
  // cannot be encoded.
  std::vector<uint8_t> Encode() const;
  // A GetResponse to this message: same version, community and request id.
  AgentMessage Response(int32_t status, int32_t index, std::vector<AgentVarbind> list) const;
};

}  // namespace dravenix::sim

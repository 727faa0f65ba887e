#pragma once

#include <cstddef>
#include <cstdint>

namespace dravenix::snmp {

class RequestMessage;
class Varbind;

// Encodes a manager's message as one SNMPv1 message (RFC 1157, section 4).
class BerEncoder {
 public:
  // 0 with the message size in outLength, or kCodecFailed when an object
  // identifier cannot be encoded or the message would not fit `capacity`.
  int Encode(RequestMessage& request, uint8_t* buffer, uint16_t& outLength,
             size_t capacity = 1536) const;
  // The content of one varbind's SEQUENCE (name, then value) from its
  // request half; false when it cannot be encoded or would not fit.
  static bool EncodeVarbindContent(const Varbind& varbind, uint8_t* buffer, size_t capacity,
                                   size_t* size);
};

}  // namespace dravenix::snmp

#pragma once

#include <cstddef>
#include <cstdint>

namespace dravenix::snmp {

class RequestMessage;

// Decodes an answer into the varbinds of the request that was sent, slot by slot.
class BerDecoder {
 public:
  // 0 when the datagram is a well-formed answer that fits the request's
  // varbinds, kCodecFailed otherwise; fields are written as they are read.
  int Decode(RequestMessage& request, const uint8_t* bytes, size_t size) const;
  // Reads the request id of a message without touching any request.
  static bool PeekRequestId(const uint8_t* bytes, size_t size, int32_t* requestId);
};

}  // namespace dravenix::snmp

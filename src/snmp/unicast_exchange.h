// The unicast exchange: one request to one agent, one answer back. It owns
// its send and receive buffers; the answer is decoded into the request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sockets.h"
#include "snmp/request_message.h"

namespace dravenix::snmp {

class UnicastExchange {
 public:
  static constexpr size_t kBufferSize = 1536;
  static constexpr size_t kReceiveCapacity = 1500;

  // Each of the two waits (writable, then the answer) lasts at most this long.
  explicit UnicastExchange(int64_t waitMicroseconds) : waitMicroseconds_(waitMicroseconds) {}
  UnicastExchange(const UnicastExchange&) = delete;
  UnicastExchange& operator=(const UnicastExchange&) = delete;

  // Sends `message` once to the agent at `target` (dotted IPv4, or IPX
  // "NNNNNNNN:HHHHHHHHHHHH") and decodes the answer into it: 0, or
  // DRAVENIX_SNMP_NO_ANSWER, _ENCODE_FAILED, _DECODE_FAILED, or kCodecFailed
  // for an IPX target text that does not read.
  int Run(RequestMessage& message, int32_t transport, const std::string& target);

 private:
  template <typename Endpoint>
  int Exchange(RequestMessage& message, platform::DatagramSocket& socket, const Endpoint& target,
               size_t size);

  int64_t waitMicroseconds_;
  uint8_t sendBuffer_[kBufferSize] = {};
  uint8_t receiveBuffer_[kBufferSize] = {};
};

}  // namespace dravenix::snmp

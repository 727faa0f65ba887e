// The unicast exchange: one request to one agent, one answer back.
#include <cstring>

#include "platform/clock.h"
#include "snmp/ber_decoder.h"
#include "snmp/ber_encoder.h"
#include "snmp/ipx_address.h"
#include "snmp/snmp_request.h"

namespace dravenix::snmp {
namespace {

using platform::DatagramSocket;
using platform::Ipv4Endpoint;
using platform::IpxEndpoint;
using platform::ReceiveStatus;
using platform::WaitResult;

bool SameAgent(const Ipv4Endpoint& from, const Ipv4Endpoint& target) {
  return from.address == target.address && from.port == kAgentPort;
}

bool SameAgent(const IpxEndpoint& from, const IpxEndpoint& target) {
  return std::memcmp(from.network, target.network, 4) == 0 &&
         std::memcmp(from.node, target.node, 6) == 0 && from.socket == kIpxAgentSocket;
}

template <typename Endpoint>
int Receive(DatagramSocket& socket, uint8_t* buffer, size_t capacity, Endpoint* from,
            int64_t deadline) {
  for (;;) {
    const int64_t left = deadline - platform::MonotonicMicroseconds();
    if (left <= 0 || socket.WaitReadable(left) != WaitResult::Ready) return -1;
    platform::ReceiveResult r = socket.ReceiveFrom(buffer, capacity, from);
    switch (r.status) {
      case ReceiveStatus::Ok:
        return static_cast<int>(r.bytes);
      case ReceiveStatus::TooLarge:    // cannot be the answer: it does not fit
      case ReceiveStatus::Refused:     // a port-unreachable for an earlier datagram
      case ReceiveStatus::WouldBlock:
        continue;
      case ReceiveStatus::Failed:
        return -1;
    }
  }
}

template <typename Endpoint>
int Send(DatagramSocket& socket, const uint8_t* bytes, size_t size, const Endpoint& to,
         int64_t wait) {
  if (socket.WaitWritable(wait) != WaitResult::Ready) return -1;
  return socket.SendTo(bytes, size, to);
}

}  // namespace

int SnmpRequest::SendWithTimeout(DatagramSocket& socket, const uint8_t* bytes, size_t size,
                                 const Ipv4Endpoint& address) {
  return Send(socket, bytes, size, address, WaitMicroseconds());
}

int SnmpRequest::SendWithTimeout(DatagramSocket& socket, const uint8_t* bytes, size_t size,
                                 const IpxEndpoint& address) {
  return Send(socket, bytes, size, address, WaitMicroseconds());
}

int SnmpRequest::ReceiveWithTimeout(DatagramSocket& socket, uint8_t* buffer, size_t capacity,
                                    Ipv4Endpoint* from, int64_t deadline) {
  return Receive(socket, buffer, capacity, from, deadline);
}

int SnmpRequest::ReceiveWithTimeout(DatagramSocket& socket, uint8_t* buffer, size_t capacity,
                                    IpxEndpoint* from, int64_t deadline) {
  return Receive(socket, buffer, capacity, from, deadline);
}

template <typename Endpoint>
int SnmpRequest::Exchange(DatagramSocket& socket, const Endpoint& target) {
  sendSize = encodedSize;
  if (SendWithTimeout(socket, sendBuffer, sendSize, target) < 0) return DRAVENIX_SNMP_NO_ANSWER;

  // Only a datagram from the agent's address and port carrying the request
  // id sent is the answer; anything else is dropped and the wait goes on.
  const int64_t deadline = platform::MonotonicMicroseconds() + WaitMicroseconds();
  for (;;) {
    Endpoint from{};
    const int n = ReceiveWithTimeout(socket, receiveBuffer, kReceiveCapacity, &from, deadline);
    if (n < 0) return DRAVENIX_SNMP_NO_ANSWER;
    int32_t id = 0;
    if (!SameAgent(from, target) || !BerDecoder::PeekRequestId(receiveBuffer, static_cast<size_t>(n), &id) ||
        id != requestId)
      continue;
    return BerDecoder().Decode(*this, receiveBuffer, static_cast<size_t>(n)) == 0
               ? DRAVENIX_SNMP_OK
               : DRAVENIX_SNMP_DECODE_FAILED;
  }
}

int SnmpRequest::UnicastExchange() {
  if (BerEncoder().Encode(*this, sendBuffer, encodedSize, kBufferSize) != 0)
    return DRAVENIX_SNMP_ENCODE_FAILED;

  if (transport == SNMP_TRANSPORT_IPX) {
    DatagramSocket socket = DatagramSocket::OpenIpx();
    if (!socket.IsOpen() || !socket.Bind(IpxEndpoint{})) return DRAVENIX_SNMP_NO_ANSWER;
    IpxEndpoint target;
    if (ParseIpxTarget(targetAddress.c_str(), &target) != 0) return DRAVENIX_CODEC_FAILED;
    return Exchange(socket, target);
  }

  DatagramSocket socket = DatagramSocket::OpenUdp();
  if (!socket.IsOpen()) return DRAVENIX_SNMP_NO_ANSWER;
  const Ipv4Endpoint target{platform::InetAddr(targetAddress.c_str()), kAgentPort};
  return Exchange(socket, target);
}

}  // namespace dravenix::snmp

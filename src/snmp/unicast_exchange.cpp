/*
 * Sends one encoded request to one agent over UDP or IPX and waits for its answer. Run encodes
 * into sendBuffer_, opens a socket for the transport and hands the target to Exchange. Exchange
 * waits until the socket is writable and sends. It then reads datagrams until a deadline and
 * decodes the first one that matches the agent and the request id into the message.
 */
#include "snmp/unicast_exchange.h"

#include <cstring>

#include "platform/clock.h"
#include "snmp/ber_decoder.h"
#include "snmp/ber_encoder.h"
#include "snmp/ipx_address.h"
#include "snmp/transport.h"

namespace dravenix::snmp {
namespace {

using platform::DatagramSocket;
using platform::Ipv4Endpoint;
using platform::IpxEndpoint;
using platform::ReceiveStatus;
using platform::WaitResult;

// The target's own port is not compared: only a reply coming from the agent port 161 is accepted.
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
    // The time left is recomputed on each pass, so skipped datagrams never stretch the wait past
    // the deadline; any wait result other than Ready ends with -1.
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
  // This wait takes the full waitMicroseconds_, and the receive deadline starts only after the
  // send, so one exchange can last about twice that long.
  if (socket.WaitWritable(wait) != WaitResult::Ready) return -1;
  return socket.SendTo(bytes, size, to);
}

}  // namespace

template <typename Endpoint>
int UnicastExchange::Exchange(RequestMessage& message, DatagramSocket& socket, const Endpoint& target,
                              size_t size) {
  if (Send(socket, sendBuffer_, size, target, waitMicroseconds_) < 0) return DRAVENIX_SNMP_NO_ANSWER;

  // Only a datagram from the agent's address and port carrying the request
  // id sent is the answer; anything else is dropped and the wait goes on.
  const int64_t deadline = platform::MonotonicMicroseconds() + waitMicroseconds_;
  for (;;) {
    Endpoint from{};
    const int n = Receive(socket, receiveBuffer_, kReceiveCapacity, &from, deadline);
    if (n < 0) return DRAVENIX_SNMP_NO_ANSWER;
    int32_t id = 0;
    // PeekRequestId reads only the id, so a datagram is fully decoded only after it matches; one
    // whose id cannot be read is skipped like a stranger's.
    if (!SameAgent(from, target) || !BerDecoder::PeekRequestId(receiveBuffer_, static_cast<size_t>(n), &id) ||
        id != message.requestId)
      continue;
    return BerDecoder().Decode(message, receiveBuffer_, static_cast<size_t>(n)) == 0
               ? DRAVENIX_SNMP_OK
               : DRAVENIX_SNMP_DECODE_FAILED;
  }
}

int UnicastExchange::Run(RequestMessage& message, int32_t transport, const std::string& targetAddress) {
  uint16_t size = 0;
  if (BerEncoder().Encode(message, sendBuffer_, size, kBufferSize) != 0) return DRAVENIX_SNMP_ENCODE_FAILED;

  if (transport == SNMP_TRANSPORT_IPX) {
    DatagramSocket socket = DatagramSocket::OpenIpx();
    // A failed bind is reported the same way as a failed open: as no answer.
    if (!socket.IsOpen() || !socket.Bind(IpxEndpoint{})) return DRAVENIX_SNMP_NO_ANSWER;
    IpxEndpoint target;
    // The target text is read only after the socket is ready; text that does not read returns
    // kCodecFailed, not a transport error.
    if (ParseIpxTarget(targetAddress.c_str(), &target) != 0) return kCodecFailed;
    return Exchange(message, socket, target, size);
  }

  DatagramSocket socket = DatagramSocket::OpenUdp();
  if (!socket.IsOpen()) return DRAVENIX_SNMP_NO_ANSWER;
  // InetAddr's result is used as it is, and the port is always the agent port.
  const Ipv4Endpoint target{platform::InetAddr(targetAddress.c_str()), kAgentPort};
  return Exchange(message, socket, target, size);
}

}  // namespace dravenix::snmp

// A fake SNMP agent on 127.0.0.1:161 for the exchange tests. Binding port
// 161 needs root; CTest runs these binaries in a network namespace of their own.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "hex.h"
#include "platform/sockets.h"
#include "snmp/ber_decoder.h"
#include "snmp/snmp_request.h"

namespace dravenix::test {

constexpr uint16_t kOtherPort = 1161;

struct Reply {
  uint16_t fromPort;
  Bytes datagram;
};

// Answers each request it receives with the datagrams its script gives for
// the request id, sent from port 161 or from kOtherPort on the same address.
class FakeAgent {
 public:
  using Script = std::function<std::vector<Reply>(int32_t requestId)>;

  explicit FakeAgent(Script script) : script_(std::move(script)) {
    const uint32_t loopback = platform::InetAddr("127.0.0.1");
    agent_ = platform::DatagramSocket::OpenUdp();
    other_ = platform::DatagramSocket::OpenUdp();
    bound_ = agent_.Bind(platform::Ipv4Endpoint{loopback, snmp::kAgentPort}) &&
             other_.Bind(platform::Ipv4Endpoint{loopback, kOtherPort});
    if (bound_) thread_ = std::thread([this] { Serve(); });
  }
  ~FakeAgent() { Stop(); }

  bool Bound() const { return bound_; }

  // Ends the agent; the request ids it received, in order.
  std::vector<int32_t> Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return requestIds_;
  }

 private:
  void Serve() {
    while (!stop_) {
      if (agent_.WaitReadable(20000) != platform::WaitResult::Ready) continue;
      uint8_t buffer[2048];
      platform::Ipv4Endpoint from{};
      const platform::ReceiveResult r = agent_.ReceiveFrom(buffer, sizeof buffer, &from);
      int32_t id = 0;
      if (r.status != platform::ReceiveStatus::Ok ||
          !snmp::BerDecoder::PeekRequestId(buffer, r.bytes, &id))
        continue;
      requestIds_.push_back(id);
      for (const Reply& reply : script_(id)) {
        platform::DatagramSocket& socket = reply.fromPort == snmp::kAgentPort ? agent_ : other_;
        socket.SendTo(reply.datagram.data(), reply.datagram.size(), from);
      }
    }
  }

  Script script_;
  platform::DatagramSocket agent_, other_;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::vector<int32_t> requestIds_;
  std::thread thread_;
};

}  // namespace dravenix::test

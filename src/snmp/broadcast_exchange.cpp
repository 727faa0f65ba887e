// The broadcast exchange: one request to every agent of a segment, every
// answer that arrives until the time limit.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "snmp/ber_decoder.h"
#include "snmp/ber_encoder.h"
#include "snmp/snmp_request.h"

namespace dravenix::snmp {
namespace {

using platform::DatagramSocket;
using platform::Ipv4Endpoint;
using platform::IpxEndpoint;
using platform::ReceiveStatus;

// A burst of thousands of answers arrives within milliseconds; a large
// buffer keeps them until the loop reads them. The system may grant less.
constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;

void AddressText(const Ipv4Endpoint& from, char (&out)[24]) {
  std::snprintf(out, sizeof out, "%s", platform::InetNtoa(from.address).c_str());
}

void AddressText(const IpxEndpoint& from, char (&out)[24]) {
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x", from.network[0],
                from.network[1], from.network[2], from.network[3], from.node[0], from.node[1],
                from.node[2], from.node[3], from.node[4], from.node[5]);
}

uint32_t LimitMs(int seconds) { return seconds > 0 ? static_cast<uint32_t>(seconds) * 1000u : 0u; }

}  // namespace

void SnmpRequest::PrepareBroadcast() {
  version = 0;
  errorIndex = 0;
  errorStatus = 0;
  responders.clear();
  varbindCount = static_cast<uint32_t>(varbinds.size());
}

int SnmpRequest::Broadcast(const char* destinationText, const char* localAddressText, int seconds) {
  PrepareBroadcast();
  if (transport == SNMP_TRANSPORT_IPX) return BroadcastIpx(destinationText, seconds);
  return BroadcastIpv4(destinationText, localAddressText, seconds, false);
}

int SnmpRequest::BroadcastKeepErrors(const char* destinationText, const char* localAddressText,
                                     int seconds) {
  PrepareBroadcast();
  return BroadcastIpv4(destinationText, localAddressText, seconds, true);
}

int SnmpRequest::BroadcastIpv4(const char* destinationText, const char* localAddressText,
                               int seconds, bool keepErrors) {
  // Text that is no address reads as all bits set, which Linux would bind
  // as a broadcast address; no interface has it, so it is refused here.
  const uint32_t local = platform::InetAddr(localAddressText);
  if (local == platform::kAddressNone) return 0;
  DatagramSocket socket = DatagramSocket::OpenUdp();
  if (!socket.IsOpen() || !socket.Bind(Ipv4Endpoint{local, 0}) ||
      !socket.SetNonBlocking(true) || !socket.SetBroadcast(true))
    return 0;
  socket.SetReceiveBuffer(kReceiveBufferBytes);

  const Ipv4Endpoint destination{platform::InetAddr(destinationText), kAgentPort};
  uint8_t buffer[kBufferSize];
  uint16_t size = 0;
  if (BerEncoder().Encode(*this, buffer, size, sizeof buffer) == 0)
    socket.SendTo(buffer, size, destination);
  CollectAnswers<Ipv4Endpoint>(socket, LimitMs(seconds), keepErrors);
  return 1;
}

int SnmpRequest::BroadcastIpx(const char* destinationText, int seconds) {
  DatagramSocket socket = DatagramSocket::OpenIpx();
  if (!socket.IsOpen() || !socket.Bind(IpxEndpoint{})) return 0;
  IpxEndpoint destination;
  const char* text = destinationText ? destinationText : "";
  const size_t textLength = std::strlen(text);
  for (size_t i = 0; i < 4; ++i) {
    char pair[3] = {};
    if (2 * i < textLength) std::memcpy(pair, text + 2 * i, std::min<size_t>(2, textLength - 2 * i));
    unsigned int v = 0;
    if (std::sscanf(pair, "%2x", &v) != 1) return 0;
    destination.network[i] = static_cast<uint8_t>(v);
  }
  std::fill(std::begin(destination.node), std::end(destination.node), 0xFF);
  destination.socket = kIpxAgentSocket;
  if (!socket.SetNonBlocking(true) || !socket.SetBroadcast(true)) return 0;

  uint8_t buffer[kBufferSize];
  uint16_t size = 0;
  if (BerEncoder().Encode(*this, buffer, size, sizeof buffer) == 0)
    socket.SendTo(buffer, size, destination);
  CollectAnswers<IpxEndpoint>(socket, LimitMs(seconds), false);
  return 1;
}

template <typename Endpoint>
void SnmpRequest::CollectAnswers(DatagramSocket& socket, uint32_t limitMs, bool keepErrors) {
  const uint32_t start = platform::TickCount();
  // Unsigned difference: a wrap of the tick counter does not end the wait early or late.
  auto elapsed = [start] { return platform::TickCount() - start; };
  const BerDecoder decoder;

  for (;;) {
    // One clock reading per turn: a second one may already be past the
    // limit, and the time left would wrap to weeks.
    const uint32_t spent = elapsed();
    if (spent >= limitMs) break;
    // Read first, wait only when nothing is queued: a burst is drained at one
    // system call per answer, and between answers the wait takes the time
    // that is left rather than polling.
    Endpoint from{};
    const platform::ReceiveResult r = socket.ReceiveFrom(receiveBuffer, kReceiveCapacity, &from);
    if (r.status == ReceiveStatus::WouldBlock) {
      socket.WaitReadable(static_cast<int64_t>(limitMs - spent) * 1000);
      continue;
    }
    if (r.status != ReceiveStatus::Ok) continue;
    if (decoder.Decode(*this, receiveBuffer, r.bytes) != 0) continue;
    if (responseRequestId != requestId) continue;  // not an answer to this request
    if (errorStatus != 0 && !keepErrors) continue;

    ResponderResult responder;
    AddressText(from, responder.address);
    responder.errorStatus = errorStatus;
    const size_t answered = std::min<size_t>(decodedCount, varbinds.size());
    responder.records.reserve(answered);
    for (size_t i = 0; i < answered; ++i) {
      const Varbind& vb = *varbinds[i];
      VarbindRecord record{};
      if (errorStatus != 0) {
        vb.ToRecord(record);
        record.value[0] = 0;
        record.length = 0;
      } else if (vb.requestType == kTagOctetString && vb.responseOctets &&
                 vb.responseOctets->length > OctetBuffer::kVarbindCapacity) {
        // Too long for a record: skipped; past the limit the answer ends here.
        if (elapsed() >= limitMs) break;
        continue;
      } else {
        vb.ToRecord(record);
      }
      responder.records.push_back(record);
    }
    responders.push_back(std::move(responder));
    if (answerCounter_ != nullptr) answerCounter_->fetch_add(1, std::memory_order_relaxed);
  }
}

int SnmpRequest::GetResponder(int index, ResponderItem* items, int maxItems) const {
  if (index < 0 || index >= ResponderCount()) return 1;
  const ResponderResult& responder = responders[static_cast<size_t>(index)];
  if (static_cast<long long>(responder.records.size()) > maxItems) return 2;
  if (items == nullptr) return 1;

  // An IPX text fills the item's field without its terminator.
  std::memset(items[0].address, 0, sizeof items[0].address);
  std::memcpy(items[0].address, responder.address,
              std::min(std::strlen(responder.address), sizeof items[0].address));
  items[0].errorStatus = responder.errorStatus;
  if (maxItems < 1) return 0;

  // A responder may hold fewer records than were asked; stop after its last.
  const size_t n = std::min(static_cast<size_t>(maxItems), responder.records.size());
  for (size_t i = 0; i < n; ++i) {
    const VarbindRecord& record = responder.records[i];
    ResponderItem& item = items[i];
    std::memcpy(item.oid, record.oid, sizeof item.oid);
    item.oid[sizeof item.oid - 1] = '\0';
    item.type = record.type;
    item.length = record.length;
    if (record.type == kTagOctetString || record.type == kTagObjectId || record.type == kTagIpAddress) {
      const uint32_t length = std::min<uint32_t>(record.length, sizeof item.value - 1);
      std::memcpy(item.value, record.value, length);
      item.value[length] = 0;
    } else {
      item.value[0] = 0;
    }
  }
  return 0;
}

}  // namespace dravenix::snmp

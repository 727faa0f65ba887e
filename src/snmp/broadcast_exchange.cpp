#include "snmp/broadcast_exchange.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "snmp/answer_bound.h"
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

// A burst of thousands of answers arrives within milliseconds; a large
// buffer keeps them until the loop reads them, also while this thread is not
// scheduled. Linux charges about 1,280 bytes per answer and doubles what is
// asked, so this holds a whole /16 answering at once (80 MiB). It is a limit,
// not an allocation; the system may grant less (rmem_max without
// CAP_NET_ADMIN).
constexpr int kReceiveBufferBytes = 64 * 1024 * 1024;

// A sender's key for the per-source bound.
uint64_t SourceKey(const Ipv4Endpoint& from) { return from.address; }
bool SharedSource(const Ipv4Endpoint& from) { return AnswerBound::IsSharedSource(from.address); }
bool SharedSource(const IpxEndpoint&) { return false; }
uint64_t SourceKey(const IpxEndpoint& from) {
  uint64_t key = 0;
  for (uint8_t b : from.network) key = key << 8 | b;
  for (uint8_t b : from.node) key = key << 8 | b;
  return key;
}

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

// The request id is the one set with the header: a broadcast does not raise it.
void BroadcastExchange::Begin(RequestMessage& message) {
  message.PrepareToSend();
  answers_.clear();
  dropped_ = 0;
}

int BroadcastExchange::RunIpv4(RequestMessage& message, const char* destinationText,
                               const char* localAddressText, int seconds, Errors errors) {
  Begin(message);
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
  if (BerEncoder().Encode(message, buffer, size, sizeof buffer) == 0)
    socket.SendTo(buffer, size, destination);
  Collect<Ipv4Endpoint>(message, socket, LimitMs(seconds), errors);
  return 1;
}

int BroadcastExchange::RunIpx(RequestMessage& message, const char* destinationText, int seconds) {
  Begin(message);
  DatagramSocket socket = DatagramSocket::OpenIpx();
  if (!socket.IsOpen() || !socket.Bind(IpxEndpoint{})) return 0;
  IpxEndpoint destination;
  if (ParseIpxBroadcast(destinationText, &destination) != 0) return 0;
  if (!socket.SetNonBlocking(true) || !socket.SetBroadcast(true)) return 0;

  uint8_t buffer[kBufferSize];
  uint16_t size = 0;
  if (BerEncoder().Encode(message, buffer, size, sizeof buffer) == 0)
    socket.SendTo(buffer, size, destination);
  Collect<IpxEndpoint>(message, socket, LimitMs(seconds), Errors::Drop);
  return 1;
}

template <typename Endpoint>
void BroadcastExchange::Collect(RequestMessage& message, DatagramSocket& socket, uint32_t limitMs,
                                Errors errors) {
  const bool keepErrors = errors == Errors::Keep;
  const std::vector<std::unique_ptr<Varbind>>& varbinds = message.varbinds;
  const uint32_t start = platform::TickCount();
  // Unsigned difference: a wrap of the tick counter does not end the wait early or late.
  auto elapsed = [start] { return platform::TickCount() - start; };
  const BerDecoder decoder;

  // Most answers repeat the names asked; those are kept once for all answers.
  auto asked = std::make_shared<ResponderResult::AskedNames>();
  asked->reserve(varbinds.size());
  for (const auto& vb : varbinds) asked->push_back(vb->requestName.ToDotted());
  std::vector<uint8_t> packed;
  VarbindRecord converted;
  AnswerBound bound;
  ResponderResult passing;  // the answer in hand when answers are not kept

  for (;;) {
    // One clock reading per turn: a second one may already be past the
    // limit, and the time left would wrap to weeks.
    const uint32_t spent = elapsed();
    if (spent >= limitMs) break;
    if (stop_ != nullptr && stop_->load()) break;
    // Read first, wait only when nothing is queued: a burst is drained at one
    // system call per answer, and between answers the wait takes the time
    // that is left rather than polling.
    Endpoint from{};
    const platform::ReceiveResult r = socket.ReceiveFrom(receiveBuffer_, kReceiveCapacity, &from);
    if (r.status == ReceiveStatus::WouldBlock) {
      // With a stop flag the wait is cut into slices, so a stop is seen soon.
      const uint32_t left = limitMs - spent;
      const uint32_t slice = stop_ != nullptr ? std::min(left, kStopCheckMs) : left;
      socket.WaitReadable(static_cast<int64_t>(slice) * 1000);
      continue;
    }
    if (r.status != ReceiveStatus::Ok) continue;
    if (decoder.Decode(message, receiveBuffer_, r.bytes) != 0) continue;
    if (message.responseRequestId != message.requestId) continue;  // not an answer to this request
    const int32_t errorStatus = message.errorStatus;
    if (errorStatus != 0 && !keepErrors) continue;
    const bool shared = SharedSource(from);
    const bool admitted =
        bound.Admit(SourceKey(from), shared, shared ? HashBytes(receiveBuffer_, r.bytes) : 0);
    dropped_ = bound.Dropped();
    if (!admitted) continue;

    if (keepAnswers_) answers_.emplace_back();
    ResponderResult& responder = keepAnswers_ ? answers_.back() : passing;
    AddressText(from, responder.address);
    responder.errorStatus = errorStatus;
    const size_t answered = std::min<size_t>(message.decodedCount, varbinds.size());
    packed.clear();
    size_t kept = 0;
    for (size_t i = 0; i < answered; ++i) {
      const Varbind& vb = *varbinds[i];
      if (errorStatus == 0 && vb.requestType == kTagOctetString && vb.AnsweredTooLong()) {
        // Too long for a record: skipped; past the limit the answer ends here.
        if (elapsed() >= limitMs) break;
        continue;
      }
      std::memset(converted.value, 0, sizeof converted.value);
      converted.length = 0;
      // An error answer keeps names and types with empty values.
      if (errorStatus == 0) {
        vb.ToRecordValue(converted);
        // An item's length is the value of every integer kind, Gauge and
        // TimeTicks included, which a record otherwise leaves as it was.
        if (IsIntegerKind(static_cast<uint32_t>(vb.responseType)))
          converted.length = static_cast<uint32_t>(vb.responseInteger);
      } else {
        converted.type = static_cast<uint32_t>(vb.responseType);
      }
      const bool cut = errorStatus == 0 && vb.AnsweredTooLong();
      if (vb.ResponseNameIsRequestName()) {
        ResponderResult::Pack(packed, i, converted, nullptr, cut);
      } else {
        const std::string name = vb.responseName.ToDotted();
        ResponderResult::Pack(packed, i, converted, &name, cut);
      }
      ++kept;
    }
    responder.Keep(packed, kept, asked);
    if (answerCounter_ != nullptr) answerCounter_->fetch_add(1, std::memory_order_relaxed);
    if (hook_) hook_(responder);
  }
}

int BroadcastExchange::GetResponder(int index, ResponderItem* items, int maxItems) const {
  if (index < 0 || static_cast<size_t>(index) >= answers_.size()) return 1;
  return answers_[static_cast<size_t>(index)].CopyTo(items, maxItems);
}

}  // namespace dravenix::snmp

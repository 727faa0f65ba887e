// The broadcast exchange: one request to every agent of a segment, every
// answer that arrives until the time limit.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

// A burst of thousands of answers arrives within milliseconds; a large
// buffer keeps them until the loop reads them, also while this thread is not
// scheduled. Linux charges about 1,280 bytes per answer and doubles what is
// asked, so this holds a whole /16 answering at once (80 MiB). It is a limit,
// not an allocation; the system may grant less (rmem_max without
// CAP_NET_ADMIN).
constexpr int kReceiveBufferBytes = 64 * 1024 * 1024;

// A sender's key for the per-source bound.
uint64_t SourceKey(const Ipv4Endpoint& from) { return from.address; }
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

// A packed record: type and length (4 bytes each), varbind index (its top
// bit: the value was cut), value byte count and name byte count (2 bytes
// each; kAskedName: the name asked), then the value bytes and the name
// bytes. Host byte order: it never leaves the process.
constexpr size_t kPackedHeader = 14;
constexpr uint16_t kAskedName = 0xFFFF;
constexpr uint16_t kCutBit = 0x8000;

template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

void SnmpRequest::PrepareBroadcast() {
  version = 0;
  errorIndex = 0;
  errorStatus = 0;
  responders.clear();
  droppedAnswers_ = 0;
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
  if (ParseIpxBroadcast(destinationText, &destination) != 0) return 0;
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

  // Most answers repeat the names asked; those are kept once for all answers.
  auto asked = std::make_shared<ResponderResult::AskedNames>();
  asked->reserve(varbinds.size());
  for (const auto& vb : varbinds) asked->push_back(vb->requestName.ToDotted());
  std::vector<uint8_t> packed;
  VarbindRecord converted;
  // Kept answers per sender; never more entries than kept answers.
  std::unordered_map<uint64_t, uint32_t> perSource;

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
    const platform::ReceiveResult r = socket.ReceiveFrom(receiveBuffer, kReceiveCapacity, &from);
    if (r.status == ReceiveStatus::WouldBlock) {
      // With a stop flag the wait is cut into slices, so a stop is seen soon.
      const uint32_t left = limitMs - spent;
      const uint32_t slice = stop_ != nullptr ? std::min(left, kStopCheckMs) : left;
      socket.WaitReadable(static_cast<int64_t>(slice) * 1000);
      continue;
    }
    if (r.status != ReceiveStatus::Ok) continue;
    if (decoder.Decode(*this, receiveBuffer, r.bytes) != 0) continue;
    if (responseRequestId != requestId) continue;  // not an answer to this request
    if (errorStatus != 0 && !keepErrors) continue;
    if (responders.size() >= kMaxAnswers) {
      ++droppedAnswers_;
      continue;
    }
    uint32_t& fromSource = perSource[SourceKey(from)];
    if (fromSource >= kMaxAnswersPerSource) {
      ++droppedAnswers_;
      continue;
    }
    ++fromSource;

    responders.emplace_back();
    ResponderResult& responder = responders.back();
    AddressText(from, responder.address);
    responder.errorStatus = errorStatus;
    const size_t answered = std::min<size_t>(decodedCount, varbinds.size());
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
  }
}

int SnmpRequest::GetResponder(int index, ResponderItem* items, int maxItems) const {
  if (index < 0 || index >= ResponderCount()) return 1;
  const ResponderResult& responder = responders[static_cast<size_t>(index)];
  if (static_cast<long long>(responder.RecordCount()) > maxItems) return 2;
  if (items == nullptr) return 1;

  // An IPX text fills the item's field without its terminator.
  std::memset(items[0].address, 0, sizeof items[0].address);
  std::memcpy(items[0].address, responder.address,
              std::min(std::strlen(responder.address), sizeof items[0].address));
  items[0].errorStatus = responder.errorStatus;
  if (maxItems < 1) return 0;

  // Each record goes into the item of the varbind it answers: a varbind
  // skipped as too long leaves its own item as it was and moves no later
  // value into it. A responder may hold fewer records than were asked.
  size_t offset = 0;
  ResponderResult::View record;
  while (responder.NextRecord(offset, record)) {
    if (record.varbind >= static_cast<size_t>(maxItems)) continue;
    ResponderItem& item = items[record.varbind];
    const size_t nameLength = std::min(record.nameLength, sizeof item.oid - 1);
    std::memcpy(item.oid, record.name, nameLength);
    std::memset(item.oid + nameLength, 0, sizeof item.oid - nameLength);
    item.type = record.type;
    item.length = record.length;
    if (record.type == kTagOctetString || record.type == kTagObjectId || record.type == kTagIpAddress) {
      const size_t length = std::min<size_t>(record.length, sizeof item.value - 1);
      const size_t held = std::min(length, record.valueBytes);
      std::memcpy(item.value, record.value, held);
      std::memset(item.value + held, 0, length + 1 - held);  // up to and with the terminator
    } else {
      item.value[0] = 0;
    }
  }
  return 0;
}

void ResponderResult::Pack(std::vector<uint8_t>& buffer, size_t varbindIndex, const VarbindRecord& record,
                           const std::string* ownName, bool cut) {
  // Up to the last non-zero byte; eight at a time over the zero tail.
  size_t valueBytes = sizeof record.value;
  for (uint64_t word = 0; valueBytes >= 8; valueBytes -= 8) {
    std::memcpy(&word, record.value + valueBytes - 8, 8);
    if (word != 0) break;
  }
  while (valueBytes > 0 && record.value[valueBytes - 1] == 0) --valueBytes;
  const size_t nameBytes = ownName ? std::min(ownName->size(), sizeof record.oid - 1) : 0;
  const size_t at = buffer.size();
  buffer.resize(at + kPackedHeader + valueBytes + nameBytes);
  uint8_t* p = buffer.data() + at;
  Store<uint32_t>(p, record.type);
  Store<uint32_t>(p + 4, record.length);
  Store<uint16_t>(p + 8, static_cast<uint16_t>((varbindIndex & ~size_t{kCutBit}) | (cut ? kCutBit : 0)));
  Store<uint16_t>(p + 10, static_cast<uint16_t>(valueBytes));
  Store<uint16_t>(p + 12, ownName ? static_cast<uint16_t>(nameBytes) : kAskedName);
  std::memcpy(p + kPackedHeader, record.value, valueBytes);
  if (nameBytes) std::memcpy(p + kPackedHeader + valueBytes, ownName->data(), nameBytes);
}

void ResponderResult::Keep(const std::vector<uint8_t>& buffer, size_t count,
                           std::shared_ptr<const AskedNames> askedNames) {
  packed_.assign(buffer.begin(), buffer.end());  // sized to fit
  recordCount_ = static_cast<uint32_t>(count);
  askedNames_ = std::move(askedNames);
}

bool ResponderResult::NextRecord(size_t& offset, View& view) const {
  if (offset + kPackedHeader > packed_.size()) return false;
  const uint8_t* p = packed_.data() + offset;
  view.type = Load<uint32_t>(p);
  view.length = Load<uint32_t>(p + 4);
  const uint16_t varbind = Load<uint16_t>(p + 8) & static_cast<uint16_t>(~kCutBit);
  view.cut = (Load<uint16_t>(p + 8) & kCutBit) != 0;
  view.varbind = varbind;
  view.valueBytes = Load<uint16_t>(p + 10);
  const uint16_t nameBytes = Load<uint16_t>(p + 12);
  view.value = p + kPackedHeader;
  offset += kPackedHeader + view.valueBytes;
  if (nameBytes != kAskedName) {
    view.name = reinterpret_cast<const char*>(packed_.data() + offset);
    view.nameLength = nameBytes;
    offset += nameBytes;
  } else {
    const std::string& name = (*askedNames_)[varbind];
    view.name = name.data();
    view.nameLength = name.size();
  }
  return true;
}

VarbindRecord ResponderResult::Record(size_t index) const {
  VarbindRecord record{};
  size_t offset = 0;
  View view;
  for (size_t i = 0; i <= index; ++i) {
    if (!NextRecord(offset, view)) return record;
  }
  const size_t nameLength = std::min(view.nameLength, sizeof record.oid - 1);
  std::memcpy(record.oid, view.name, nameLength);
  std::memcpy(record.value, view.value, view.valueBytes);
  record.length = view.length;
  record.type = view.type;
  return record;
}

}  // namespace dravenix::snmp

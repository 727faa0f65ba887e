#include "snmp/range_exchange.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/sockets.h"
#include "snmp/ber_decoder.h"
#include "snmp/ber_encoder.h"
#include "snmp/transport.h"

namespace dravenix::snmp {
namespace {

using platform::DatagramSocket;
using platform::Ipv4Endpoint;
using platform::ReceiveStatus;

// Answers arrive at the pace of the requests, not in one burst: a few MiB
// hold what a slow turn of this thread leaves unread at 20,000 a second.
constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;
// Requests sent in one turn at most, so the collector runs between them.
constexpr uint64_t kMaxBurst = 64;
constexpr int kSendTries = 3;

uint32_t HostToNet(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v)};
  uint32_t out = 0;
  std::memcpy(&out, b, 4);
  return out;
}

uint32_t NetToHost(uint32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

// Every address of the blocks by one index, and one bit per index for the
// addresses that answered: 8 KiB for a /16.
class Targets {
 public:
  explicit Targets(const std::vector<AddressBlock>& blocks) : blocks_(blocks) {
    for (const AddressBlock& b : blocks_) {
      starts_.push_back(total_);
      total_ += b.Size();
    }
    answered_.assign(static_cast<size_t>((total_ + 63) / 64), 0);
  }
  uint64_t Total() const { return total_; }
  uint32_t AddressAt(uint64_t index) const {
    size_t b = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin()) - 1;
    return blocks_[b].first + static_cast<uint32_t>(index - starts_[b]);
  }
  // The index of an address, or false when no block holds it.
  bool IndexOf(uint32_t address, uint64_t* index) const {
    for (size_t b = 0; b < blocks_.size(); ++b) {
      if (address >= blocks_[b].first && address <= blocks_[b].last) {
        *index = starts_[b] + (address - blocks_[b].first);
        return true;
      }
    }
    return false;
  }
  bool Answered(uint64_t i) const { return (answered_[static_cast<size_t>(i / 64)] >> (i % 64)) & 1u; }
  void MarkAnswered(uint64_t i) { answered_[static_cast<size_t>(i / 64)] |= uint64_t{1} << (i % 64); }

 private:
  std::vector<AddressBlock> blocks_;
  std::vector<uint64_t> starts_;
  std::vector<uint64_t> answered_;
  uint64_t total_ = 0;
};

}  // namespace

RangeStats RangeExchange::Run(RequestMessage& message, const RangeSettings& settings, const AnswerSink& sink) {
  RangeStats stats;
  message.PrepareToSend();
  Targets targets(settings.blocks);
  if (settings.counters.total != nullptr) *settings.counters.total = targets.Total();
  uint8_t datagram[kBufferSize];
  uint16_t size = 0;
  if (settings.rate == 0 || BerEncoder().Encode(message, datagram, size, sizeof datagram) != 0) return stats;
  DatagramSocket socket = DatagramSocket::OpenUdp();
  if (!socket.IsOpen() || !socket.Bind(Ipv4Endpoint{0, 0}) || !socket.SetNonBlocking(true)) return stats;
  socket.SetReceiveBuffer(kReceiveBufferBytes);
  stats.opened = true;

  const size_t asked = message.varbinds.size();
  std::vector<VarbindRecord> records(asked);
  const BerDecoder decoder;
  auto stopping = [&] { return settings.stop != nullptr && settings.stop->load(std::memory_order_relaxed); };

  // Reads whatever is queued; true when something was read.
  auto drain = [&]() {
    bool any = false;
    for (;;) {
      Ipv4Endpoint from{};
      const platform::ReceiveResult r = socket.ReceiveFrom(receiveBuffer_, kBufferSize, &from);
      if (r.status == ReceiveStatus::WouldBlock || r.status == ReceiveStatus::Failed) return any;
      any = true;
      if (r.status != ReceiveStatus::Ok) continue;
      const uint32_t source = NetToHost(from.address);
      uint64_t index = 0;
      if (decoder.Decode(message, receiveBuffer_, r.bytes) != 0 || message.responseRequestId != message.requestId ||
          !targets.IndexOf(source, &index)) {
        ++stats.strays;
        continue;
      }
      if (message.errorStatus != 0) {
        ++stats.errors;
        continue;
      }
      if (targets.Answered(index)) {
        ++stats.repeated;
        continue;
      }
      targets.MarkAnswered(index);
      ++stats.answered;
      if (settings.counters.answered != nullptr) settings.counters.answered->fetch_add(1, std::memory_order_relaxed);
      const size_t answered = std::min<size_t>(message.decodedCount, asked);
      for (size_t i = 0; i < asked; ++i) {
        VarbindRecord& record = records[i];
        std::memset(&record, 0, sizeof record);
        if (i >= answered) continue;
        const Varbind& vb = *message.varbinds[i];
        if (vb.AnsweredTooLong()) continue;
        vb.ToRecordValue(record);
        if (IsIntegerKind(static_cast<uint32_t>(vb.responseType)))
          record.length = static_cast<uint32_t>(vb.responseInteger);
      }
      sink(source, records.data(), asked);
    }
  };

  // Collects until `untilUs` (monotonic microseconds), or a stop.
  auto collect = [&](int64_t untilUs) {
    for (;;) {
      if (stopping()) return;
      const int64_t now = platform::MonotonicMicroseconds();
      if (now >= untilUs) return;
      if (!drain()) socket.WaitReadable(std::min<int64_t>(untilUs - now, 100000));
    }
  };

  const int64_t waitUs = static_cast<int64_t>(std::max(settings.waitSeconds, 0)) * 1000000;
  for (int round = 0; round <= settings.retries && !stopping(); ++round) {
    const int64_t start = platform::MonotonicMicroseconds();
    uint64_t sentThisRound = 0;
    uint64_t next = 0;  // the next index to consider
    while (next < targets.Total()) {
      if (stopping()) break;
      const int64_t elapsed = platform::MonotonicMicroseconds() - start;
      // Requests due by now, at most one burst ahead of the pace.
      const uint64_t due = static_cast<uint64_t>(elapsed) * settings.rate / 1000000 + 1;
      uint64_t burst = due > sentThisRound ? std::min(due - sentThisRound, kMaxBurst) : 0;
      while (burst > 0 && next < targets.Total()) {
        const uint64_t index = next++;
        if (round > 0 && targets.Answered(index)) continue;
        const Ipv4Endpoint to{HostToNet(targets.AddressAt(index)), kAgentPort};
        int tries = 0;
        while (socket.SendTo(datagram, size, to) < 0 && ++tries < kSendTries)
          socket.WaitWritable(1000);  // the send queue is full, or the system refuses this one
        if (tries < kSendTries) ++stats.sent;
        else ++stats.unsent;
        ++sentThisRound;
        --burst;
        if (settings.counters.asked != nullptr) settings.counters.asked->fetch_add(1, std::memory_order_relaxed);
      }
      if (drain()) continue;
      // Nothing to read: sleep until the next request is due, or an answer comes.
      const int64_t nextDueUs = static_cast<int64_t>(sentThisRound * 1000000 / settings.rate);
      const int64_t left = nextDueUs - (platform::MonotonicMicroseconds() - start);
      // At least half a burst's time: at high rates a wait per request would
      // cost a system call each; the pace is kept over the burst instead.
      const int64_t least = std::min<int64_t>(1000, static_cast<int64_t>(kMaxBurst / 2 * 1000000 / settings.rate));
      if (left > 0) socket.WaitReadable(std::max(left, least));
    }
    collect(platform::MonotonicMicroseconds() + waitUs);
  }
  stats.stopped = stopping();
  return stats;
}

}  // namespace dravenix::snmp

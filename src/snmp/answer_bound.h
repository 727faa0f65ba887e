// Which answers of one broadcast are kept: at most kMaxAnswers in all, and a
// share per sender, so that a flooding sender can neither grow memory
// without bound nor crowd out the devices that answer after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

namespace dravenix::snmp {

class AnswerBound {
 public:
  // Every device of the largest segment a search is built for, 65,536,
  // answering once.
  static constexpr size_t kMaxAnswers = 65536;
  // An ordinary address is one device: a few retransmitted answers, never more.
  static constexpr uint32_t kMaxAnswersPerSource = 16;
  // Addresses many devices answer from at once: the factory address every
  // device fresh out of the box has, and link-local addresses (self-assigned,
  // so they collide). Devices behind one of them are told apart by their
  // answers, not their address: a sender is kept kMaxAnswersPerSource of any
  // one answer (a device's retransmits, or a flood repeating itself), and
  // 4,096 answers in all. A flooder that varies its answers from a shared
  // address costs at most 4,096 answers (a few MB) and leaves 61,440 slots
  // for every other address; unboxing is hundreds of devices, not thousands.
  static constexpr uint32_t kMaxAnswersPerSharedSource = 4096;

  // Whether a source address (IPv4, network order as it came off the
  // socket) is shared by many devices.
  static bool IsSharedSource(uint32_t networkOrder);

  // True when the answer is to be kept (and counts it), false when dropped
  // (and counts that). `source` identifies the sender; `content` is a hash
  // of the answer's bytes, used only for shared sources.
  bool Admit(uint64_t source, bool shared, uint64_t content);

  size_t Kept() const { return kept_; }
  uint64_t Dropped() const { return dropped_; }

 private:
  struct PairHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& p) const {
      return std::hash<uint64_t>()(p.first * 0x9E3779B97F4A7C15ull ^ p.second);
    }
  };
  size_t kept_ = 0;
  uint64_t dropped_ = 0;
  // Never more entries than kept answers.
  std::unordered_map<uint64_t, uint32_t> perSource_;
  std::unordered_map<std::pair<uint64_t, uint64_t>, uint32_t, PairHash> perAnswer_;
};

// FNV-1a of a datagram's bytes.
uint64_t HashBytes(const uint8_t* bytes, size_t size);

}  // namespace dravenix::snmp

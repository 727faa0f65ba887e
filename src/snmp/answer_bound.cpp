#include "snmp/answer_bound.h"

#include <cstring>

namespace dravenix::snmp {

bool AnswerBound::IsSharedSource(uint32_t networkOrder) {
  // Network order is the order of the bytes in memory, first octet first.
  uint8_t b[4];
  std::memcpy(b, &networkOrder, 4);
  const uint32_t address = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  constexpr uint32_t kFactory = 0xC00000C0u;  // 192.0.0.192
  return address == kFactory || (address >> 16) == 0xA9FEu;  // 169.254/16
}

bool AnswerBound::Admit(uint64_t source, bool shared, uint64_t content) {
  if (kept_ >= kMaxAnswers) {
    ++dropped_;
    return false;
  }
  // Looked up before any entry is made: a dropped answer adds none.
  auto from = perSource_.find(source);
  const uint32_t sourceLimit = shared ? kMaxAnswersPerSharedSource : kMaxAnswersPerSource;
  if (from != perSource_.end() && from->second >= sourceLimit) {
    ++dropped_;
    return false;
  }
  if (shared) {
    uint32_t& same = perAnswer_[{source, content}];
    if (same >= kMaxAnswersPerSource) {
      ++dropped_;
      return false;
    }
    ++same;
  }
  ++perSource_[source];
  ++kept_;
  return true;
}

uint64_t HashBytes(const uint8_t* bytes, size_t size) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

}  // namespace dravenix::snmp

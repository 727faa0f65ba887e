/*
 * Encodes and decodes BER object identifiers, lengths and integers for SNMP. The reader unpacks
 * base-128 sub-identifiers and splits the first one into two arcs. The writer sizes each element
 * before writing it, so headers carry exact lengths, and it clears Ok when a write does not fit.
 */
#include "snmp/ber.h"

#include <cstring>

namespace dravenix::snmp {
namespace {

// Each byte carries seven bits, so the limits are 2^7, 2^14, 2^21 and 2^28.
size_t Base128Size(uint32_t v) {
  if (v < 0x80u) return 1;
  if (v < 0x4000u) return 2;
  if (v < 0x200000u) return 3;
  if (v < 0x10000000u) return 4;
  return 5;
}

// Enough for 128 sub-identifiers of any size; the length field takes up to
// two bytes.
constexpr size_t kMaxOidContent = 128 * 5;

}  // namespace

bool BerReader::ReadOid(SnmpOid* target) {
  // The storage must hold at least capacity sub-identifiers; empty content yields an identifier
  // with count 0.
  if (target == nullptr || target->subIds.size() < target->capacity) return false;
  if (AtEnd()) {
    target->count = 0;
    return true;
  }
  if (target->capacity < 2) return false;
  uint32_t* const ids = target->subIds.data();
  uint16_t slot = 0;
  uint32_t acc = 0;
  while (p_ < end_) {
    const uint8_t b = *p_++;
    // Seven more bits must not push the value past 32 bits, so the value so far must be below
    // 2^25.
    if (acc > (0xFFFFFFFFu >> 7)) return false;  // sub-identifiers are 32-bit
    acc = (acc << 7) | (b & 0x7Fu);
    if (b & 0x80) continue;
    if (slot == 0) {
      // The first sub-identifier holds two arcs: 40 * first + second (X.690 8.19.4).
      const uint32_t first = acc < 40 ? 0 : acc < 80 ? 1 : 2;
      ids[0] = first;
      ids[1] = acc - 40 * first;
      slot = 2;
    } else {
      if (slot >= target->capacity) return false;
      ids[slot++] = acc;
    }
    acc = 0;
  }
  if (slot == 0) return false;  // not even the first sub-identifier is complete
  target->count = slot;
  return true;
}

void BerWriter::PutBytes(const uint8_t* bytes, size_t n) {
  // Compared as remaining room: pos_ never passes cap_, so pos_ + n cannot overflow.
  if (n > cap_ - pos_) {
    ok_ = false;
    return;
  }
  if (n) std::memcpy(buf_ + pos_, bytes, n);
  pos_ += n;
}

size_t BerWriter::LengthFieldSize(uint16_t length) {
  if (length < 0x80) return 1;
  if (length < 0x100) return 2;
  return 3;
}

void BerWriter::PutLength(uint16_t length) {
  if (length < 0x80) {
    PutByte(static_cast<uint8_t>(length));
  } else if (length < 0x100) {
    PutByte(0x81);
    PutByte(static_cast<uint8_t>(length));
  } else {
    PutByte(0x82);
    PutByte(static_cast<uint8_t>(length >> 8));
    PutByte(static_cast<uint8_t>(length));
  }
}

size_t BerWriter::IntegerContentSize(int32_t v) {
  // The fewest two's-complement bytes: 127 takes one, while 128 takes two (00 80), because its top
  // bit alone would read as negative.
  if (v >= -128 && v <= 127) return 1;
  if (v >= -32768 && v <= 32767) return 2;
  if (v >= -8388608 && v <= 8388607) return 3;
  return 4;
}

void BerWriter::PutInteger(uint8_t tag, int32_t value) {
  size_t n = IntegerContentSize(value);
  PutByte(tag);
  PutByte(static_cast<uint8_t>(n));
  uint32_t u = static_cast<uint32_t>(value);
  for (size_t i = n; i-- > 0;) PutByte(static_cast<uint8_t>(u >> (8 * i)));
}

void BerWriter::PutOctets(uint8_t tag, const uint8_t* bytes, uint16_t n) {
  PutHeader(tag, n);
  PutBytes(bytes, n);
}

size_t BerWriter::OidContentSize(const SnmpOid& oid) {
  if (oid.count < 2) return 0;
  const uint32_t first = oid.subIds[0], second = oid.subIds[1];
  if (first > 2 || (first < 2 && second >= 40) || second > 0xFFFFFFFFu - 80) return 0;
  size_t n = Base128Size(first * 40 + second);
  for (uint16_t i = 2; i < oid.count; ++i) n += Base128Size(oid.subIds[i]);
  return n > kMaxOidContent ? 0 : n;
}

size_t BerWriter::OidSize(const SnmpOid& oid) {
  size_t content = OidContentSize(oid);
  if (content == 0) return 0;
  return 1 + LengthFieldSize(static_cast<uint16_t>(content)) + content;
}

bool BerWriter::PutOid(const SnmpOid& oid) {
  size_t content = OidContentSize(oid);
  if (content == 0) return false;
  PutHeader(0x06, static_cast<uint16_t>(content));
  // The first two arcs share the first sub-identifier (X.690 8.19.4).
  for (uint16_t i = 1; i < oid.count; ++i) {
    const uint32_t v = i == 1 ? oid.subIds[0] * 40 + oid.subIds[1] : oid.subIds[i];
    // Base-128 with the high group first and the continuation bit on every byte but the last, so
    // 200 becomes 81 48.
    for (size_t k = Base128Size(v); k-- > 0;) {
      uint8_t b = static_cast<uint8_t>((v >> (7 * k)) & 0x7F);
      PutByte(k ? static_cast<uint8_t>(b | 0x80) : b);
    }
  }
  return true;
}

}  // namespace dravenix::snmp

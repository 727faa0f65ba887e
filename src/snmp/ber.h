// BER primitives (X.690) for the SNMPv1 message shape: tags, definite
// lengths, integers, octets and object identifiers. Readers are bounded: a
// constructed element hands back a reader limited to its own content.
#pragma once

#include <cstddef>
#include <cstdint>

#include "snmp/snmp_oid.h"

namespace dravenix::snmp {

class BerReader {
 public:
  BerReader() = default;
  BerReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  size_t Left() const { return static_cast<size_t>(end_ - p_); }
  const uint8_t* Data() const { return p_; }
  bool AtEnd() const { return p_ >= end_; }

  // One tag byte; high-tag-number tags (low five bits all set, X.690 8.1.2.4) fail.
  bool ReadTag(uint8_t* tag) {
    if (AtEnd() || (*p_ & 0x1F) == 0x1F) return false;
    *tag = *p_++;
    return true;
  }

  // Definite length in the short form or 0x81/0x82 long forms (X.690 8.1.3);
  // fails on 0x80 (indefinite), 0x83 and above, and a length past the end.
  bool ReadLength(uint16_t* length) {
    if (AtEnd()) return false;
    const uint8_t first = *p_++;
    size_t len = first;
    if (first >= 0x80) {
      const size_t n = first & 0x7F;
      if ((n != 1 && n != 2) || Left() < n) return false;
      len = 0;
      for (size_t i = 0; i < n; ++i) len = (len << 8) | *p_++;
    }
    if (len > Left()) return false;
    *length = static_cast<uint16_t>(len);
    return true;
  }

  // Tag, length and a reader over the element's content; this reader moves past it.
  bool ReadElement(uint8_t* tag, BerReader* content) {
    uint16_t len = 0;
    if (!ReadTag(tag) || !ReadLength(&len)) return false;
    *content = BerReader(p_, len);
    p_ += len;
    return true;
  }

  bool ReadExpected(uint8_t tag, BerReader* content) {
    uint8_t t = 0;
    return ReadElement(&t, content) && t == tag;
  }

  // Content readers.
  bool ReadUnsigned(uint32_t* value) {  // 1 to 4 bytes, zero-extended
    const size_t n = Left();
    if (n == 0 || n > 4) return false;
    uint32_t v = 0;
    while (p_ < end_) v = (v << 8) | *p_++;
    *value = v;
    return true;
  }

  // Value integers (X.690 8.3): two's complement, sign-extended. Leading
  // bytes that only repeat the sign are skipped, since some agents pad
  // (-2^31 as FF 80 00 00 00); what is left must fit 32 bits: 1 to 4 bytes,
  // or for Counter, Gauge and TimeTicks (RFC 1155: unsigned 32-bit) 5 bytes
  // with a leading 00, the form 2^31 and above arrive in.
  bool ReadSigned(int32_t* value) { return ReadInteger32(false, value); }
  bool ReadUnsigned32(int32_t* value) { return ReadInteger32(true, value); }

  // Object identifier content (X.690 8.19) with any first arcs; at most
  // `target.capacity` sub-identifiers of 32 bits, counting the first two.
  bool ReadOid(SnmpOid* target);

 private:
  bool ReadInteger32(bool unsignedKind, int32_t* value) {
    size_t n = Left();
    if (n == 0) return false;
    while (n > 1 && ((p_[0] == 0x00 && !(p_[1] & 0x80)) || (p_[0] == 0xFF && (p_[1] & 0x80)))) {
      ++p_;
      --n;
    }
    if (n == 5 && unsignedKind && p_[0] == 0x00) {
      ++p_;
    } else if (n > 4) {
      return false;
    }
    uint32_t v = (*p_ & 0x80) ? 0xFFFFFFFFu : 0u;
    while (p_ < end_) v = (v << 8) | *p_++;
    *value = static_cast<int32_t>(v);
    return true;
  }

  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
};

// Writes into a caller's buffer; every write is checked against its size.
class BerWriter {
 public:
  BerWriter(uint8_t* buffer, size_t capacity) : buf_(buffer), cap_(capacity) {}

  size_t Size() const { return pos_; }
  bool Ok() const { return ok_; }

  void PutByte(uint8_t b) {
    if (pos_ < cap_) {
      buf_[pos_++] = b;
    } else {
      ok_ = false;
    }
  }
  void PutBytes(const uint8_t* bytes, size_t n);
  void PutLength(uint16_t length);
  void PutHeader(uint8_t tag, uint16_t length) { PutByte(tag); PutLength(length); }
  void PutInteger(uint8_t tag, int32_t value);
  void PutOctets(uint8_t tag, const uint8_t* bytes, uint16_t n);
  void PutNull() { PutByte(0x05); PutByte(0x00); }
  // False for an identifier that cannot be encoded (see OidContentSize).
  bool PutOid(const SnmpOid& oid);

  static size_t LengthFieldSize(uint16_t length);
  static size_t IntegerContentSize(int32_t value);
  static size_t IntegerSize(int32_t value) { return 2 + IntegerContentSize(value); }
  // Content size of an encodable identifier; 0 when it cannot be encoded:
  // fewer than two sub-identifiers, a first arc above 2, or a second arc of
  // 40 or more under first arc 0 or 1 (X.690 8.19.4 has no encoding for them).
  static size_t OidContentSize(const SnmpOid& oid);
  static size_t OidSize(const SnmpOid& oid);

 private:
  uint8_t* buf_;
  size_t cap_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace dravenix::snmp

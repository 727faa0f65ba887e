/*
 * Builds SnmpOid values from dotted text or as zeroed buffers of a given capacity, renders them
 * back as dotted text, and creates OctetBuffer values for sending or receiving. Each SnmpOid made
 * here keeps one zero element after its last sub-identifier.
 */
#include "snmp/snmp_oid.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace dravenix::snmp {
namespace {

// atoi-like: leading white space, optional sign, leading digits; wraps at 32 bits.
uint32_t ParsePiece(const char* p, const char* end) {
  while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  uint32_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
  // A negative piece wraps, so "-1" gives 4294967295. Digits stop at the first non-digit, so
  // "12abc" gives 12.
  return negative ? 0u - v : v;
}

}  // namespace

SnmpOid SnmpOid::WithCapacity(uint16_t cap) {
  SnmpOid oid;
  oid.capacity = cap;
  oid.subIds.assign(static_cast<size_t>(cap) + 1, 0);
  return oid;
}

SnmpOid SnmpOid::FromDotted(const char* text) {
  SnmpOid oid;
  const char* p = text;
  for (;;) {
    // Every dot ends a piece, so "1..3" gives 1, 0, 3 and a trailing dot adds a final 0.
    const char* dot = std::strchr(p, '.');
    const char* end = dot ? dot : p + std::strlen(p);
    oid.subIds.push_back(ParsePiece(p, end));
    if (!dot) break;
    p = dot + 1;
  }
  // count is capped at 0xFFFF even when more pieces were stored.
  oid.count = oid.capacity = static_cast<uint16_t>(std::min<size_t>(oid.subIds.size(), 0xFFFF));
  oid.subIds.push_back(0);
  return oid;
}

std::string SnmpOid::ToDotted() const {
  std::string out;
  for (uint16_t i = 0; i < count; ++i) {
    if (i) out += '.';
    out += std::to_string(subIds[i]);  // sub-identifiers are unsigned (X.690 8.19.2)
  }
  return out;
}

OctetBuffer OctetBuffer::ForReceive() {
  OctetBuffer b;
  b.data.assign(kReceiveHold, 0);
  return b;
}

OctetBuffer OctetBuffer::Copy(const void* bytes, uint16_t len) {
  OctetBuffer b;
  b.length = len;
  // One zero byte follows the copied bytes.
  b.data.assign(static_cast<size_t>(len) + 1, 0);
  if (len) std::memcpy(b.data.data(), bytes, len);
  return b;
}

uint16_t OctetBuffer::StoredLength() const {
  // The stored length is the least of length, the data size and capacity; empty data gives 0.
  size_t held = data.empty() ? 0 : std::min<size_t>(data.size(), capacity);
  return static_cast<uint16_t>(std::min<size_t>(length, held));
}

}  // namespace dravenix::snmp

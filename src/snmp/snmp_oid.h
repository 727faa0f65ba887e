// Object identifiers and counted byte strings of the message model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravenix::snmp {

struct SnmpOid {
  uint16_t count = 0;
  uint16_t capacity = 0;
  std::vector<uint32_t> subIds;  // capacity + 1 slots

  // An empty identifier made to receive up to `capacity` sub-identifiers.
  static SnmpOid WithCapacity(uint16_t capacity);
  // Dotted text, each piece read like atoi ("", "x" and "-" read as 0).
  static SnmpOid FromDotted(const char* text);
  std::string ToDotted() const;
};

struct OctetBuffer {
  static constexpr uint16_t kVarbindCapacity = 255;

  uint16_t length = 0;  // may exceed what data holds when an answer was too long
  uint16_t capacity = kVarbindCapacity;
  std::vector<uint8_t> data;

  static OctetBuffer ForReceive();
  static OctetBuffer Copy(const void* bytes, uint16_t length);
  // Bytes actually held (never more than data can hold).
  uint16_t StoredLength() const;
};

}  // namespace dravenix::snmp

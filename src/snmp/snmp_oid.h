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
  // What a record's value field holds.
  static constexpr uint16_t kVarbindCapacity = 255;
  // What a receive buffer holds: any value a received datagram can carry.
  static constexpr uint16_t kReceiveHold = 1500;

  uint16_t length = 0;  // may exceed capacity when an answer was too long
  uint16_t capacity = kVarbindCapacity;
  std::vector<uint8_t> data;

  static OctetBuffer ForReceive();
  static OctetBuffer Copy(const void* bytes, uint16_t length);
  // Bytes a record takes: never more than capacity or what data holds.
  uint16_t StoredLength() const;
  // Bytes actually held, also beyond capacity: the whole received value.
  uint16_t HeldLength() const {
    return static_cast<uint16_t>(length < data.size() ? length : data.size());
  }
};

}  // namespace dravenix::snmp

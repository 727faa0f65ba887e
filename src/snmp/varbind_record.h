// The caller-facing record of one variable binding.
#pragma once

#include <cstddef>
#include <cstdio>

#include "dravenix.h"

namespace dravenix::snmp {

using ::VarbindRecord;

static_assert(offsetof(VarbindRecord, oid) == 0, "VarbindRecord layout");
static_assert(offsetof(VarbindRecord, value) == 512, "VarbindRecord layout");
static_assert(offsetof(VarbindRecord, length) == 768, "VarbindRecord layout");
static_assert(offsetof(VarbindRecord, type) == 772, "VarbindRecord layout");
static_assert(sizeof(VarbindRecord) == 776, "VarbindRecord layout");

enum Tag : uint8_t {
  kTagBoolean = DRAVENIX_TAG_BOOLEAN,
  kTagInteger = DRAVENIX_TAG_INTEGER,
  kTagOctetString = DRAVENIX_TAG_OCTET_STRING,
  kTagNull = DRAVENIX_TAG_NULL,
  kTagObjectId = DRAVENIX_TAG_OBJECT_ID,
  kTagSequence = 0x30,
  kTagIpAddress = DRAVENIX_TAG_IP_ADDRESS,
  kTagCounter = DRAVENIX_TAG_COUNTER,
  kTagGauge = DRAVENIX_TAG_GAUGE,
  kTagTimeTicks = DRAVENIX_TAG_TIMETICKS,
  kTagOpaque = DRAVENIX_TAG_OPAQUE,
};

inline bool IsIntegerKind(uint32_t tag) {
  return tag == kTagBoolean || tag == kTagInteger || tag == kTagCounter || tag == kTagGauge ||
         tag == kTagTimeTicks;
}
inline bool IsOctetKind(uint32_t tag) {
  return tag == kTagOctetString || tag == kTagIpAddress || tag == kTagOpaque;
}

// A record naming `oid` (cut to the field) with the value kind `type`: NULL
// for a Get, the value's kind for a Set, whose value the caller fills in.
inline VarbindRecord NamedRecord(const char* oid, uint32_t type = kTagNull) {
  VarbindRecord r{};
  std::snprintf(r.oid, sizeof r.oid, "%s", oid);
  r.type = type;
  return r;
}

}  // namespace dravenix::snmp

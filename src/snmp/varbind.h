// One variable binding: what is sent and what came back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "snmp/snmp_oid.h"
#include "snmp/varbind_record.h"

namespace dravenix::snmp {

class Varbind {
 public:
  static constexpr uint16_t kResponseOidCapacity = 30;

  Varbind() = default;
  virtual ~Varbind() = default;

  // Builds both halves from a record; false only for an IpAddress text with
  // fewer than four parts.
  bool FromRecord(const VarbindRecord& record);
  // Writes the received half into the record.
  void ToRecord(VarbindRecord& record) const;
  // Dotted text of responseName (which == 0) or responseOidValue (which == 1).
  std::string OidText(int which) const;

  int32_t requestType = 0;
  int32_t requestInteger = 0;
  int32_t responseType = 0;
  int32_t responseInteger = 0;
  SnmpOid requestName;
  std::optional<SnmpOid> requestOidValue;
  std::optional<OctetBuffer> requestOctets;
  uint16_t encodedLength = 0;
  SnmpOid responseName;
  std::optional<SnmpOid> responseOidValue;
  std::optional<OctetBuffer> responseOctets;
};

}  // namespace dravenix::snmp

// How the tool shows one received variable binding, in text and in JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "snmp/varbind.h"

namespace dravenix::cli {

struct VarbindView {
  std::string oid;
  uint32_t type = 0;
  int32_t integer = 0;           // the integer kinds
  std::vector<uint8_t> octets;   // OCTET STRING, IpAddress, Opaque
  std::string oidValue;          // OBJECT IDENTIFIER
  bool valueKnown = true;        // records keep no value for Opaque

  static VarbindView FromVarbind(const snmp::Varbind& vb);
  static VarbindView FromRecord(const VarbindRecord& r) { return FromFields(r.oid, r.value, r.length, r.type); }
  static VarbindView FromItem(const ResponderItem& i) { return FromFields(i.oid, i.value, i.length, i.type); }
  static VarbindView FromFields(const char* oid, const unsigned char* value, uint32_t length, uint32_t type);
};

// "OID = KIND: VALUE", as snmpget prints it.
std::string FormatLine(const VarbindView& v);
nlohmann::json ToJson(const VarbindView& v);
// The type's name as SNMP's SMI spells it ("OCTET STRING", "Counter32"...).
const char* TypeName(uint32_t type);

}  // namespace dravenix::cli

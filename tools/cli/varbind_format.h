// How the tool shows one received variable binding, in text and in JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/dravenix_api.h"

namespace dravenix::cli {

using VarbindView = api::Object;

// "OID = KIND: VALUE", as snmpget prints it.
std::string FormatLine(const VarbindView& v);
nlohmann::json ToJson(const VarbindView& v);
// The type's name as SNMP's SMI spells it ("OCTET STRING", "Counter32"...).
const char* TypeName(uint32_t type);

}  // namespace dravenix::cli

// The read and write communities. They are credentials: set from the
// environment at load or by the caller, never traced or printed.
#pragma once

#include <string>

namespace dravenix::snmp {

constexpr const char* kDefaultReadCommunity = "quidam";
constexpr const char* kDefaultWriteCommunity = "sandpike";

const std::string& ReadCommunity();
const std::string& WriteCommunity();
// For tools that take the community as an option; call before any search.
void SetReadCommunity(const std::string& community);
void SetWriteCommunity(const std::string& community);

}  // namespace dravenix::snmp

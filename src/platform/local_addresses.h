// The host's own IPv4 addresses.
#pragma once

#include <string>
#include <vector>

namespace dravenix::platform {

// Dotted texts of the host's IPv4 addresses, in interface order: interfaces
// that are up, loopback left out. Empty when they cannot be read.
std::vector<std::string> LocalIpv4Addresses();

}  // namespace dravenix::platform

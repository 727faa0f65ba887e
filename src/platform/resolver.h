// Host names to IPv4 addresses.
#pragma once

#include <cstdint>
#include <vector>

namespace dravenix::platform {

enum class ResolveStatus {
  Ok,        // addresses holds every IPv4 address, in the resolver's order (may be empty)
  NotFound,  // the name does not exist, or has no address
  Failed,    // the resolver could not answer
};

struct ResolveResult {
  ResolveStatus status = ResolveStatus::Failed;
  std::vector<uint32_t> addresses;  // network byte order
  int error = 0;                    // the resolver's own code when not Ok
};

ResolveResult ResolveIpv4(const char* name);

}  // namespace dravenix::platform

// Runs the C++ side of an export so that no exception crosses the C ABI.
#pragma once

#include <cstdint>

#include "snmp/community_settings.h"

namespace dravenix::exports {

// body()'s result, or `onFailure` when it throws anything. The body runs
// with the communities current when it starts: a host that sets new ones
// meanwhile changes the next call, not this one.
template <typename Body>
int32_t GuardedCall(int32_t onFailure, Body&& body) noexcept {
  try {
    const snmp::CommunityPin communities;
    return static_cast<int32_t>(body());
  } catch (...) {
    return onFailure;
  }
}

}  // namespace dravenix::exports

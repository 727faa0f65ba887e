// Runs the C++ side of an export so that no exception crosses the C ABI.
#pragma once

#include <cstdint>

namespace dravenix::exports {

// body()'s result, or `onFailure` when it throws anything.
template <typename Body>
int32_t GuardedCall(int32_t onFailure, Body&& body) noexcept {
  try {
    return static_cast<int32_t>(body());
  } catch (...) {
    return onFailure;
  }
}

}  // namespace dravenix::exports

// Monotonic time for waits with a deadline.
#pragma once

#include <cstdint>

namespace dravenix::platform {

// Milliseconds since an arbitrary start, wrapping at 32 bits like GetTickCount.
uint32_t TickCount();
// Microseconds since an arbitrary start, not wrapping.
int64_t MonotonicMicroseconds();

}  // namespace dravenix::platform

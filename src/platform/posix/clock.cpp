/*
 * Reads the monotonic clock in microseconds, and gives a millisecond tick from it that wraps at 32
 * bits.
 */
#include "platform/clock.h"

#include <time.h>

namespace dravenix::platform {

int64_t MonotonicMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

uint32_t TickCount() { return static_cast<uint32_t>(MonotonicMicroseconds() / 1000); }

}  // namespace dravenix::platform

/*
 * Supplies the system tick count and a performance-counter time in microseconds; the counter
 * frequency is read once and cached.
 */
#include "platform/clock.h"

#include "platform/win32/win32_support.h"

namespace dravenix::platform {

uint32_t TickCount() { return GetTickCount(); }

int64_t MonotonicMicroseconds() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // Whole seconds and remainder are scaled apart so that a count times a million cannot overflow.
  return static_cast<int64_t>(now.QuadPart / frequency * 1000000 +
                              now.QuadPart % frequency * 1000000 / frequency);
}

}  // namespace dravenix::platform

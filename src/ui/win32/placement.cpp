// Where the library's windows open: on their owner, beside what they must
// leave visible.
#include <algorithm>

#include "ui/win32/dialog_procs.h"

namespace dravenix::ui {

// Centres the window on its visible owner, or on its monitor's work area when there is none, then
// shifts it vertically off `avoid` (screen coordinates) and clamps it into the work area, keeping
// its size, z-order and activation.
void PlaceOnOwner(HWND window, const RECT* avoid) {
  RECT self;
  if (!GetWindowRect(window, &self)) return;
  const int w = self.right - self.left;
  const int h = self.bottom - self.top;
  HWND owner = GetWindow(window, GW_OWNER);
  RECT around;
  // A hidden owner, or one whose rectangle cannot be read, counts as none.
  if (owner == nullptr || !IsWindowVisible(owner) || !GetWindowRect(owner, &around)) owner = nullptr;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  HMONITOR screen = owner != nullptr ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                                     : MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
  if (!GetMonitorInfoW(screen, &monitor)) return;
  const RECT work = monitor.rcWork;
  if (owner == nullptr) around = work;
  int left = around.left + ((around.right - around.left) - w) / 2;
  int top = around.top + ((around.bottom - around.top) - h) / 2;
  // Only vertical overlap moves it: below the rectangle if it fits there, else above, else it
  // stays put. Example: avoid spans 300–320, h 200, work bottom 1040: 320+200 ≤ 1040, so top is
  // 320.
  if (avoid != nullptr && top < avoid->bottom && top + h > avoid->top) {
    if (avoid->bottom + h <= work.bottom) {
      top = avoid->bottom;
    } else if (avoid->top - h >= work.top) {
      top = avoid->top - h;
    }
  }
  // Whole on the screen, the title bar first.
  left = std::max(static_cast<int>(work.left), std::min(left, static_cast<int>(work.right) - w));
  top = std::max(static_cast<int>(work.top), std::min(top, static_cast<int>(work.bottom) - h));
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace dravenix::ui

// The progress window a search thread shows while it searches, and how it
// is put in front and in the middle of the screen.
#include <algorithm>

#include "ui/strings.h"
#include "ui/win32/dialog_procs.h"
#include "ui/win32/win32_ports.h"

namespace dravenix::ui {
namespace {

constexpr int kProgressText = 1005;

}  // namespace

INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      try {
        // The search thread's dialog hands its language.
        const auto language = static_cast<int32_t>(lParam);
        SetWindowTextW(dialog, Wide(LoadText(IDS_SEARCH_TITLE, language)).c_str());
        SetWindowTextW(GetDlgItem(dialog, kProgressText), Wide(LoadText(IDS_SEARCHING, language)).c_str());
      } catch (...) {
      }
      return TRUE;
    case WM_DESTROY:
      return TRUE;
    default:
      return FALSE;
  }
}

void BringToForeground(HWND window) {
  // Only a thread attached to the foreground window's input may take the
  // foreground from it.
  const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  const DWORD self = GetCurrentThreadId();
  AttachThreadInput(self, foreground, TRUE);
  SetForegroundWindow(window);
  AttachThreadInput(self, foreground, FALSE);
}

void PlaceOnOwner(HWND window, const RECT* avoid) {
  RECT self;
  if (!GetWindowRect(window, &self)) return;
  const int w = self.right - self.left;
  const int h = self.bottom - self.top;
  HWND owner = GetWindow(window, GW_OWNER);
  RECT around;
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

void CenterOnScreen(HWND window) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  MoveWindow(window, width / 2 - w / 2, height / 2 - h / 2, w, h, TRUE);
}

}  // namespace dravenix::ui

// The progress window a search thread shows while it searches, and how it
// is put in front and in the middle of the screen.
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

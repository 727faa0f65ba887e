// The TCP/IP address dialog: binds its controls and message boxes to
// TcpipDialog and ends with the result it gives.
#include "ui/tcpip_dialog.h"
#include "ui/win32/dialog_procs.h"
#include "ui/win32/win32_ports.h"

namespace dravenix::ui {
namespace {

struct TcpipWindow {
  TcpipWindow(HWND dialog, const TcpipDialogStart& start)
      : controls(dialog), boxes(dialog), logic(controls, boxes, start.mac, start.language) {}

  Win32Controls controls;
  Win32MessageBoxes boxes;
  TcpipDialog logic;
};

TcpipWindow* WindowOf(HWND dialog) { return reinterpret_cast<TcpipWindow*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

}  // namespace

INT_PTR CALLBACK TcpipDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  TcpipWindow* w = WindowOf(dialog);
  switch (message) {
    case WM_INITDIALOG:
      return GuardedHandler(TRUE, [&]() -> INT_PTR {
        // The opener hands the target MAC and its language, owned while the dialog runs.
        w = new TcpipWindow(dialog, *reinterpret_cast<const TcpipDialogStart*>(lParam));
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(w));
        w->logic.OnInit();
        return TRUE;
      });
    case WM_COMMAND: {
      if (w == nullptr) return FALSE;
      // Whatever goes wrong inside, the dialog must not stay disabled.
      const INT_PTR result =
          GuardedHandler(kTcpipNotDone, [&]() -> INT_PTR { return w->logic.OnCommand(LOWORD(wParam)); });
      if (result != 0) EndDialog(dialog, result);
      return TRUE;
    }
    case WM_DESTROY:
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      delete w;
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace dravenix::ui

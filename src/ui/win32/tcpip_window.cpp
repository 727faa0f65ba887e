// The TCP/IP address dialog: binds its controls and message boxes to
// TcpipDialog and ends with the result it gives.
#include <algorithm>
#include <string>

#include "ui/strings.h"
#include "ui/tcpip_dialog.h"
#include "ui/win32/dialog_layout.h"
#include "ui/win32/dialog_procs.h"
#include "ui/win32/win32_ports.h"

namespace dravenix::ui {
namespace {

constexpr int kPrompt = 10, kIpEdit = 1003, kMaskEdit = 1004, kGatewayEdit = 1005;

struct TcpipWindow {
  TcpipWindow(HWND dialog, const TcpipDialogStart& start)
      : controls(dialog), boxes(dialog), logic(controls, boxes, start.mac, start.language), language(start.language),
        templateId(DialogTemplate(Window::Tcpip, start.language)) {}

  Win32Controls controls;
  Win32MessageBoxes boxes;
  TcpipDialog logic;
  int32_t language;
  const int templateId;
  DialogDpi dpi;
  DpiFont font;
};

// OK and Cancel, stacked at the right, as wide as their captions: they may
// grow to the left as far as the prompt beside them leaves room. The prompt
// grows down to the first field's label where its lines need it (a wide
// substitute font wraps it into more lines than the template has room for).
void FitButtons(HWND dialog, const DialogDpi& dpi) {
  HWND promptWindow = GetDlgItem(dialog, kPrompt);
  RECT prompt, firstLabel;
  if (!GetWindowRect(promptWindow, &prompt) || !GetWindowRect(GetDlgItem(dialog, 11), &firstLabel)) return;
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&prompt), 2);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&firstLabel), 2);
  RECT gap{4, 4, 0, 0};
  MapDialogRect(dialog, &gap);
  FitButtonColumn(dialog, {IDOK, IDCANCEL}, prompt.right + dpi.Scale(gap.left), dpi.now);
  const int needed = TextHeight(promptWindow);
  const int room = static_cast<int>(firstLabel.top - prompt.top) - dpi.Scale(gap.top);
  if (needed > prompt.bottom - prompt.top && room > prompt.bottom - prompt.top)
    SetWindowPos(promptWindow, nullptr, 0, 0, prompt.right - prompt.left, std::min(needed, room),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Gives each field's label an access key: its first letter or digit that no
// label before it took (labels with none, in scripts without them, get none).
void AddAccessKeys(HWND dialog) {
  const int labels[] = {11, 12, 13};
  std::wstring taken;
  for (int id : labels) {
    wchar_t buffer[256];
    const int length = GetDlgItemTextW(dialog, id, buffer, 256);
    std::wstring text(buffer, static_cast<size_t>(std::max(length, 0)));
    std::wstring shown;
    bool marked = false;
    for (wchar_t c : text) {
      if (c == L'&') {
        shown += L"&&";
        continue;
      }
      const bool usable = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
      const wchar_t key = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
      if (!marked && usable && taken.find(key) == std::wstring::npos) {
        shown += L'&';
        taken += key;
        marked = true;
      }
      shown += c;
    }
    SetDlgItemTextW(dialog, id, shown.c_str());
  }
}

// After a refused field's message box: the caret goes to that field, its text selected.
void FocusRefusedField(HWND dialog, TcpipWindow& w) {
  const std::string shown = w.boxes.TakeLastShown();
  if (shown.empty()) return;
  int field = 0;
  if (shown == LoadText(IDS_IP_INVALID, w.language)) field = kIpEdit;
  if (shown == LoadText(IDS_MASK_INVALID, w.language)) field = kMaskEdit;
  if (shown == LoadText(IDS_GATEWAY_INVALID, w.language)) field = kGatewayEdit;
  HWND edit = field != 0 ? GetDlgItem(dialog, field) : nullptr;
  if (edit == nullptr || !IsWindowEnabled(edit)) return;
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
  SendMessageW(edit, EM_SETSEL, 0, -1);
}

TcpipWindow* WindowOf(HWND dialog) { return reinterpret_cast<TcpipWindow*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

}  // namespace

INT_PTR CALLBACK TcpipDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  TcpipWindow* w = WindowOf(dialog);
  switch (message) {
    case WM_INITDIALOG:
      return GuardedHandler(TRUE, [&]() -> INT_PTR {
        // The opener hands the target MAC and its language, owned while the dialog runs.
        const auto& start = *reinterpret_cast<const TcpipDialogStart*>(lParam);
        w = new TcpipWindow(dialog, start);
        PlaceOnOwner(dialog, start.hasRow ? &start.row : nullptr);
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(w));
        w->dpi.base = w->dpi.now = WindowDpi(dialog);
        w->logic.OnInit();
        AddAccessKeys(dialog);
        FitButtons(dialog, w->dpi);
        // TRUE: the focus goes to the first field in Tab order, the IP address.
        return TRUE;
      });
    case WM_COMMAND: {
      if (w == nullptr) return FALSE;
      // Whatever goes wrong inside, the dialog must not stay disabled.
      const INT_PTR result =
          GuardedHandler(kTcpipNotDone, [&]() -> INT_PTR { return w->logic.OnCommand(LOWORD(wParam)); });
      if (result != 0) {
        EndDialog(dialog, result);
      } else {
        GuardedHandler(0, [&]() -> INT_PTR {
          FocusRefusedField(dialog, *w);
          return 0;
        });
      }
      return TRUE;
    }
    case kWmDpiChanged: {
      // A per-monitor aware host's screen of another DPI: as the modal list does.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(dialog, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      const int dpi = LOWORD(wParam);
      if (w != nullptr && dpi > 0 && dpi != w->dpi.now) {
        ScaleChildren(dialog, w->dpi.now, dpi);
        w->dpi.now = dpi;
        w->font.Apply(dialog, DialogFont(w->templateId).points, dpi);
        FitButtons(dialog, w->dpi);
        InvalidateRect(dialog, nullptr, TRUE);
      }
      return TRUE;
    }
    case WM_DESTROY:
      if (w != nullptr) w->font.Release(dialog);
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      delete w;
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace dravenix::ui

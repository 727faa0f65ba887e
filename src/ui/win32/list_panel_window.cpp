// The modeless list panel: binds its list to ListPanelLogic and turns a
// double-click on the list into the configure action.
#include <algorithm>
#include <atomic>

#include "ui/list_panel.h"
#include "ui/list_rows.h"
#include "ui/strings.h"
#include "ui/win32/dialog_layout.h"
#include "ui/win32/dialog_procs.h"
#include "ui/win32/dialog_windows.h"
#include "ui/win32/win32_ports.h"

namespace dravenix::ui {
namespace {

// The live panel's window, for EndListDlg: set by CreateListPanel, cleared
// when that panel is destroyed (both on the host's thread).
std::atomic<HWND> g_livePanelWindow{nullptr};

// One panel: its ports, its logic and the list view's own procedure.
struct ListPanelWindow {
  ListPanelWindow(HWND dialog, PanelOptions options)
      : list(GetDlgItem(dialog, kListControl)), controls(dialog), host(static_cast<HWND>(options.session.hostWindow)),
        window(dialog, options.session.language), logic(list, controls, host, window, searchIdle, options),
        templateId(DialogTemplate(Window::ListPanel, options.session.language)) {}

  Win32ListView list;
  Win32Controls controls;
  Win32Host host;
  Win32Dialog window;
  Win32Event searchIdle;
  ListPanelLogic logic;
  const int templateId;
  DialogDpi dpi;
  DpiFont font;
  WNDPROC listProc = nullptr;
  bool destroying = false;
};

ListPanelWindow* WindowOf(HWND dialog) {
  return reinterpret_cast<ListPanelWindow*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// The list fills the panel inside the template's margins; while a search
// runs, its progress bar takes a strip along the bottom.
void LayOut(HWND dialog, const DialogDpi& dpi) {
  RECT client;
  GetClientRect(dialog, &client);
  RECT units{7, 8, 4, 0};  // margin, bar height, space above the bar
  MapDialogRect(dialog, &units);
  const int margin = dpi.Scale(units.left), barHeight = dpi.Scale(units.top), space = dpi.Scale(units.right);
  const int width = std::max(0, static_cast<int>(client.right) - 2 * margin);
  int height = std::max(0, static_cast<int>(client.bottom) - 2 * margin);
  HWND bar = GetDlgItem(dialog, kProgressBar);
  if (bar != nullptr && (GetWindowLongW(bar, GWL_STYLE) & WS_VISIBLE) != 0) {
    height = std::max(0, height - barHeight - space);
    MoveWindow(bar, margin, margin + height + space, width, barHeight, TRUE);
  }
  MoveWindow(GetDlgItem(dialog, kListControl), margin, margin, width, height, TRUE);
}

template <typename Handler>
INT_PTR Handled(Handler&& handler) {
  return GuardedHandler(TRUE, [&]() -> INT_PTR {
    handler();
    return TRUE;
  });
}

}  // namespace

LRESULT CALLBACK ListViewSubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  ListPanelWindow* w = WindowOf(GetParent(list));
  if (w == nullptr || w->listProc == nullptr) return DefWindowProcW(list, message, wParam, lParam);
  if (message == WM_LBUTTONDBLCLK) {
    if (!w->destroying) Handled([&] { w->logic.OnConfigureSelected(); });
    return 0;
  }
  // Enter on a row acts as a double-click; the list asks for the key, or a
  // host's dialog manager would take it for its default button.
  if (message == WM_GETDLGCODE) {
    const auto* key = reinterpret_cast<const MSG*>(lParam);
    const LRESULT code = CallWindowProcW(w->listProc, list, message, wParam, lParam);
    if (key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) return code | DLGC_WANTMESSAGE;
    return code;
  }
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    if (!w->destroying) Handled([&] { w->logic.OnConfigureSelected(); });
    return 0;
  }
  return CallWindowProcW(w->listProc, list, message, wParam, lParam);
}

INT_PTR CALLBACK ListPanelProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ListPanelWindow* w = WindowOf(dialog);
  switch (message) {
    case WM_INITDIALOG:
      return Handled([&] {
        // The export hands its options for the time of this message.
        w = new ListPanelWindow(dialog, *reinterpret_cast<const PanelOptions*>(lParam));
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(w));
        w->list.SetFullRowSelect();
        w->list.DrawEmptyText();
        w->listProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            w->list.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListViewSubclassProc)));
        w->dpi.base = w->dpi.now = WindowDpi(dialog);
        // The search's progress, hidden until a search runs; after the list in Tab order.
        CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_SMOOTH, 0, 0, 0, 0, dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressBar)), LibraryModule(), nullptr);
        w->logic.OnInit();
      });
    case MSG_START_SEARCH:
      // A deferred start still queued when the panel goes must not begin.
      if (w == nullptr || w->destroying) return TRUE;
      return Handled([&] { w->logic.OnStartSearch(); });
    case WM_SIZE:
      // The host sizes the panel (also before WM_INITDIALOG, at the template's DPI).
      LayOut(dialog, w != nullptr ? w->dpi : DialogDpi{});
      return TRUE;
    case kMsgProgress:
      ShowSearchProgress(dialog, wParam != 0);
      LayOut(dialog, w != nullptr ? w->dpi : DialogDpi{});
      return TRUE;
    case WM_TIMER:
      if (wParam == kProgressTimer) AdvanceSearchProgress(dialog);
      return TRUE;
    case kMsgRowFound: {
      auto row = TakeFoundRow(lParam);
      if (w != nullptr && !w->destroying) Handled([&] { w->logic.OnRowFound(std::move(row)); });
      return TRUE;
    }
    case kMsgFlushRows:
      return Handled([&] {
        DrainFoundRows(dialog, [&](std::unique_ptr<FoundRow> row) {
          if (w != nullptr && !w->destroying) w->logic.OnRowFound(std::move(row));
        });
      });
    case kWmDpiChangedAfterParent:
      // The host's window moved to a screen of another DPI (a per-monitor
      // aware host): the list's font and margins follow; the host sizes the
      // panel itself.
      if (w != nullptr) Handled([&] {
          const int dpi = WindowDpi(dialog);
          if (dpi != w->dpi.now) {
            w->dpi.now = dpi;
            w->font.Apply(dialog, DialogFont(w->templateId).points, dpi);
            w->list.SetDpi(dpi);
            LayOut(dialog, w->dpi);
          }
          w->list.FitColumns();
        });
      return FALSE;
    case MSG_CONFIGURE_SELECTED:
      if (w == nullptr || w->destroying) return TRUE;
      return Handled([&] { w->logic.OnConfigureSelected(); });
    case WM_NOTIFY: {
      if (w == nullptr) return FALSE;
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
      if (change->hdr.code == static_cast<UINT>(LVN_COLUMNCLICK)) {
        Handled([&] { w->logic.OnColumnClick(change->iSubItem); });
      } else if (change->hdr.code == static_cast<UINT>(LVN_ITEMCHANGED)) {
        Handled([&] { w->logic.OnItemChanged(change->iItem); });
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY: {
      if (w == nullptr) return TRUE;
      w->destroying = true;
      Handled([&] { w->logic.OnDestroy(); });
      // The list outlives this message: give it its own procedure back first.
      SetWindowLongPtrW(w->list.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(w->listProc));
      // The search has ended: rows it posted that were never taken are freed.
      DrainFoundRows(dialog, [](std::unique_ptr<FoundRow>) {});
      w->font.Release(dialog);
      HWND self = dialog;
      g_livePanelWindow.compare_exchange_strong(self, nullptr);
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      delete w;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void* CreateListPanel(void* parent, int32_t languageIndex, uint32_t cookie, uint32_t kindMask, bool kindFilterOn) {
  PanelOptions options;
  options.session.language = languageIndex;
  options.session.hostWindow = parent;
  options.session.hostCookie = cookie;
  options.kindFilterOn = kindFilterOn;
  options.kindMask = kindMask;
  InitListControls();
  const int id = DialogTemplate(Window::ListPanel, languageIndex);
  HWND panel = CreateDialogParamW(LibraryModule(), MAKEINTRESOURCEW(id), static_cast<HWND>(parent), ListPanelProc,
                                  reinterpret_cast<LPARAM>(&options));
  g_livePanelWindow.store(panel);
  return panel;
}

int EndListPanel() {
  HWND panel = g_livePanelWindow.load();
  if (panel == nullptr) return 0;
  return DestroyWindow(panel) ? 1 : 0;
}

}  // namespace dravenix::ui

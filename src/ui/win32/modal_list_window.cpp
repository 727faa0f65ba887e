// The modal device list: binds the dialog's controls to ModalListLogic.
#include <algorithm>

#include "ui/list_rows.h"
#include "ui/modal_list.h"
#include "ui/strings.h"
#include "ui/win32/dialog_layout.h"
#include "ui/win32/dialog_procs.h"
#include "ui/win32/dialog_windows.h"
#include "ui/win32/win32_ports.h"

namespace dravenix::ui {
namespace {

// One open dialog: its ports and its logic, from WM_INITDIALOG to WM_DESTROY.
struct ModalListWindow {
  ModalListWindow(HWND dialog, ModalListSettings& settings)
      : list(GetDlgItem(dialog, kListControl)),
        controls(dialog),
        host(static_cast<HWND>(settings.session.hostWindow)),
        window(dialog, settings.session.language),
        logic(list, controls, host, window, searchDone, settings),
        templateId(DialogTemplate(Window::ModalList, settings.session.language)) {}

  Win32ListView list;
  Win32Controls controls;
  Win32Host host;
  Win32Dialog window;
  Win32Event searchDone;
  ModalListLogic logic;
  const int templateId;
  DialogDpi dpi;
  DpiFont font;
  bool destroying = false;
};

// The buttons as wide as their captions, then the search's progress bar in
// the row between the last button on the left and OK (made hidden the first
// time).
void LayOutButtonRow(HWND dialog, const DialogDpi& dpi) {
  FitButtonRow(dialog, {kRefreshButton, kManualButton}, {kOkButton, kCancelButton}, dpi.now);
  HWND manual = GetDlgItem(dialog, kManualButton);
  HWND before = manual != nullptr && (GetWindowLongW(manual, GWL_STYLE) & WS_VISIBLE) != 0
                    ? manual
                    : GetDlgItem(dialog, kRefreshButton);
  RECT left, ok;
  if (!GetWindowRect(before, &left) || !GetWindowRect(GetDlgItem(dialog, kOkButton), &ok)) return;
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&left), 2);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&ok), 2);
  RECT gap{8, 3, 0, 0};
  MapDialogRect(dialog, &gap);
  const int across = dpi.Scale(gap.left), down = dpi.Scale(gap.top);
  const int x = left.right + across;
  const int width = std::max(0, static_cast<int>(ok.left) - across - x);
  const int height = std::max(0, static_cast<int>(ok.bottom - ok.top) - 2 * down);
  HWND bar = GetDlgItem(dialog, kProgressBar);
  if (bar != nullptr) {
    SetWindowPos(bar, nullptr, x, ok.top + down, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (width > 0 && height > 0) {
    CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_SMOOTH, x, ok.top + down, width, height, dialog,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressBar)), LibraryModule(), nullptr);
  }
}

ModalListWindow* WindowOf(HWND dialog) {
  return reinterpret_cast<ModalListWindow*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

}  // namespace

INT_PTR CALLBACK ListDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ModalListWindow* w = WindowOf(dialog);
  switch (message) {
    case WM_INITDIALOG:
      return GuardedHandler(TRUE, [&]() -> INT_PTR {
        // The export's frame owns the settings until DialogBoxParamA returns.
        w = new ModalListWindow(dialog, *reinterpret_cast<ModalListSettings*>(lParam));
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(w));
        w->dpi.base = w->dpi.now = WindowDpi(dialog);
        w->list.SetFullRowSelect();
        w->list.DrawEmptyText();
        w->logic.OnInit();
        // After OnInit: the captions are in, Manual is shown or not.
        LayOutButtonRow(dialog, w->dpi);
        PlaceOnOwner(dialog, nullptr);
        return TRUE;
      });
    case MSG_START_SEARCH:
      // A start still queued when the dialog goes must not begin a search.
      if (w == nullptr || w->destroying) return TRUE;
      return GuardedHandler(TRUE, [&]() -> INT_PTR {
        w->logic.OnStartSearch();
        return TRUE;
      });
    case WM_NOTIFY:
      if (w == nullptr) return FALSE;
      return GuardedHandler(TRUE, [&]() -> INT_PTR {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // F5 searches again, as Refresh does while it is on.
        if (header->code == static_cast<UINT>(LVN_KEYDOWN) &&
            reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_F5 &&
            IsWindowEnabled(GetDlgItem(dialog, kRefreshButton))) {
          w->logic.OnCommand(kRefreshButton);
        }
        const bool columnClick = header->code == static_cast<UINT>(LVN_COLUMNCLICK);
        w->logic.OnNotify(columnClick ? reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem : -1);
        return TRUE;
      });
    case WM_COMMAND:
      if (w == nullptr) return FALSE;
      return GuardedHandler(TRUE, [&]() -> INT_PTR {
        w->logic.OnCommand(LOWORD(wParam));
        return TRUE;
      });
    case kMsgProgress:
      ShowSearchProgress(dialog, wParam != 0);
      return TRUE;
    case kMsgRowFound: {
      auto row = TakeFoundRow(lParam);
      if (w != nullptr && !w->destroying) GuardedHandler(TRUE, [&]() -> INT_PTR {
          w->logic.OnRowFound(std::move(row));
          return TRUE;
        });
      return TRUE;
    }
    case kMsgFlushRows:
      GuardedHandler(TRUE, [&]() -> INT_PTR {
        DrainFoundRows(dialog, [&](std::unique_ptr<FoundRow> row) {
          if (w != nullptr && !w->destroying) w->logic.OnRowFound(std::move(row));
        });
        return TRUE;
      });
      return TRUE;
    case WM_TIMER:
      if (wParam == kProgressTimer) AdvanceSearchProgress(dialog);
      return TRUE;
    case kWmDpiChanged: {
      // A per-monitor aware host moved the dialog to a screen of another DPI:
      // the frame takes the size the system suggests, the controls, their
      // font and the columns follow.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(dialog, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      if (w != nullptr) GuardedHandler(TRUE, [&]() -> INT_PTR {
          const int dpi = LOWORD(wParam);
          if (dpi > 0 && dpi != w->dpi.now) {
            ScaleChildren(dialog, w->dpi.now, dpi);
            w->dpi.now = dpi;
            w->font.Apply(dialog, DialogFont(w->templateId).points, dpi);
            w->list.SetDpi(dpi);
            LayOutButtonRow(dialog, w->dpi);
          }
          w->list.FitColumns();
          InvalidateRect(dialog, nullptr, TRUE);
          return TRUE;
        });
      return TRUE;
    }
    case WM_CLOSE: {
      // The close box acts as Cancel, and does nothing while Cancel is off
      // (during a search). Windows' default dialog procedure does just this;
      // Wine's posts Cancel whatever its state, which ended the dialog.
      HWND cancel = GetDlgItem(dialog, kCancelButton);
      if (cancel != nullptr && IsWindowEnabled(cancel)) {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kCancelButton, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      }
      return TRUE;
    }
    case WM_DESTROY:
      if (w == nullptr) return TRUE;
      w->destroying = true;
      GuardedHandler(TRUE, [&]() -> INT_PTR {
        w->logic.OnDestroy();
        return TRUE;
      });
      // The search has ended: rows it posted that were never taken are freed.
      DrainFoundRows(dialog, [](std::unique_ptr<FoundRow>) {});
      w->font.Release(dialog);
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      delete w;
      return TRUE;
    default:
      return FALSE;
  }
}

int RunModalList(void* parent, int32_t languageIndex, char* addressOut, char* nameOut, uint32_t* featureWord,
                 const char* const* models, int32_t modelCount, int32_t options, const char* title) {
  ModalListSettings settings =
      PrepareModalList(parent, languageIndex, addressOut, nameOut, featureWord, models, modelCount, options, title);
  InitListControls();
  const int id = DialogTemplate(Window::ModalList, settings.session.language);
  const int result = static_cast<int>(DialogBoxParamW(LibraryModule(), MAKEINTRESOURCEW(id), static_cast<HWND>(parent),
                                                      ListDlgProc, reinterpret_cast<LPARAM>(&settings)));
  // The caller's word is written here, before the export returns, and never kept.
  FinishModalList(settings, featureWord);
  return result;
}

}  // namespace dravenix::ui

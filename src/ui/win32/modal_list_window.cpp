// The modal device list: binds the dialog's controls to ModalListLogic.
#include "ui/list_rows.h"
#include "ui/modal_list.h"
#include "ui/strings.h"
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
        logic(list, controls, host, window, searchDone, settings) {}

  Win32ListView list;
  Win32Controls controls;
  Win32Host host;
  Win32Dialog window;
  Win32Event searchDone;
  ModalListLogic logic;
  bool destroying = false;
};

// The search's progress bar, hidden, in the button row between Manual and OK.
void CreateProgressBar(HWND dialog) {
  RECT manual, ok;
  if (!GetWindowRect(GetDlgItem(dialog, kManualButton), &manual) || !GetWindowRect(GetDlgItem(dialog, kOkButton), &ok))
    return;
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&manual), 2);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&ok), 2);
  RECT gap{8, 3, 0, 0};
  MapDialogRect(dialog, &gap);
  const int left = manual.right + gap.left;
  const int width = ok.left - gap.left - left;
  const int height = ok.bottom - ok.top - 2 * gap.top;
  if (width <= 0 || height <= 0) return;
  CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_SMOOTH, left, ok.top + gap.top, width, height, dialog,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressBar)), LibraryModule(), nullptr);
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
        w->list.SetFullRowSelect();
        w->list.DrawEmptyText();
        CreateProgressBar(dialog);
        PlaceOnOwner(dialog, nullptr);
        w->logic.OnInit();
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
    case WM_TIMER:
      if (wParam == kProgressTimer) AdvanceSearchProgress(dialog);
      return TRUE;
    case kWmDpiChanged: {
      // A per-monitor aware host moved the dialog to a screen of another DPI.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(dialog, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      if (w != nullptr) GuardedHandler(TRUE, [&]() -> INT_PTR {
          w->list.FitColumns();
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

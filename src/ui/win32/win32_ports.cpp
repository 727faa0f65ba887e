#include "ui/win32/win32_ports.h"

#include <cstring>
#include <vector>

#include "ui/list_rows.h"
#include "ui/strings.h"
#include "ui/win32/dialog_procs.h"

namespace dravenix::ui {
namespace {

// The sort argument: the column and the direction. The sorting call waits
// for the sort, so its frame holds the key.
struct SortKey {
  int column;
  bool ascending;
};

// LVM_SORTITEMS calls this on the list's own thread with the two rows' item
// data and the sort argument.
int CALLBACK CompareRowsCallback(LPARAM a, LPARAM b, LPARAM sortKey) {
  try {
    const auto* key = reinterpret_cast<const SortKey*>(sortKey);
    return CompareRows(reinterpret_cast<const RowTag*>(a), reinterpret_cast<const RowTag*>(b), key->column,
                       key->ascending);
  } catch (...) {
    return 0;
  }
}

// Written once by the entry point, before any export runs; read-only after.
HINSTANCE g_libraryModule = nullptr;

constexpr DWORD kProgressSettleMs = 100;

// Dispatches this thread's messages for `milliseconds`.
void HandleOwnMessages(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
  }
}

}  // namespace

void SetLibraryModule(void* module) { g_libraryModule = static_cast<HINSTANCE>(module); }

HINSTANCE LibraryModule() { return g_libraryModule; }

void InitListControls() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_LISTVIEW_CLASSES;
  InitCommonControlsEx(&controls);
}

// --- Win32ListView ------------------------------------------------------

int Win32ListView::Count() { return static_cast<int>(Send(LVM_GETITEMCOUNT, 0, 0)); }

int Win32ListView::InsertRow(int index, const std::string& text, RowTag* tag) {
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = index;
  item.pszText = const_cast<char*>(text.c_str());
  item.lParam = reinterpret_cast<LPARAM>(tag);
  return static_cast<int>(Send(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

void Win32ListView::SetCell(int row, int column, const std::string& text) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text.c_str());
  Send(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

std::string Win32ListView::Cell(int row, int column) {
  char buffer[256] = {};
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = sizeof buffer;
  Send(LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  // The list may answer with a pointer to its own copy instead of filling ours.
  const char* text = item.pszText != nullptr ? item.pszText : buffer;
  return std::string(text, strnlen(text, sizeof buffer - 1));
}

RowTag* Win32ListView::Tag(int row) {
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (Send(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) == FALSE) return nullptr;
  return reinterpret_cast<RowTag*>(item.lParam);
}

void Win32ListView::DeleteAll() { Send(LVM_DELETEALLITEMS, 0, 0); }

void Win32ListView::Sort(int column, bool ascending) {
  SortKey key{column, ascending};
  Send(LVM_SORTITEMS, reinterpret_cast<WPARAM>(&key), reinterpret_cast<LPARAM>(&CompareRowsCallback));
}

void Win32ListView::SelectAndFocus(int row) {
  LVITEMA item{};
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  Send(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

int Win32ListView::Selected() {
  return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
}

int Win32ListView::SelectedCount() { return static_cast<int>(Send(LVM_GETSELECTEDCOUNT, 0, 0)); }

void Win32ListView::InsertColumn(int column, const std::string& header, int width) {
  LVCOLUMNA item{};
  item.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  item.fmt = LVCFMT_LEFT;
  item.cx = width;
  item.pszText = const_cast<char*>(header.c_str());
  item.iSubItem = column;
  Send(LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
}

void Win32ListView::SetColumnWidth(int column, int width) {
  Send(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0));
}

void Win32ListView::SetFullRowSelect() {
  Send(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

// --- Win32Controls ------------------------------------------------------

void Win32Controls::Enable(int id, bool enabled) { EnableWindow(GetDlgItem(dialog_, id), enabled ? TRUE : FALSE); }

void Win32Controls::Show(int id, bool shown) { ShowWindow(GetDlgItem(dialog_, id), shown ? SW_SHOW : SW_HIDE); }

void Win32Controls::SetText(int id, const std::string& text) { SetDlgItemTextA(dialog_, id, text.c_str()); }

std::string Win32Controls::Text(int id, size_t limit) {
  std::vector<char> buffer(limit + 1, '\0');
  const UINT length = GetDlgItemTextA(dialog_, id, buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data(), length < buffer.size() ? length : limit);
}

void Win32Controls::SetTitle(const std::string& text) { SetWindowTextA(dialog_, text.c_str()); }

void Win32Controls::Repaint() { RedrawWindow(dialog_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

// --- Win32Host, Win32MessageBoxes ----------------------------------------

void Win32Host::PostCommand(uint32_t code, uint32_t cookie) {
  // Without a host window the post would land in this thread's own queue.
  if (host_ == nullptr) return;
  PostMessageA(host_, WM_COMMAND, static_cast<WPARAM>(code), static_cast<LPARAM>(cookie));
}

void Win32MessageBoxes::Show(const std::string& text, const std::string& caption, bool owned) {
  MessageBoxA(owned ? owner_ : nullptr, text.c_str(), caption.c_str(), MB_OK);
}

bool Win32MessageBoxes::Ask(const std::string& text, const std::string& caption) {
  return MessageBoxA(owner_, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// --- Win32Event ---------------------------------------------------------

Win32Event::Win32Event() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

Win32Event::~Win32Event() {
  if (event_ != nullptr) CloseHandle(event_);
}

void Win32Event::Set() { SetEvent(event_); }
void Win32Event::Reset() { ResetEvent(event_); }
bool Win32Event::IsSet() { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }

bool Win32Event::Wait(int64_t milliseconds) {
  const DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
  return WaitForSingleObject(event_, limit) == WAIT_OBJECT_0;
}

// --- Win32Dialog --------------------------------------------------------

void Win32Dialog::PostStartSearch() { PostMessageA(dialog_, MSG_START_SEARCH, 0, 0); }

void Win32Dialog::SendStartSearch() { SendMessageA(dialog_, MSG_START_SEARCH, 0, 0); }

void Win32Dialog::OpenProgress() {
  const int id = DialogTemplate(Window::Progress, language_);
  progress_ = CreateDialogParamA(LibraryModule(), MAKEINTRESOURCEA(id), dialog_, ProgressDlgProc,
                                 static_cast<LPARAM>(language_));
  if (progress_ == nullptr) return;
  BringToForeground(progress_);
  CenterOnScreen(progress_);
  ShowWindow(progress_, SW_SHOW);
  // Painted once: this thread handles no messages while it searches.
  UpdateWindow(progress_);
  // Except for a moment before it: under Wine a new window reaches the screen
  // only when its thread handles the window system's events that follow
  // showing it; on Windows it is there already and nothing waits.
  HandleOwnMessages(kProgressSettleMs);
}

void Win32Dialog::CloseProgress() {
  if (progress_ != nullptr) DestroyWindow(progress_);
  progress_ = nullptr;
}

int Win32Dialog::RunTcpipDialog(const uint8_t mac[6]) {
  const int id = DialogTemplate(Window::Tcpip, language_);
  TcpipDialogStart start{mac, language_};
  return static_cast<int>(DialogBoxParamA(LibraryModule(), MAKEINTRESOURCEA(id), dialog_, TcpipDlgProc,
                                          reinterpret_cast<LPARAM>(&start)));
}

void Win32Dialog::EndDialog(int result) { ::EndDialog(dialog_, result); }

void Win32Dialog::WaitDispatching(WaitableEvent& event) {
  auto* win32 = dynamic_cast<Win32Event*>(&event);
  if (win32 == nullptr) {
    event.Wait(-1);
    return;
  }
  HANDLE handle = win32->Handle();
  bool quit = false;
  WPARAM quitCode = 0;
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) break;
    if (woke != WAIT_OBJECT_0 + 1) {
      event.Wait(-1);
      break;
    }
    // Sent messages (the search thread's list-view calls) are handled inside
    // PeekMessage; posted ones are dispatched as a message loop would.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        quitCode = message.wParam;
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  // A quit request belongs to the loop outside: hand it back.
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

}  // namespace dravenix::ui

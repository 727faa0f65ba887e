/*
 * Implements the dialogs' ports on Win32 windows: list, control and dialog calls become
 * SendMessage or PostMessage to a window, with text converted between the logic's UTF-8 and the
 * windows' UTF-16 by Wide and Utf8. Found rows and the progress bar travel as private messages to
 * the dialog's thread, and a heap FoundRow's ownership moves through the message queue. Sorting
 * hands a stack SortKey and CompareRowsCallback to the list, and an optional subclass paints the
 * list's window text while it has no rows. WaitDispatching lets the dialog's thread wait on a
 * search event while it still handles the messages the search thread sends it.
 */
#include "ui/win32/win32_ports.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/dialog_search.h"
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
  // Nothing thrown may unwind through the list view's sorting frames.
  try {
    const auto* key = reinterpret_cast<const SortKey*>(sortKey);
    return CompareRows(reinterpret_cast<const RowTag*>(a), reinterpret_cast<const RowTag*>(b), key->column,
                       key->ascending);
  } catch (...) {
    // A failed comparison ranks the pair as equal.
    return 0;
  }
}

// Written once by the entry point, before any export runs; read-only after.
HINSTANCE g_libraryModule = nullptr;

// The id this file's subclass is installed and removed under.
constexpr UINT_PTR kEmptyTextSubclass = 0xD7A1;

// The list's window text, centred under its header, in the list's font.
void PaintEmptyText(HWND list) {
  wchar_t text[256];
  const int length = GetWindowTextW(list, text, 256);
  // No window text, nothing drawn.
  if (length <= 0) return;
  RECT area;
  GetClientRect(list, &area);
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  RECT headerRect;
  // The header's height, so the text starts below the column captions and not under them.
  if (header != nullptr && IsWindowVisible(header) && GetWindowRect(header, &headerRect))
    area.top += headerRect.bottom - headerRect.top;
  // 10 pixels at 96 DPI, scaled: at 144 DPI the gap is 15.
  area.top += MulDiv(10, WindowDpi(list), 96);
  HDC dc = GetDC(list);
  if (dc == nullptr) return;
  auto font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
  // The list's font is selected only if it has one, and the DC's previous font is put back before
  // release.
  HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, text, length, &area, DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  if (previous != nullptr) SelectObject(dc, previous);
  ReleaseDC(list, dc);
}

LRESULT CALLBACK EmptyTextProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  // WM_NCDESTROY is the list's last message, so the subclass is removed there before the default
  // handling.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(list, EmptyTextProc, kEmptyTextSubclass);
  const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
  // Drawn after the default painting, so the text lies over the empty list rather than being
  // painted over.
  if (message == WM_PAINT && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0) PaintEmptyText(list);
  return result;
}

}  // namespace

// Two passes: the first measures the UTF-16 length, the second converts. Empty input, or input the
// conversion rejects, gives an empty string.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, &wide[0], length);
  return wide;
}

// The length is explicit, so `text` needs no terminator and none is counted or written into the
// result.
std::string Utf8(const wchar_t* text, int length) {
  if (text == nullptr || length <= 0) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
  return out;
}

// GetDpiForWindow first, then the screen DC's LOGPIXELSX, then 96 as the last resort.
int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up once: older systems (and older Wine) do not have it.
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr && window != nullptr) {
    const UINT dpi = getDpiForWindow(window);
    // A zero answer falls through to the system DPI.
    if (dpi != 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // A missing screen DC or a non-positive answer both give 96.
  return dpi > 0 ? dpi : 96;
}

void SetLibraryModule(void* module) { g_libraryModule = static_cast<HINSTANCE>(module); }

HINSTANCE LibraryModule() { return g_libraryModule; }

void InitListControls() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);
}

// --- Win32ListView ------------------------------------------------------

int Win32ListView::Count() { return static_cast<int>(Send(LVM_GETITEMCOUNT, 0, 0)); }

// The tag becomes the row's item data, read back by Tag and handed to CompareRowsCallback when
// sorting. Returns the new row's index, or -1 when the list refuses it.
int Win32ListView::InsertRow(int index, const std::string& text, RowTag* tag) {
  std::wstring wide = Wide(text);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  wide.push_back(L'\0');
  item.iItem = index;
  item.pszText = &wide[0];
  item.lParam = reinterpret_cast<LPARAM>(tag);
  return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

// Column 0 is the row's label; higher columns are its subitems.
void Win32ListView::SetCell(int row, int column, const std::string& text) {
  std::wstring wide = Wide(text);
  wide.push_back(L'\0');
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = &wide[0];
  Send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// At most 255 UTF-16 units come back: the buffer holds 256 with the terminator, and wcsnlen stops
// at 255 even when the answer points elsewhere.
std::string Win32ListView::Cell(int row, int column) {
  wchar_t buffer[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = 256;
  Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  // The list may answer with a pointer to its own copy instead of filling ours.
  const wchar_t* text = item.pszText != nullptr ? item.pszText : buffer;
  return Utf8(text, static_cast<int>(wcsnlen(text, 255)));
}

// A row the list cannot read gives nullptr.
RowTag* Win32ListView::Tag(int row) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) == FALSE) return nullptr;
  return reinterpret_cast<RowTag*>(item.lParam);
}

void Win32ListView::DeleteAll() { Send(LVM_DELETEALLITEMS, 0, 0); }

// LVM_SORTITEMS takes the sort argument in wParam and the compare function in lParam; the call
// returns only after every comparison has run.
void Win32ListView::Sort(int column, bool ascending) {
  SortKey key{column, ascending};
  Send(LVM_SORTITEMS, reinterpret_cast<WPARAM>(&key), reinterpret_cast<LPARAM>(&CompareRowsCallback));
  // The header shows the order: an arrow on the sorted column, none elsewhere.
  HWND header = reinterpret_cast<HWND>(Send(LVM_GETHEADER, 0, 0));
  // Only the first kColumnCount header items are touched; an item that cannot be read is skipped.
  for (int c = 0; header != nullptr && c < kColumnCount; ++c) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    if (SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item)) == FALSE) continue;
    // Only the two arrow bits change; the item's other format bits stay as they were.
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (c == column) item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
    SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item));
  }
  // The chosen row stays in view wherever the sort put it.
  const int selected = Selected();
  if (selected >= 0) Send(LVM_ENSUREVISIBLE, static_cast<WPARAM>(selected), FALSE);
}

// Changes only this row's state: other rows keep their selection, and the row is not scrolled into
// view.
void Win32ListView::SelectAndFocus(int row) {
  LVITEMW item{};
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  Send(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Searching from -1 starts at the first row; the answer is the first selected row, or -1 when none
// is.
int Win32ListView::Selected() {
  return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
}

int Win32ListView::SelectedCount() { return static_cast<int>(Send(LVM_GETSELECTEDCOUNT, 0, 0)); }

// Every column is left-aligned, and `width` is in pixels.
void Win32ListView::InsertColumn(int column, const std::string& header, int width) {
  std::wstring wide = Wide(header);
  wide.push_back(L'\0');
  LVCOLUMNW item{};
  item.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  item.fmt = LVCFMT_LEFT;
  item.cx = width;
  item.pszText = &wide[0];
  item.iSubItem = column;
  Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
}

// The width travels in the low word of lParam.
void Win32ListView::SetColumnWidth(int column, int width) {
  Send(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0));
}

// A stored DPI wins; 0 means none was set, so the list's own DPI is asked each time.
int Win32ListView::Dpi() const { return dpi_.load() > 0 ? dpi_.load() : WindowDpi(list_); }

// Example: at 144 DPI the margin is MulDiv(20, 144, 96) = 30 pixels for column 0 and 21 for the
// others.
int Win32ListView::CellWidth(int row, int column, int dpi) {
  wchar_t text[256];
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 256;
  text[0] = L'\0';
  Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  const wchar_t* shown = item.pszText != nullptr ? item.pszText : text;
  // The list's margins either side of a cell's text; column 0 indents its
  // label further.
  return static_cast<int>(Send(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(shown))) +
         MulDiv(column == 0 ? 20 : 14, dpi, 96);
}

// Each column becomes as wide as the widest of its caption plus the header margin and every cell
// with its margin.
void Win32ListView::FitColumns() {
  const int dpi = Dpi();
  // The header's margins, with room for the sort arrow.
  const int headerMargin = MulDiv(34, dpi, 96);
  const int rows = Count();
  wchar_t text[256];
  for (int c = 0; c < kColumnCount; ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = text;
    column.cchTextMax = 256;
    text[0] = L'\0';
    // A column that cannot be read keeps its width.
    if (Send(LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column)) == FALSE) continue;
    int width = static_cast<int>(Send(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text))) + headerMargin;
    // One text read and one width measurement per cell: rows times columns messages.
    for (int r = 0; r < rows; ++r) width = std::max(width, CellWidth(r, c, dpi));
    Send(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), MAKELPARAM(width, 0));
  }
}

// Only widens, never narrows, so a newly added row costs one pass over its own cells.
void Win32ListView::FitRow(int row) {
  const int dpi = Dpi();
  for (int c = 0; c < kColumnCount; ++c) {
    const int width = CellWidth(row, c, dpi);
    if (width > static_cast<int>(Send(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0)))
      Send(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), MAKELPARAM(width, 0));
  }
}

void Win32ListView::SetEmptyText(const std::string& text) {
  // Also the list's name for screen readers while it is empty.
  SetWindowTextW(list_, Wide(text).c_str());
  // Repaints the whole list so the text shows at once when it is empty.
  InvalidateRect(list_, nullptr, TRUE);
}

// Installing under the same id again replaces the earlier entry instead of stacking a second one.
void Win32ListView::DrawEmptyText() { SetWindowSubclass(list_, EmptyTextProc, kEmptyTextSubclass, 0); }

void Win32ListView::SetFullRowSelect() {
  Send(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

// --- Win32Controls ------------------------------------------------------

void Win32Controls::Enable(int id, bool enabled) { EnableWindow(GetDlgItem(dialog_, id), enabled ? TRUE : FALSE); }

void Win32Controls::Show(int id, bool shown) { ShowWindow(GetDlgItem(dialog_, id), shown ? SW_SHOW : SW_HIDE); }

void Win32Controls::SetText(int id, const std::string& text) { SetDlgItemTextW(dialog_, id, Wide(text).c_str()); }

// The buffer holds `limit` units plus the terminator, so at most `limit` UTF-16 units are read:
// limit 15 gives a 16-unit buffer and a result of up to 15 units.
std::string Win32Controls::Text(int id, size_t limit) {
  std::vector<wchar_t> buffer(limit + 1, L'\0');
  const UINT length = GetDlgItemTextW(dialog_, id, buffer.data(), static_cast<int>(buffer.size()));
  return Utf8(buffer.data(), static_cast<int>(length < buffer.size() ? length : limit));
}

void Win32Controls::SetTitle(const std::string& text) { SetWindowTextW(dialog_, Wide(text).c_str()); }

// Paints whatever is already invalid, in the dialog and all its children, right away; nothing new
// is invalidated.
void Win32Controls::Repaint() { RedrawWindow(dialog_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

// --- Win32Host, Win32MessageBoxes ----------------------------------------

void Win32Host::PostCommand(uint32_t code, uint32_t cookie) {
  // Without a host window the post would land in this thread's own queue.
  if (host_ == nullptr) return;
  // The code goes in wParam and the cookie in lParam; the call returns without waiting for the
  // host.
  PostMessageA(host_, WM_COMMAND, static_cast<WPARAM>(code), static_cast<LPARAM>(cookie));
}

// The text is kept so TakeLastShown can tell which box was shown; the TCP/IP dialog compares it
// with its refusal texts to pick the field to focus. With `owned` false the box has no owner.
void Win32MessageBoxes::Show(const std::string& text, const std::string& caption, bool owned) {
  lastShown_ = text;
  MessageBoxW(owned ? owner_ : nullptr, Wide(text).c_str(), Wide(caption).c_str(), MB_OK);
}

// True only for Yes.
bool Win32MessageBoxes::Ask(const std::string& text, const std::string& caption) {
  return MessageBoxW(owner_, Wide(text).c_str(), Wide(caption).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// --- Win32Event ---------------------------------------------------------

Win32Event::Win32Event() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

Win32Event::~Win32Event() {
  // The handle is null when CreateEventA failed, and then there is nothing to close.
  if (event_ != nullptr) CloseHandle(event_);
}

void Win32Event::Set() { SetEvent(event_); }
void Win32Event::Reset() { ResetEvent(event_); }
// A zero timeout polls without blocking; being manual-reset, the event stays set after the check.
bool Win32Event::IsSet() { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }

bool Win32Event::Wait(int64_t milliseconds) {
  // Any negative value waits without limit: -1 gives INFINITE.
  const DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
  return WaitForSingleObject(event_, limit) == WAIT_OBJECT_0;
}

// --- Win32Dialog --------------------------------------------------------

void Win32Dialog::PostStartSearch() { PostMessageA(dialog_, MSG_START_SEARCH, 0, 0); }

// Returns only after the dialog's thread has handled the message, unlike PostStartSearch, which
// returns at once.
void Win32Dialog::SendStartSearch() { SendMessageA(dialog_, MSG_START_SEARCH, 0, 0); }

// The search's progress shows inside the dialog: the dialog's own thread
// shows and animates its bar (a search thread handles no messages).
void Win32Dialog::OpenProgress() { PostMessageW(dialog_, kMsgProgress, 1, 0); }

// Posted like OpenProgress, so the two reach the dialog's thread in the order this thread calls
// them.
void Win32Dialog::CloseProgress() { PostMessageW(dialog_, kMsgProgress, 0, 0); }

void Win32Dialog::PostFoundRow(std::unique_ptr<FoundRow> row) {
  // The queue holds it now; a window that is gone takes nothing.
  FoundRow* posted = row.release();
  // If the post fails the row is freed here; once posted, whoever handles the message takes it
  // through TakeFoundRow.
  if (!PostMessageW(dialog_, kMsgRowFound, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

// Sent, not posted: returns only after the dialog's thread has handled it.
void Win32Dialog::FlushFoundRows() { SendMessageW(dialog_, kMsgFlushRows, 0, 0); }

// The returned pointer owns the row, so each message's lParam may be taken only once; a zero
// lParam gives an empty pointer.
std::unique_ptr<FoundRow> TakeFoundRow(LPARAM lParam) {
  return std::unique_ptr<FoundRow>(reinterpret_cast<FoundRow*>(lParam));
}

// The start tick is kept in the bar's GWLP_USERDATA for AdvanceSearchProgress; the 100 ms timer
// drives it. SW_SHOWNA shows the bar without activating it.
void ShowSearchProgress(HWND dialog, bool on) {
  HWND bar = GetDlgItem(dialog, kProgressBar);
  if (bar == nullptr) return;
  if (on) {
    // The bar runs from 0 to kProgressSteps and starts empty.
    SendMessageW(bar, PBM_SETRANGE32, 0, kProgressSteps);
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    SetWindowLongPtrW(bar, GWLP_USERDATA, static_cast<LONG_PTR>(GetTickCount()));
    ShowWindow(bar, SW_SHOWNA);
    SetTimer(dialog, kProgressTimer, 100, nullptr);
  } else {
    KillTimer(dialog, kProgressTimer);
    ShowWindow(bar, SW_HIDE);
  }
}

void AdvanceSearchProgress(HWND dialog) {
  HWND bar = GetDlgItem(dialog, kProgressBar);
  if (bar == nullptr) return;
  // The search takes its wait and a little more: the bar fills over that
  // time and holds short of the end until the search is over.
  const DWORD started = static_cast<DWORD>(GetWindowLongPtrW(bar, GWLP_USERDATA));
  // If the wait were 2 seconds, expected is 2500 ms; 1250 ms spent gives MulDiv(1250, 95, 2500) =
  // 48, and the bar stops at 95 however long the search takes.
  const DWORD expected = static_cast<DWORD>(kDialogSearchWaitSeconds) * 1000u + 500u;
  // The unsigned subtraction still gives the elapsed time across GetTickCount's wrap.
  const DWORD spent = std::min<DWORD>(GetTickCount() - started, expected);
  SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(MulDiv(static_cast<int>(spent), kProgressSteps - 5, static_cast<int>(expected))), 0);
}

// Runs the TCP/IP dialog modally, owned by this dialog and in its language, and returns the value
// it ends with.
int Win32Dialog::RunTcpipDialog(const uint8_t mac[6]) {
  const int id = DialogTemplate(Window::Tcpip, language_);
  TcpipDialogStart start{mac, language_};
  // The chosen row, to stay visible beside the dialog.
  HWND list = GetDlgItem(dialog_, kListControl);
  // Only the first selected row is used; none, or no list, leaves hasRow false.
  const int row = list != nullptr ? static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                                  MAKELPARAM(LVNI_SELECTED, 0)))
                                  : -1;
  if (row >= 0) {
    // LVM_GETITEMRECT reads the rectangle kind from `left` on input.
    start.row.left = LVIR_BOUNDS;
    if (SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&start.row)) != FALSE) {
      // From the list's client coordinates to screen coordinates, which PlaceOnOwner compares with
      // the work area.
      MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&start.row), 2);
      start.hasRow = true;
    }
  }
  // `start` lives in this frame, which lasts until the modal loop returns, so the dialog may read
  // it throughout WM_INITDIALOG.
  return static_cast<int>(DialogBoxParamW(LibraryModule(), MAKEINTRESOURCEW(id), dialog_, TcpipDlgProc,
                                          reinterpret_cast<LPARAM>(&start)));
}

void Win32Dialog::EndDialog(int result) { ::EndDialog(dialog_, result); }

// Waits for `event` while this thread keeps handling its messages, so the search thread's
// SendMessage calls to the dialog still get answered; other event kinds get a plain blocking wait.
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
    // MWMO_INPUTAVAILABLE also wakes for messages already queued, not only for ones that arrive
    // during the wait.
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) break;
    // Any other result is a failed wait, which falls back to blocking without dispatching.
    if (woke != WAIT_OBJECT_0 + 1) {
      event.Wait(-1);
      break;
    }
    // Sent messages (the search thread's list-view calls) are handled inside
    // PeekMessage; posted ones are dispatched as a message loop would.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The quit is held back so the wait keeps pumping until the event is set.
        quit = true;
        quitCode = message.wParam;
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // A quit request belongs to the loop outside: hand it back.
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

}  // namespace dravenix::ui

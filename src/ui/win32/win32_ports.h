// The dialogs' ports over real windows: list-view messages to control 1000,
// the dialog's other controls by id, the host window, message boxes, events
// and the dialog window itself. Every call that reaches a window is a
// message, so the search thread may use the ports of a dialog that belongs
// to another thread: SendMessage runs the call on the window's own thread.
#pragma once

#include "platform/win32/win32_support.h"

#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/ports.h"

namespace dravenix::ui {

// The library's own module: the dialog templates and the string tables are
// its resources, never the host's.
HINSTANCE LibraryModule();

// UTF-8 to UTF-16 and back: the windows are Unicode windows, filled through
// the wide API; the logic above speaks UTF-8.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const wchar_t* text, int length);

// The DPI `window` is drawn at: GetDpiForWindow where the system has it
// (per-monitor aware hosts), else the system DPI.
int WindowDpi(HWND window);

// Sent by systems with per-monitor DPI (the SDK headers of this build's
// target lack them): a top-level window's DPI changed, and its parent's did.
constexpr UINT kWmDpiChanged = 0x02E0;
constexpr UINT kWmDpiChangedAfterParent = 0x02E3;

// The search's progress inside a dialog: a bar (control kProgressBar, made
// by the dialogs that have room for one), shown and animated by the dialog's
// own thread on kMsgProgress (wParam 1 on, 0 off) and its timer.
constexpr UINT kMsgProgress = WM_USER + 7;
constexpr int kProgressBar = 1011;
constexpr UINT_PTR kProgressTimer = 0xD7A2;
constexpr int kProgressSteps = 100;
void ShowSearchProgress(HWND dialog, bool on);
void AdvanceSearchProgress(HWND dialog);

// Rows a search finds while it runs: kMsgRowFound carries an owned FoundRow
// in lParam, posted by a broadcast worker; kMsgFlushRows, sent by the search
// thread, has the dialog take every one still queued. Whatever handles them
// owns the row: ShowFoundRow, or freed.
constexpr UINT kMsgRowFound = WM_USER + 8;
constexpr UINT kMsgFlushRows = WM_USER + 9;
std::unique_ptr<FoundRow> TakeFoundRow(LPARAM lParam);
// Takes every kMsgRowFound queued for `dialog`, in order, and hands each to
// `take` (which may drop it).
template <typename Take>
void DrainFoundRows(HWND dialog, Take&& take) {
  MSG message;
  while (PeekMessageW(&message, dialog, kMsgRowFound, kMsgRowFound, PM_REMOVE)) take(TakeFoundRow(message.lParam));
}

// Registers the list-view and progress-bar classes; needed before a template that holds one is
// created.
void InitListControls();

// Runs a message handler of a dialog procedure so that nothing thrown
// unwinds through the window system's frames; `onFailure` is the answer then.
template <typename Handler>
INT_PTR GuardedHandler(INT_PTR onFailure, Handler&& handler) noexcept {
  try {
    return handler();
  } catch (...) {
    return onFailure;
  }
}

class Win32ListView : public ListViewPort {
 public:
  explicit Win32ListView(HWND list) : list_(list) {}

  int Count() override;
  int InsertRow(int index, const std::string& text, RowTag* tag) override;
  void SetCell(int row, int column, const std::string& text) override;
  std::string Cell(int row, int column) override;
  RowTag* Tag(int row) override;
  void DeleteAll() override;
  void Sort(int column, bool ascending) override;
  void SelectAndFocus(int row) override;
  int Selected() override;
  int SelectedCount() override;
  void InsertColumn(int column, const std::string& header, int width) override;
  void SetColumnWidth(int column, int width) override;
  void FitColumns() override;
  void FitRow(int row) override;

  void SetEmptyText(const std::string& text) override;

  // Full-row selection, as every list of the library has it.
  void SetFullRowSelect();
  // From now on the list draws its window text (SetEmptyText) while it has
  // no rows. On the list's own thread, once.
  void DrawEmptyText();
  HWND Handle() const { return list_; }
  // The DPI FitColumns measures its margins at, once the dialog has taken a
  // new DPI (0: the window's own).
  void SetDpi(int dpi) { dpi_.store(dpi); }

 private:
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) { return SendMessageW(list_, message, wParam, lParam); }
  int Dpi() const;
  // A cell's text width with the list's margins either side at `dpi`.
  int CellWidth(int row, int column, int dpi);

  HWND list_;
  // Set on the dialog's thread, read by FitColumns on the search thread too.
  std::atomic<int> dpi_{0};
};

class Win32Controls : public ControlsPort {
 public:
  explicit Win32Controls(HWND dialog) : dialog_(dialog) {}

  void Enable(int id, bool enabled) override;
  void Show(int id, bool shown) override;
  void SetText(int id, const std::string& text) override;
  std::string Text(int id, size_t limit) override;
  void SetTitle(const std::string& text) override;
  void Repaint() override;

 private:
  HWND dialog_;
};

// Posts to one dialog's host window, fixed when the dialog is made.
class Win32Host : public HostPort {
 public:
  explicit Win32Host(HWND host) : host_(host) {}
  void PostCommand(uint32_t code, uint32_t cookie) override;

 private:
  const HWND host_;
};

class Win32MessageBoxes : public MessageBoxPort {
 public:
  explicit Win32MessageBoxes(HWND owner) : owner_(owner) {}
  void Show(const std::string& text, const std::string& caption, bool owned) override;
  bool Ask(const std::string& text, const std::string& caption) override;
  // The text of the last box shown, then forgotten.
  std::string TakeLastShown() { return std::move(lastShown_); }

 private:
  HWND owner_;
  std::string lastShown_;
};

// A manual-reset event, not signalled at first.
class Win32Event : public WaitableEvent {
 public:
  Win32Event();
  ~Win32Event() override;
  Win32Event(const Win32Event&) = delete;
  Win32Event& operator=(const Win32Event&) = delete;

  void Set() override;
  void Reset() override;
  bool IsSet() override;
  bool Wait(int64_t milliseconds) override;
  HANDLE Handle() const { return event_; }

 private:
  HANDLE event_;
};

// The list dialogs' window: the start-search message, the progress bar
// inside it, the TCP/IP dialog and the end of a modal run, each window in the
// dialog's language.
class Win32Dialog : public DialogPort {
 public:
  Win32Dialog(HWND dialog, int32_t language) : dialog_(dialog), language_(language) {}

  void PostStartSearch() override;
  void SendStartSearch() override;
  void OpenProgress() override;
  void CloseProgress() override;
  void PostFoundRow(std::unique_ptr<FoundRow> row) override;
  void FlushFoundRows() override;
  int RunTcpipDialog(const uint8_t mac[6]) override;
  void EndDialog(int result) override;
  void WaitDispatching(WaitableEvent& event) override;

 private:
  HWND dialog_;
  const int32_t language_;
};

}  // namespace dravenix::ui

// The dialogs' ports over real windows: list-view messages to control 1000,
// the dialog's other controls by id, the host window, message boxes, events
// and the dialog window itself. Every call that reaches a window is a
// message, so the search thread may use the ports of a dialog that belongs
// to another thread: SendMessage runs the call on the window's own thread.
#pragma once

#include "platform/win32/win32_support.h"

#include <commctrl.h>

#include <cstdint>
#include <string>

#include "ui/ports.h"

namespace dravenix::ui {

// The library's own module: the dialog templates and the string tables are
// its resources, never the host's.
HINSTANCE LibraryModule();

// Registers the list-view class; needed before a template that holds one is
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

  // Full-row selection, as every list of the library has it.
  void SetFullRowSelect();
  HWND Handle() const { return list_; }

 private:
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) { return SendMessageA(list_, message, wParam, lParam); }

  HWND list_;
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

 private:
  HWND owner_;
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

// The list dialogs' window: the start-search message, the progress window
// of their search thread, the TCP/IP dialog and the end of a modal run, each
// window in the dialog's language.
class Win32Dialog : public DialogPort {
 public:
  Win32Dialog(HWND dialog, int32_t language) : dialog_(dialog), language_(language) {}

  void PostStartSearch() override;
  void SendStartSearch() override;
  void OpenProgress() override;
  void CloseProgress() override;
  int RunTcpipDialog(const uint8_t mac[6]) override;
  void EndDialog(int result) override;
  void WaitDispatching(WaitableEvent& event) override;

 private:
  HWND dialog_;
  const int32_t language_;
  HWND progress_ = nullptr;  // made and destroyed by the search thread
};

}  // namespace dravenix::ui

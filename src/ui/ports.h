// The seams between the dialogs' logic and the windows that show it. The
// logic never touches a window handle; the Win32 build implements these
// with window and list-view messages, the tests with headless recorders
// (headless_ports.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "discovery/device_record.h"

namespace dravenix::ui {

// A row's item data: the device's index in its search's list, its node type,
// a copy of its record, so that sorting, the configure action and the
// feature query act on the device the row shows whatever searches follow,
// and whether the device needs an address (at the factory address, or
// link-local where a local interface is not), decided when the row is filled.
struct RowTag {
  RowTag(int32_t index_, discovery::DeviceRecord device_, bool needsAddress_ = false)
      : index(index_), nodeType(device_.nodeType), needsAddress(needsAddress_), device(std::move(device_)) {}
  int32_t index = 0;
  int32_t nodeType = 0;
  bool needsAddress = false;
  discovery::DeviceRecord device;
};

// A row a search found while it runs: made on a broadcast worker, handed by
// value to the dialog's thread, which shows it (the list then owns its tag)
// or drops it. The five texts are the columns' (node name, IP address, model,
// location, MAC address).
struct FoundRow {
  std::unique_ptr<RowTag> tag;
  std::string cells[5];
};

// The device list (control 1000 of a dialog) in report view.
class ListViewPort {
 public:
  virtual ~ListViewPort() = default;
  virtual int Count() = 0;
  // Inserts a row at `index` with the column 0 text and the tag as item
  // data; returns the new row's index, or -1.
  virtual int InsertRow(int index, const std::string& text, RowTag* tag) = 0;
  virtual void SetCell(int row, int column, const std::string& text) = 0;
  // At most 255 characters, as the list gives them.
  virtual std::string Cell(int row, int column) = 0;
  virtual RowTag* Tag(int row) = 0;
  // Removes every row; the tags are the caller's to free first.
  virtual void DeleteAll() = 0;
  // Sorts the rows with CompareRows(tagA, tagB, column, ascending).
  virtual void Sort(int column, bool ascending) = 0;
  virtual void SelectAndFocus(int row) = 0;
  // The first selected row, or -1.
  virtual int Selected() = 0;
  virtual int SelectedCount() = 0;
  virtual void InsertColumn(int column, const std::string& header, int width) = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
  // Makes every column as wide as the widest of its header and its cells as
  // the list draws them, with the list's margins at its window's DPI.
  virtual void FitColumns() = 0;
  // Widens the columns that `row`'s texts do not fit in (never narrows one):
  // rows added one by one stay readable without measuring the whole list.
  virtual void FitRow(int row) = 0;
  // The text the list shows while it has no rows (empty: none).
  virtual void SetEmptyText(const std::string& text) = 0;
};

// The other controls of a dialog, by id, and the dialog itself.
class ControlsPort {
 public:
  virtual ~ControlsPort() = default;
  virtual void Enable(int id, bool enabled) = 0;
  virtual void Show(int id, bool shown) = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  // At most `limit` characters.
  virtual std::string Text(int id, size_t limit) = 0;
  virtual void SetTitle(const std::string& text) = 0;
  // Repaints the dialog at once, before a long call.
  virtual void Repaint() = 0;
};

// The host application's window: notifications are posted to it as
// WM_COMMAND with the code in wParam and the cookie in lParam.
class HostPort {
 public:
  virtual ~HostPort() = default;
  virtual void PostCommand(uint32_t code, uint32_t cookie) = 0;
};

// Message boxes with an OK button; `owned` false shows one without an owner.
class MessageBoxPort {
 public:
  virtual ~MessageBoxPort() = default;
  virtual void Show(const std::string& text, const std::string& caption, bool owned) = 0;
  // A question with Yes and No, owned by the dialog: true for Yes.
  virtual bool Ask(const std::string& text, const std::string& caption) = 0;
};

// The dialog window itself: what its logic asks of the window system.
class DialogPort {
 public:
  virtual ~DialogPort() = default;
  // Posts MSG_START_SEARCH to this dialog (handled later on its own thread).
  virtual void PostStartSearch() = 0;
  // Sends MSG_START_SEARCH to this dialog and returns once it is handled.
  virtual void SendStartSearch() = 0;
  // On a search thread: the search's progress shown inside the dialog, and
  // taken away.
  virtual void OpenProgress() = 0;
  virtual void CloseProgress() = 0;
  // On a broadcast worker: hands a row of the running search to the dialog's
  // thread, whose logic shows it (OnRowFound); freed there when the dialog is
  // going. Never blocks.
  virtual void PostFoundRow(std::unique_ptr<FoundRow> row) = 0;
  // On the search thread, once the search's workers have ended: returns when
  // every row posted before is in the list (or freed).
  virtual void FlushFoundRows() = 0;
  // Runs the TCP/IP address dialog modally, owned by this dialog, for the
  // device with this MAC.
  virtual int RunTcpipDialog(const uint8_t mac[6]) = 0;
  virtual void EndDialog(int result) = 0;
  // Waits until the event is signalled while this thread keeps handling its
  // messages: a search thread may be sending list-view messages to it.
  virtual void WaitDispatching(class WaitableEvent& event) = 0;
};

// A manual-reset event the logic and its ports share.
class WaitableEvent {
 public:
  virtual ~WaitableEvent() = default;
  virtual void Set() = 0;
  virtual void Reset() = 0;
  virtual bool IsSet() = 0;
  // Waits up to `milliseconds` (below 0: no limit); true when signalled.
  virtual bool Wait(int64_t milliseconds) = 0;
};

}  // namespace dravenix::ui

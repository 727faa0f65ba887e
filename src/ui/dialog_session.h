// One list dialog's session: what it was opened with (language, host window,
// cookie) and what it keeps while it is open (its rows, their sort direction,
// the row last reported to the host). The list panel and the modal list each
// own one and hand it to their search thread; no two dialogs share anything
// of it, so a dialog opened later changes nothing of one that is open.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "ui/ports.h"

namespace dravenix::ui {

// What a dialog export was given: fixed for the dialog's life, a value.
struct SessionSettings {
  int32_t language = 0;          // an accepted language index
  void* hostWindow = nullptr;    // notifications go here
  uint32_t hostCookie = 0;       // lParam of every notification
};

// Threads: the settings are fixed before the dialog's window exists and read
// by its thread and its search thread. The rows and the host are ports whose
// calls reach the dialog's own thread (messages sent to it on Windows). The
// sort direction is an atomic: the search thread sets it before it sorts a new
// list, the dialog's thread flips it on a header click. The last reported row
// is the dialog's thread's only.
class DialogSession {
 public:
  DialogSession(const SessionSettings& settings, ListViewPort& rows, HostPort& host)
      : settings_(settings), rows_(rows), host_(host) {}
  DialogSession(const DialogSession&) = delete;
  DialogSession& operator=(const DialogSession&) = delete;

  const SessionSettings& Settings() const { return settings_; }
  int32_t Language() const { return settings_.language; }
  // The text of `key` in this dialog's language.
  std::string Text(int key) const;
  ListViewPort& Rows() { return rows_; }

  // Posts a notification to this dialog's host window with its cookie.
  void Notify(uint32_t code);

  bool Ascending() const { return ascending_.load(); }
  // A new list: ascending by node name.
  void SortNewList();
  // A header click: sorts by `column` in the direction in effect, then flips
  // it. A click on the column the list is already sorted by, in that very
  // direction, would change nothing: it sorts the other way at once.
  void SortByClickedColumn(int column);

  // A row change on the dialog's thread: true when `row` is not the row
  // reported last, which it then becomes. The first row counts as reported
  // when the session starts; it is never reset while the session lasts.
  bool TakeRowToReport(int row);

 private:
  const SessionSettings settings_;
  ListViewPort& rows_;
  HostPort& host_;
  std::atomic<bool> ascending_{true};
  // How the rows are sorted now (-1: not yet); same threads as the direction.
  std::atomic<int> sortedColumn_{-1};
  std::atomic<bool> sortedAscending_{true};
  int lastReportedRow_ = 0;
};

}  // namespace dravenix::ui

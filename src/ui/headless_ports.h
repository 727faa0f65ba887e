// In-memory ports that record what the dialogs' logic does, for tests and
// for the tool's headless paths.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/threads.h"
#include "ui/ports.h"

namespace dravenix::ui {

// Declared here and defined in list_rows.cpp, so that Sort orders rows exactly as the list-view
// sort callback does.
int CompareRows(const RowTag* a, const RowTag* b, int column, bool ascending);

// Rows live in a vector in display order; setters ignore out-of-range rows, and getters read them
// as empty text or null.
class HeadlessListView : public ListViewPort {
 public:
  struct Row {
    std::string cells[5];
    RowTag* tag = nullptr;
    bool selected = false;
    bool focused = false;
  };

  int Count() override { return static_cast<int>(rows.size()); }
  int InsertRow(int index, const std::string& text, RowTag* tag) override {
    // An index past the end appends and a negative one prepends: with three rows, index 7 inserts
    // at 3 and returns 3.
    index = std::max(0, std::min(index, Count()));
    Row r;
    r.cells[0] = text;
    r.tag = tag;
    rows.insert(rows.begin() + index, r);
    return index;
  }
  void SetCell(int row, int column, const std::string& text) override {
    if (Valid(row) && column >= 0 && column < 5) rows[static_cast<size_t>(row)].cells[column] = text;
  }
  std::string Cell(int row, int column) override {
    if (!Valid(row) || column < 0 || column >= 5) return std::string();
    // Returns at most the first 255 bytes of the stored cell text.
    return rows[static_cast<size_t>(row)].cells[column].substr(0, 255);
  }
  RowTag* Tag(int row) override { return Valid(row) ? rows[static_cast<size_t>(row)].tag : nullptr; }
  // Drops the rows without freeing their tags; ClearRows deletes each tag before calling this.
  void DeleteAll() override { rows.clear(); }
  void Sort(int column, bool ascending) override {
    // Stable: rows that CompareRows calls equal, such as those with a null tag or an unknown
    // column, keep their order.
    std::stable_sort(rows.begin(), rows.end(), [column, ascending](const Row& a, const Row& b) {
      return CompareRows(a.tag, b.tag, column, ascending) < 0;
    });
  }
  // Clears every row's flags first, so at most one row is selected; an invalid row leaves none
  // selected.
  void SelectAndFocus(int row) override {
    for (Row& r : rows) r.selected = r.focused = false;
    if (Valid(row)) rows[static_cast<size_t>(row)].selected = rows[static_cast<size_t>(row)].focused = true;
  }
  int Selected() override {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].selected) return static_cast<int>(i);
    return -1;
  }
  int SelectedCount() override {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.selected; }));
  }
  void InsertColumn(int column, const std::string& header, int width) override {
    columns[column] = {header, width};
  }
  void SetColumnWidth(int column, int width) override { columns[column].second = width; }
  void FitColumns() override { ++fits; }
  void FitRow(int) override { ++rowFits; }
  void SetEmptyText(const std::string& text) override { emptyText = text; }

  std::vector<Row> rows;
  std::map<int, std::pair<std::string, int>> columns;  // header, width
  int fits = 0;
  int rowFits = 0;
  std::string emptyText;

 private:
  bool Valid(int row) const { return row >= 0 && static_cast<size_t>(row) < rows.size(); }
};

class HeadlessControls : public ControlsPort {
 public:
  void Enable(int id, bool on) override { enabled[id] = on; }
  void Show(int id, bool on) override { shown[id] = on; }
  void SetText(int id, const std::string& text) override { texts[id] = text; }
  // An id never set reads as empty (operator[] inserts an empty entry); the text is cut to limit
  // bytes.
  std::string Text(int id, size_t limit) override { return texts[id].substr(0, limit); }
  void SetTitle(const std::string& text) override { title = text; }
  void Repaint() override { ++repaints; }

  std::map<int, bool> enabled;
  std::map<int, bool> shown;
  std::map<int, std::string> texts;
  std::string title;
  int repaints = 0;
};

// Thread-safe: the search run posts from its own thread.
class HeadlessHost : public HostPort {
 public:
  // Locked because a search thread posts while another thread may read.
  void PostCommand(uint32_t code, uint32_t cookie) override {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.emplace_back(code, cookie);
  }
  // Returns a copy taken under the lock, so the caller can inspect it while posts continue.
  std::vector<std::pair<uint32_t, uint32_t>> Posted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<uint32_t, uint32_t>> posted_;
};

class HeadlessMessageBoxes : public MessageBoxPort {
 public:
  struct Box {
    std::string text, caption;
    bool owned;
  };
  void Show(const std::string& text, const std::string& caption, bool owned) override {
    shown.push_back({text, caption, owned});
  }
  bool Ask(const std::string& text, const std::string& caption) override {
    // Questions are recorded with owned set to true, and all get the same preset answer.
    asked.push_back({text, caption, true});
    return answer;
  }
  std::vector<Box> shown;
  std::vector<Box> asked;
  bool answer = false;  // what every question is answered
};

class HeadlessEvent : public WaitableEvent {
 public:
  void Set() override { event_.Set(); }
  void Reset() override { event_.Reset(); }
  // A zero-timeout wait reports whether the event is set without blocking.
  bool IsSet() override { return event_.Wait(0); }
  bool Wait(int64_t milliseconds) override { return event_.Wait(milliseconds); }

 private:
  platform::ManualResetEvent event_;
};

// The dialog window without a window: posted and sent messages go to the
// hooks a test installs (a sent one runs at once, as SendMessage would).
class HeadlessDialog : public DialogPort {
 public:
  // Hooks run at once on the calling thread, which may be the search thread, so a test can drive
  // OnStartSearch from them.
  void PostStartSearch() override {
    ++postedStarts;
    if (onPostStart) onPostStart();
  }
  void SendStartSearch() override {
    ++sentStarts;
    if (onSendStart) onSendStart();
  }
  void OpenProgress() override { ++progressOpened; }
  void CloseProgress() override { ++progressClosed; }
  // Locked because rows come from the search thread.
  void PostFoundRow(std::unique_ptr<FoundRow> row) override {
    std::lock_guard<std::mutex> lock(foundLock);
    found.push_back(std::move(row));
  }
  void FlushFoundRows() override {
    ++flushes;
    if (onFlush) onFlush();
  }
  // Keeps the MAC for inspection and returns the hook's result, or 2 when no hook is installed.
  int RunTcpipDialog(const uint8_t mac[6]) override {
    std::copy(mac, mac + 6, tcpipMac);
    return onTcpip ? onTcpip() : 2;
  }
  void EndDialog(int result) override { endResult = result; }
  // Only waits on the event; no messages are pumped meanwhile.
  void WaitDispatching(WaitableEvent& event) override { event.Wait(-1); }

  std::function<void()> onPostStart, onSendStart, onFlush;
  // The rows posted during searches, in order; under foundLock while one runs.
  std::mutex foundLock;
  std::vector<std::unique_ptr<FoundRow>> found;
  std::atomic<int> flushes{0};
  std::function<int()> onTcpip;
  // Atomic because the search thread opens and closes progress and posts starts while another
  // thread reads the counts.
  std::atomic<int> postedStarts{0}, sentStarts{0}, progressOpened{0}, progressClosed{0};
  int endResult = 0;
  uint8_t tcpipMac[6] = {};  // the MAC the last TCP/IP dialog was opened for
};

}  // namespace dravenix::ui

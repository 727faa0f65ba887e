// What the modal list, the list panel and the dialog search run share: the
// columns, the row tags and their sort, the private messages and the
// notifications to the host window.
#pragma once

#include <atomic>
#include <cstdint>

#include "ui/ports.h"

namespace dravenix::ui {

constexpr uint32_t kWmUser = 0x400;
constexpr uint32_t MSG_START_SEARCH = kWmUser + 1;        // 0x401
constexpr uint32_t MSG_CONFIGURE_SELECTED = kWmUser + 5;  // 0x405

constexpr uint32_t NOTIFY_NEEDS_ADDRESS = 0x403;
constexpr uint32_t NOTIFY_UNCONFIGURED_SELECTED = 0x406;
constexpr uint32_t NOTIFY_CONFIGURED_SELECTED = 0x407;
constexpr uint32_t NOTIFY_LIST_FILLED = 0x408;

constexpr int kListControl = 1000;
constexpr int kColumnCount = 5;

struct ColumnSpec {
  int headerKey;  // string key of the header
  int width;      // pixels
};
// Node name, IP address, model name, location, MAC address.
extern const ColumnSpec kColumns[kColumnCount];

// Process-wide state of the dialogs.
struct DialogState {
  void* HostWindow = nullptr;
  std::atomic<uint32_t> HostCookie{0};
  std::atomic<int> SortAscending{1};
};
DialogState& Dialogs();

// The list-view sort callback: compares the two rows' records by column
// (1 numerically by address, 0/2/3/4 byte by byte); descending unless
// SortAscending is 1; other columns compare equal.
int CompareRows(const RowTag* a, const RowTag* b, int column);

// Sorts by the column in the direction in effect, then flips the direction.
void SortByClickedColumn(ListViewPort& list, int column);

// Posts a notification to the host window with HostCookie.
void Notify(HostPort& host, uint32_t code);

// Inserts the five columns with their headers in the current language.
void InsertColumns(ListViewPort& list);

// Frees every row's tag and deletes the rows.
void ClearRows(ListViewPort& list);

// Whether a row's address text marks a device that needs an address: the
// unconfigured label of the current language, or "APIPA".
bool NeedsAddressText(const std::string& text);

}  // namespace dravenix::ui

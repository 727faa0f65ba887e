// What the modal list, the list panel and the dialog search run share: the
// columns, the row tags and their sort, the private messages and the
// notifications to the host window.
#pragma once

#include <cstdint>
#include <string>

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
  int width;      // pixels at 96 dpi, before the columns are fitted to their texts
};
// Node name, IP address, model name, location, MAC address.
extern const ColumnSpec kColumns[kColumnCount];

// Texts as people read them: digit runs by value, the rest byte by byte,
// plain byte order as the tie-break. -1, 0 or 1.
int CompareNatural(const std::string& a, const std::string& b);

// The list-view sort callback: compares the two rows' records by column
// (1 numerically by address, 0/2/3 naturally, 4 byte by byte), ascending or
// descending; other columns compare equal.
int CompareRows(const RowTag* a, const RowTag* b, int column, bool ascending);

// Inserts the five columns with their headers in `language`.
void InsertColumns(ListViewPort& list, int32_t language);

// Frees every row's tag and deletes the rows.
void ClearRows(ListViewPort& list);

}  // namespace dravenix::ui

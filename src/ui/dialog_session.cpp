/*
 * Implements the session's text lookup, host notification and sort state; ascending_ holds the
 * direction the next header click uses, while sortedColumn_ and sortedAscending_ hold the order
 * the rows have now.
 */
#include "ui/dialog_session.h"

#include "ui/strings.h"

namespace dravenix::ui {

std::string DialogSession::Text(int key) const { return LoadText(key, settings_.language); }

void DialogSession::Notify(uint32_t code) { host_.PostCommand(code, settings_.hostCookie); }

void DialogSession::SortNewList() {
  ascending_.store(true);
  rows_.Sort(0, true);
  sortedColumn_.store(0);
  sortedAscending_.store(true);
}

void DialogSession::SortByClickedColumn(int column) {
  bool ascending = ascending_.load();
  // After a new list (column 0 ascending), a click on column 0 sorts descending at once.
  if (column == sortedColumn_.load() && ascending == sortedAscending_.load()) ascending = !ascending;
  rows_.Sort(column, ascending);
  sortedColumn_.store(column);
  sortedAscending_.store(ascending);
  ascending_.store(!ascending);
}

bool DialogSession::TakeRowToReport(int row) {
  if (row == lastReportedRow_) return false;
  lastReportedRow_ = row;
  return true;
}

}  // namespace dravenix::ui

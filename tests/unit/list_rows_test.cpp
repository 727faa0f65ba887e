// The list rows shared by the list dialogs: the column sort over the rows'
// records, the header-click direction, and the headless list view's sort.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/dialog_session.h"
#include "ui/headless_ports.h"
#include "ui/list_rows.h"

namespace dravenix::ui {
namespace {

struct Device {
  const char* name;
  const char* ip;
  const char* model;
  const char* location;
  uint8_t lastMacByte;
};

// Records in search order; every test gets them afresh.
const Device kDevices[] = {
    {"ABCD", "9.0.0.1", "m2", "Hall", 0x30},      // 0
    {"abc", "10.0.0.2", "m1", "hall", 0x0a},      // 1
    {"ABC", "192.0.0.192", "M3", "Hall 2", 0xf1},  // 2
    {"\xe9t\xe9", "169.254.7.7", "m1", "", 0x02},  // 3: a byte above 0x7f sorts after 'z'
    {"zeta", "10.0.0.10", "", "Annex", 0x31},     // 4
};

class ListRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Device& d : kDevices) {
      discovery::DeviceRecord r;
      r.nodeName = d.name;
      r.ipAddress = d.ip;
      r.modelName = d.model;
      r.location = d.location;
      const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, d.lastMacByte};
      std::memcpy(r.macAddress, mac, 6);
      r.nodeType = d.lastMacByte;
      records_.push_back(r);
    }
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kDevices)); ++i)
      tags_.emplace_back(i, records_[static_cast<size_t>(i)]);
  }
  void TearDown() override {
    for (HeadlessListView::Row& r : list_.rows) delete r.tag;
  }

  int Compare(int a, int b, int column, bool ascending) {
    return CompareRows(&tags_[static_cast<size_t>(a)], &tags_[static_cast<size_t>(b)], column, ascending);
  }

  // One row per record, in DeviceList order, column texts as a search fills them.
  void FillList() {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kDevices)); ++i) {
      const Device& d = kDevices[i];
      const int row = list_.InsertRow(list_.Count(), d.name, new RowTag(i, records_[static_cast<size_t>(i)]));
      list_.SetCell(row, 1, d.ip);
      list_.SetCell(row, 2, d.model);
      list_.SetCell(row, 3, d.location);
    }
  }

  std::vector<std::string> Column0() {
    std::vector<std::string> names;
    for (const HeadlessListView::Row& r : list_.rows) names.push_back(r.cells[0]);
    return names;
  }

  std::vector<discovery::DeviceRecord> records_;
  std::vector<RowTag> tags_;
  HeadlessListView list_;
  HeadlessHost host_;
};

TEST_F(ListRowsTest, CompareRowsByColumnInBothDirections) {
  struct Case {
    int a, b, column, ascending;
  };
  const Case cases[] = {
      // Node names: a prefix first, upper case before lower case.
      {2, 0, 0, -1},  // ABC < ABCD
      {0, 1, 0, -1},  // ABCD < abc
      {2, 1, 0, -1},  // ABC < abc
      {4, 3, 0, -1},  // 'z' < 0xe9: compared as unsigned bytes
      {2, 2, 0, 0},
      // Addresses as numbers, not texts: 9.0.0.1 < 10.0.0.2 < 10.0.0.10.
      {1, 0, 1, 1},
      {1, 4, 1, -1},
      {3, 2, 1, -1},  // 169.254.7.7 < 192.0.0.192 (the records, whatever the rows show)
      {2, 2, 1, 0},
      // Model and location texts.
      {1, 0, 2, -1},  // m1 < m2
      {2, 1, 2, -1},  // M3 < m1
      {4, 1, 2, -1},  // "" < m1
      {1, 2, 3, 1},   // hall > Hall 2
      {0, 2, 3, -1},  // Hall < Hall 2
      // MAC texts: lower-case hex.
      {3, 1, 4, -1},  // ...:02 < ...:0a
      {1, 0, 4, -1},  // ...:0a < ...:30
      {2, 4, 4, 1},   // ...:f1 > ...:31
      // Any other column: equal.
      {0, 1, 5, 0},
      {1, 0, 5, 0},
      {0, 1, 9, 0},
      {0, 1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rows " << c.a << ", " << c.b << " column " << c.column);
    EXPECT_EQ(Compare(c.a, c.b, c.column, true), c.ascending);
    EXPECT_EQ(Compare(c.b, c.a, c.column, true), -c.ascending);
    EXPECT_EQ(Compare(c.a, c.b, c.column, false), -c.ascending);
  }
}

TEST_F(ListRowsTest, CompareRowsWithoutATagIsEqual) {
  EXPECT_EQ(CompareRows(nullptr, &tags_[0], 0, true), 0);
  EXPECT_EQ(CompareRows(&tags_[0], nullptr, 1, false), 0);
}

TEST_F(ListRowsTest, SortKeepsEveryTagAndCellWithItsRow) {
  FillList();
  for (int column : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(column);
    list_.Sort(column, true);
    ASSERT_EQ(list_.Count(), 5);
    for (int row = 0; row < list_.Count(); ++row) {
      const RowTag* tag = list_.Tag(row);
      ASSERT_NE(tag, nullptr);
      const Device& d = kDevices[tag->index];
      EXPECT_EQ(list_.Cell(row, 0), d.name);
      EXPECT_EQ(list_.Cell(row, 1), d.ip);
      EXPECT_EQ(list_.Cell(row, 2), d.model);
      EXPECT_EQ(list_.Cell(row, 3), d.location);
      EXPECT_EQ(tag->nodeType, d.lastMacByte);
      if (row > 0) {
        EXPECT_LE(CompareRows(list_.Tag(row - 1), tag, column, true), 0);
      }
    }
  }
  list_.Sort(1, true);
  EXPECT_EQ(Column0(), (std::vector<std::string>{"ABCD", "abc", "zeta", "\xe9t\xe9", "ABC"}));
}

TEST(CompareNatural, AsPeopleReadThem) {
  const std::vector<std::string> sorted = {
      "",        "PRN-1",  "PRN-01a", "PRN-2",  "PRN-9", "PRN-10", "PRN-99", "PRN-100",
      "PRN-99999999999999999999999", "Room 2", "Room 10", "Room b", "prn-1", "prn-100x",
  };
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(CompareNatural(sorted[i], sorted[i]), 0) << sorted[i];
    for (size_t j = i + 1; j < sorted.size(); ++j) {
      EXPECT_EQ(CompareNatural(sorted[i], sorted[j]), -1) << sorted[i] << " < " << sorted[j];
      EXPECT_EQ(CompareNatural(sorted[j], sorted[i]), 1) << sorted[j] << " > " << sorted[i];
    }
  }
  // Leading zeros read as the same number; bytes decide then.
  EXPECT_EQ(CompareNatural("PRN-007", "PRN-7"), -1);
}

TEST_F(ListRowsTest, ColumnFiveLeavesTheOrder) {
  FillList();
  list_.Sort(1, true);
  const std::vector<std::string> before = Column0();
  list_.Sort(5, true);
  EXPECT_EQ(Column0(), before);
  list_.Sort(5, false);
  EXPECT_EQ(Column0(), before);
}

TEST_F(ListRowsTest, HeaderClicksSortInTheDirectionInEffectThenFlipIt) {
  FillList();
  const std::vector<std::string> ascending = {"ABC", "ABCD", "abc", "zeta", "\xe9t\xe9"};
  const std::vector<std::string> descending(ascending.rbegin(), ascending.rend());

  // A new session sorts ascending: the same header three times.
  DialogSession session(SessionSettings{}, list_, host_);
  session.SortByClickedColumn(0);
  EXPECT_EQ(Column0(), ascending);
  EXPECT_FALSE(session.Ascending());
  session.SortByClickedColumn(0);
  EXPECT_EQ(Column0(), descending);
  EXPECT_TRUE(session.Ascending());
  session.SortByClickedColumn(0);
  EXPECT_EQ(Column0(), ascending);

  // A click on a column that compares nothing still flips the direction.
  session.SortByClickedColumn(5);
  EXPECT_EQ(Column0(), ascending);
  EXPECT_TRUE(session.Ascending());

  // A new list sorts ascending by node name whatever the clicks left.
  session.SortByClickedColumn(0);
  session.SortByClickedColumn(0);
  ASSERT_EQ(Column0(), descending);
  session.SortNewList();
  EXPECT_EQ(Column0(), ascending);
  EXPECT_TRUE(session.Ascending());

  // The first click on the column a new list is sorted by turns it round;
  // then the clicks alternate.
  session.SortByClickedColumn(0);
  EXPECT_EQ(Column0(), descending);
  session.SortByClickedColumn(0);
  EXPECT_EQ(Column0(), ascending);
  session.SortNewList();
  // Another column's first click sorts in the direction in effect, ascending.
  session.SortByClickedColumn(1);
  EXPECT_EQ(Column0(), (std::vector<std::string>{"ABCD", "abc", "zeta", "\xe9t\xe9", "ABC"}));
  session.SortByClickedColumn(1);
  EXPECT_EQ(Column0(), (std::vector<std::string>{"ABC", "\xe9t\xe9", "zeta", "abc", "ABCD"}));

  // Another dialog's clicks leave this one's direction alone.
  HeadlessListView other;
  DialogSession otherSession(SessionSettings{}, other, host_);
  otherSession.SortByClickedColumn(0);
  EXPECT_TRUE(session.Ascending());
}

}  // namespace
}  // namespace dravenix::ui

// The event list's adapter: what a row shows, the delay typed into a row with its fallback, and
// the header's sort marks, which never reorder the events.
#include "ui/key_and_delay_adapter.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestrava::ui {
namespace {

// Each test gets a fresh adapter holding one press and one release of the same key.
// NotifyDataChanged follows Assign so that the adapter's rows match the new events before a test
// asks for a cell.
class KeyAndDelayAdapterTest : public ::testing::Test {
 protected:
  KeyAndDelayAdapterTest() {
    const std::vector<RecordItem> events{{4, 1, 120, L"A"}, {4, 0, 0, L"A"}};
    adapter.items.Assign(&events, 1, false);
    adapter.NotifyDataChanged();
  }
  QString Cell(int row, int column) {
    return adapter.data(adapter.index(row, column), Qt::DisplayRole).toString();
  }
  // Reads the stored event directly, past data(), so a test can tell what was kept from what the
  // row displays.
  int DelayOf(int row) { return adapter.items.Items()[static_cast<size_t>(row)].delay; }

  KeyAndDelayAdapter adapter;
};

TEST_F(KeyAndDelayAdapterTest, RowsShowCodeNameActionAndDelay) {
  ASSERT_EQ(adapter.rowCount(), 2);
  ASSERT_EQ(adapter.columnCount(), 4);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("4"));
  EXPECT_EQ(Cell(0, 1), QStringLiteral("A"));
  EXPECT_EQ(Cell(0, 2), QStringLiteral("Key down"));
  EXPECT_EQ(Cell(1, 2), QStringLiteral("Key up"));
  EXPECT_EQ(Cell(0, 3), QStringLiteral("120"));
  // Column indexes count from 0 but the names count from 1, so index 3 is "col4".
  EXPECT_EQ(KeyAndDelayAdapter::ColumnName(0), QStringLiteral("col1"));
  EXPECT_EQ(KeyAndDelayAdapter::ColumnName(3), QStringLiteral("col4"));
  EXPECT_TRUE(adapter.flags(adapter.index(0, 3)).testFlag(Qt::ItemIsEditable));
  EXPECT_FALSE(adapter.flags(adapter.index(0, 1)).testFlag(Qt::ItemIsEditable));
}

TEST_F(KeyAndDelayAdapterTest, ATypedDelayIsReadAsPercentDOrPutBack) {
  struct Case {
    const char* typed;
    int stored;  // the delay afterwards
  };
  // Leading blanks and a sign are accepted and reading stops at the first other character: "
  // 75ms" gives 75. With no number at the front, as in "ms 40", the old delay of 120 stays.
  // Numbers beyond the range of int end at its nearest limit.
  const Case cases[] = {
      {"250", 250},
      {"  75ms", 75},
      {"+8", 8},
      {"-5", -5},
      {"abc", 120},
      {"", 120},
      {"ms 40", 120},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The event is set anew for each case; otherwise the fallback would be the delay left by the
    // case before, not 120.
    const std::vector<RecordItem> events{{4, 1, 120, L"A"}};
    adapter.items.Assign(&events, 1, false);
    adapter.setData(adapter.index(0, 3), QString::fromLatin1(c.typed), Qt::EditRole);
    EXPECT_EQ(DelayOf(0), c.stored);
    EXPECT_EQ(Cell(0, 3), QString::number(c.stored)) << "the row shows what is stored";
  }
}

TEST_F(KeyAndDelayAdapterTest, OnlyTheDelayColumnTakesEdits) {
  EXPECT_FALSE(adapter.setData(adapter.index(0, 0), QStringLiteral("9"), Qt::EditRole));
  EXPECT_EQ(adapter.items.Items()[0].code, 4);
}

TEST_F(KeyAndDelayAdapterTest, SortMarksTurnButEventsKeepTheirOrder) {
  struct Case {
    int before;
    int after;
  };
  // An unmarked or descending column turns to 1, and 1 turns to 2. A mark outside these values,
  // such as 7, is left as it is.
  const Case cases[] = {{0, 1}, {2, 1}, {1, 2}, {7, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // The other columns start with marks that are not 0, so the checks below show that sorting
    // column 1 clears them.
    int marks[4] = {2, c.before, 1, 2};
    EXPECT_TRUE(adapter.Sort(1, marks, 4));
    EXPECT_EQ(marks[0], 0);
    EXPECT_EQ(marks[1], c.after);
    EXPECT_EQ(marks[2], 0);
    EXPECT_EQ(marks[3], 0);
  }
  // An accepted sort would turn a 1 into 2 or clear it to 0, so a 1 that remains shows the array
  // was not touched.
  int marks[6] = {1, 1, 1, 1, 1, 1};
  EXPECT_FALSE(adapter.Sort(KeyAndDelayAdapter::kUnsortableColumn, marks, 6));
  EXPECT_EQ(marks[0], 1) << "a refused sort changes no mark";

  // SortColumn works on the adapter's own marks, so the second call continues from the first and
  // turns the same column round.
  EXPECT_TRUE(adapter.SortColumn(3));
  EXPECT_EQ(adapter.SortMarks()[3], KeyAndDelayAdapter::kAscending);
  EXPECT_TRUE(adapter.SortColumn(3));
  EXPECT_EQ(adapter.SortMarks()[3], KeyAndDelayAdapter::kDescending);
  EXPECT_EQ(Cell(0, 2), QStringLiteral("Key down")) << "events are not reordered";
  EXPECT_EQ(Cell(1, 2), QStringLiteral("Key up"));
}

}  // namespace
}  // namespace kestrava::ui

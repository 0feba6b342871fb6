// The key table: its lookups by key event and by usage, and the rows that make them tricky.
#include "macro/key_name_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrava::macro {
namespace {

TEST(KeyNameTableTest, RowsAreTheTableWithItsDuplicatesOfKeypadUsages) {
  const auto rows = KeyNameTable::Rows();
  ASSERT_EQ(rows.size(), 115u);
  EXPECT_EQ(std::wstring(rows[0].label), L"Esc");
  EXPECT_EQ(std::wstring(rows[69].label), L"\u2018");
  EXPECT_EQ(rows[69].usage, 0x34);
  EXPECT_EQ(std::wstring(rows[114].label), L"Clear/Pad 5");
  EXPECT_EQ(rows[114].vk, 0x00C);

  // Every virtual key with its flag is one row; only the NumLock-off rows repeat usages.
  std::set<uint16_t> vks;
  std::set<uint16_t> usages;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(vks.insert(rows[i].vk).second) << "row " << i;
    const bool repeated = !usages.insert(rows[i].usage).second;
    EXPECT_EQ(repeated, i >= 104) << "row " << i;
  }
}

TEST(KeyNameTableTest, FindByVirtualKey) {
  struct Case {
    uint32_t vk;
    bool extended;
    int usage;
    const wchar_t* label;
  };
  const Case cases[] = {
      {0x41, false, 0x04, L"A"},
      {0x41, true, 0x04, L"A"},  // second walk: A has no extended row
      {0x0D, false, 0x28, L"Enter"},
      {0x0D, true, 0x58, L"Pad Enter"},
      {0x5C, true, 0xE7, L"WinRight"},  // its row lacks the flag
      {0x5B, true, 0xE3, L"WinLeft"},
      {0x5B, false, 0, L""},  // its row carries the flag
      {0xA1, false, 0, L""},  // right Shift as the system reports it
      {0xA1, true, 0xE5, L"ShiftRight"},
      {0x24, false, 0x5F, L"Home/Pad 7"},  // keypad 7 with NumLock off
      {0x24, true, 0x4A, L"Home"},
      {0xDE, false, 0x34, L"\u2018"},
      {0x0C, false, 0x5D, L"Clear/Pad 5"},
      {0xFF, false, 0, L""},
      {0x00, false, 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "vk " << std::hex << c.vk << " extended " << c.extended);
    const KeyNameEntry* row = KeyNameTable::FindByVirtualKey(c.vk, c.extended);
    EXPECT_EQ(KeyNameTable::UsageOf(row), c.usage);
    EXPECT_EQ(std::wstring(KeyNameTable::LabelOf(row)), c.label);
  }
}

TEST(KeyNameTableTest, FindByUsageTakesTheFirstRow) {
  struct Case {
    uint32_t usage;
    const wchar_t* label;  // null: no row
  };
  const Case cases[] = {
      {0x5D, L"Pad 5"}, {0x62, L"Pad 0"}, {0x04, L"A"},     {0xE5, L"ShiftRight"},
      {0x00, nullptr},  {0x66, nullptr},  {0x104, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "usage " << std::hex << c.usage);
    const KeyNameEntry* row = KeyNameTable::FindByUsage(c.usage);
    if (!c.label) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(std::wstring(row->label), c.label);
    }
  }
}

}  // namespace
}  // namespace kestrava::macro

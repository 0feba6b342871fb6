// The group list's adapter: names made for new groups, removal, in-row renaming that is not
// published until the next notification, and rows kept in step with the groups.
#include "ui/macro_group_adapter.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

namespace kestrava::ui {
namespace {

// The groups have no events, since these tests are about names and rows only.
std::vector<RecordGroup> Named(std::initializer_list<const wchar_t*> names) {
  std::vector<RecordGroup> groups;
  for (const wchar_t* name : names) groups.emplace_back(0, 0, name);
  return groups;
}

std::vector<std::wstring> NamesOf(const ShapeVector<RecordGroup>& groups) {
  std::vector<std::wstring> names;
  for (const RecordGroup& g : groups.Items()) names.push_back(g.name);
  return names;
}

TEST(MacroGroupAdapterTest, AnEmptyNameBecomesTheFirstFreeGroupNumberFromTheCount) {
  struct Case {
    const char* what;
    std::vector<RecordGroup> before;
    std::wstring expected;
  };
  // The search starts at the number of groups before the new one is added and counts upwards. With
  // "mine" and "Group 2" it starts at 2, finds that taken and settles on 3. Lower numbers are not
  // tried: with three groups named 2 to 4 it starts at 3 and ends at 5. The comparison is exact,
  // so "group 1" does not block "Group 1".
  const Case cases[] = {
      {"no groups: number 0", {}, L"Group 0"},
      {"two groups, one of them Group 2: skips to 3", Named({L"mine", L"Group 2"}), L"Group 3"},
      {"letter case differs: not taken", Named({L"group 1"}), L"Group 1"},
      {"a run of taken names", Named({L"Group 2", L"Group 3", L"Group 4"}), L"Group 5"},
      {"a lower number is taken, the count is not", Named({L"Group 0"}), L"Group 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeVector<RecordGroup> groups;
    groups.Assign(&c.before, 1, false);
    MacroGroupAdapter adapter(groups);
    // The empty name asks the adapter to make one up.
    adapter.AddGroup({});
    ASSERT_EQ(groups.Size(), static_cast<int>(c.before.size()) + 1);
    EXPECT_EQ(groups.Items().back().name, c.expected);
    // The test sends no NotifyDataChanged here: AddGroup must bring the rows up to date itself.
    EXPECT_EQ(adapter.rowCount(), groups.Size());
  }
}

TEST(MacroGroupAdapterTest, AGivenNameIsTakenAsItIsAndTheNewGroupHasNoEvents) {
  ShapeVector<RecordGroup> groups;
  MacroGroupAdapter adapter(groups);
  // The name mixes an accented letter, a Chinese character and one beyond the 16-bit range, which
  // takes two units in a QString, so a lossy conversion in data() would show.
  adapter.AddGroup(L"Gruppe \u00e9\u4e2d\U0001F600");
  ASSERT_EQ(groups.Size(), 1);
  EXPECT_EQ(groups.Items()[0].name, L"Gruppe \u00e9\u4e2d\U0001F600");
  EXPECT_EQ(adapter.data(adapter.index(0), Qt::DisplayRole).toString(),
            QString::fromStdWString(L"Gruppe \u00e9\u4e2d\U0001F600"));
  EXPECT_EQ(groups.Items()[0].items.Size(), 0);
}

TEST(MacroGroupAdapterTest, RemoveGroupTakesOnlyAnIndexInRange) {
  const std::vector<RecordGroup> three = Named({L"a", L"b", L"c"});
  // These are one below the first index, one past the last, and one far outside. Each must leave
  // both the groups and the row count as they were.
  for (int index : {-1, 3, 1000}) {
    SCOPED_TRACE(index);
    ShapeVector<RecordGroup> groups;
    groups.Assign(&three, 1, false);
    MacroGroupAdapter adapter(groups);
    adapter.RemoveGroup(index);
    EXPECT_EQ(NamesOf(groups), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(adapter.rowCount(), 3);
  }
  ShapeVector<RecordGroup> groups;
  groups.Assign(&three, 1, false);
  MacroGroupAdapter adapter(groups);
  adapter.RemoveGroup(1);
  EXPECT_EQ(NamesOf(groups), (std::vector<std::wstring>{L"a", L"c"}));
  EXPECT_EQ(adapter.rowCount(), 2);
  // Row 1 showed "b" before; after the removal the rows behind it move up, so it shows "c".
  EXPECT_EQ(adapter.data(adapter.index(1), Qt::DisplayRole).toString(), QStringLiteral("c"));
}

TEST(MacroGroupAdapterTest, ARenamedRowChangesTheHeldNameWithoutNotifying) {
  // A named property of its own group, so that a notification would reach the handler.
  ShapeVector<RecordGroup> groups(L"macro-test", L"record.group");
  const std::vector<RecordGroup> two = Named({L"a", L"b"});
  groups.Assign(&two, 1, false);
  int deliveries = 0;
  // The handler only counts, so a rename that notified by mistake would leave more than 0 here.
  groups.Bind(&deliveries, [&](int, const std::vector<RecordGroup>*, int, int) { ++deliveries; });
  MacroGroupAdapter adapter(groups);
  QSignalSpy changed(&adapter, &QAbstractItemModel::dataChanged);

  EXPECT_TRUE(adapter.setData(adapter.index(1), QStringLiteral("Sprung \u00fcber"), Qt::EditRole));
  EXPECT_EQ(NamesOf(groups), (std::vector<std::wstring>{L"a", L"Sprung \u00fcber"}));
  // The view still has to repaint the row, so the model's own change signal is sent even though
  // the property stays quiet.
  EXPECT_EQ(changed.count(), 1);
  // Deliveries pass through the notifier's queue. Without this wait a count of 0 could merely mean
  // that a delivery was still on its way.
  ShapeNotifier::Instance().WaitIdle();
  EXPECT_EQ(deliveries, 0) << "the new name waits for the next notification of the groups";
  // Only the edit role renames; a write in the display role is refused.
  EXPECT_FALSE(adapter.setData(adapter.index(1), QStringLiteral("x"), Qt::DisplayRole));
}

TEST(MacroGroupAdapterTest, AClickRemembersTheRowAndTellsTheListener) {
  ShapeVector<RecordGroup> groups;
  const std::vector<RecordGroup> two = Named({L"a", L"b"});
  groups.Assign(&two, 1, false);
  MacroGroupAdapter adapter(groups);
  // -1 means that no row has been clicked yet.
  EXPECT_EQ(adapter.Selected(), -1);
  std::vector<std::pair<int, std::wstring>> calls;
  adapter.SetClickListener(
      [&](int index, const std::wstring& name) { calls.emplace_back(index, name); });
  // The slot is called directly, without a view. The listener gets the row together with the name
  // the group has there.
  adapter.OnItemClicked(1);
  EXPECT_EQ(adapter.Selected(), 1);
  EXPECT_EQ(calls, (std::vector<std::pair<int, std::wstring>>{{1, L"b"}}));
}

TEST(MacroGroupAdapterTest, RowsFollowGroupsChangedBehindItsBack) {
  ShapeVector<RecordGroup> groups;
  MacroGroupAdapter adapter(groups);
  QSignalSpy inserted(&adapter, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&adapter, &QAbstractItemModel::rowsRemoved);
  const std::vector<RecordGroup> three = Named({L"a", L"b", L"c"});
  groups.Assign(&three, 1, false);
  // The adapter reports the row count it last announced, not the current size of the groups. A Qt
  // view relies on this, because rows must not appear or vanish without the matching signals.
  EXPECT_EQ(adapter.rowCount(), 0) << "the view learns of the change when told";
  adapter.NotifyDataChanged();
  EXPECT_EQ(adapter.rowCount(), 3);
  // Going from 0 to 3 rows is announced as one insertion covering all three, not one for each row;
  // going from 3 to 1 below is likewise a single removal.
  EXPECT_EQ(inserted.count(), 1);
  const std::vector<RecordGroup> one = Named({L"z"});
  groups.Assign(&one, 1, false);
  adapter.NotifyDataChanged();
  EXPECT_EQ(adapter.rowCount(), 1);
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(adapter.data(adapter.index(0), Qt::DisplayRole).toString(), QStringLiteral("z"));
  // Row 2 existed before the groups shrank; asking for it now gives an invalid value rather than
  // an old name.
  EXPECT_FALSE(adapter.data(adapter.index(2), Qt::DisplayRole).isValid());
}

}  // namespace
}  // namespace kestrava::ui

/*
 * Pins down the default values, equality and copying of the model's records. Equality is checked
 * by changing one field at a time, so a field left out of a comparison shows up. The last two
 * tests mark a difference in the item lists: copying a whole group drops the handler bound to its
 * items, while assigning one list to another carries it over.
 */
#include "core/model_records.h"

#include <gtest/gtest.h>

#include "core/profile_model.h"

namespace kestrava {
namespace {

TEST(ModelRecords, Defaults) {
  EXPECT_EQ(ProfileModel::ModeDat{},
            (ProfileModel::ModeDat{.brightness = 7, .colorIndex = 0, .speed = 4}));
  EXPECT_EQ(RecordParam{}, (RecordParam{0, 1, 10, 0, 0, 0, 0, 0}));
  kit::CoordButtonInfo key;
  EXPECT_EQ(key.id, -1);
  EXPECT_EQ(key.color, 0xFFFFFFu);
  EXPECT_EQ(key.reserved, 1);
  EXPECT_EQ(RecordItem{}, (RecordItem{0, 0, 0, L""}));
}

TEST(ModelRecords, OneDifferingFieldMakesRecordsUnequal) {
  EXPECT_NE((ProfileModel::ModeDat{.brightness = 7, .colorIndex = 0, .speed = 4}),
            (ProfileModel::ModeDat{.brightness = 7, .colorIndex = 0, .speed = 5}));
  EXPECT_NE((UsbInfo{1, 2, 3, 4}), (UsbInfo{1, 9, 3, 4}));
  EXPECT_NE((RecordItem{4, 1, 10, L"A"}), (RecordItem{4, 1, 11, L"A"}));
  RecordParam p;
  p.skcode = 5;
  EXPECT_NE(p, RecordParam{});
  EXPECT_NE((MacroFuncKey{L"Mute", 1, L"", L""}), (MacroFuncKey{L"Mute", 1, L"", L"x"}));
  // The lists differ in length but agree on their first element, so comparing just the common part
  // would not do.
  EXPECT_NE((MacroCombKey{L"c", {{1, 2}}}), (MacroCombKey{L"c", {{1, 2}, {3, 0}}}));
  kit::CoordButtonInfo a, b;
  b.tip = L"tip";
  EXPECT_NE(a, b);
}

// The groups agree in all but their item lists, so the result turns from unequal to equal with the
// one appended item.
TEST(ModelRecords, RecordGroupEqualityComparesTheItems) {
  RecordGroup a(4, Macro, L"G", {{4, 1, 0, L"A"}, {4, 0, 0, L"A"}});
  RecordGroup b(4, Macro, L"G", {{4, 1, 0, L"A"}});
  EXPECT_NE(a, b);
  b.items.Append({4, 0, 0, L"A"});
  EXPECT_EQ(a, b);
}

TEST(ModelRecords, CopiedRecordGroupHasEqualItemsAndNoHandler) {
  RecordGroup source(5, SingleKey, L"S", {{5, 1, 3, L"B"}});
  int owner = 0;
  // Bound so that the source has a handler which the copy could wrongly inherit.
  source.items.Bind(&owner, [](int, const std::vector<RecordItem>*, int, int) {});
  RecordGroup copy(source);
  EXPECT_EQ(copy, source);
  EXPECT_FALSE(copy.items.HasHandler());
  copy.items.Append({6, 1, 0, L"C"});
  EXPECT_EQ(source.items.Size(), 1) << "the copy owns its items";
}

// The tag comes along with the handler, and so does the thread the handler is meant for.
TEST(ModelRecords, AssigningItemsTakesOverTheHandler) {
  RecordGroup source(5, SingleKey, L"S", {{5, 1, 3, L"B"}});
  int calls = 0;
  source.items.Bind(
      &calls, [&calls](int, const std::vector<RecordItem>*, int, int) { ++calls; },
      kFirstUiThreadTag);
  RecordGroup target;
  target.items = source.items;
  EXPECT_TRUE(target.items.HasHandler());
  EXPECT_EQ(target.items.Tag(), kFirstUiThreadTag);
  EXPECT_EQ(target.items.Size(), 1);
  // The count is read straight after this call, so the handler must have run before it returns.
  target.items.NotifySelf(0, kIfChanged);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kestrava

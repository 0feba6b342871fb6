// The keyboard picture: a full-size board whose keys are the keyboard's HID usages, regions that
// lie on the picture without overlapping, a region file that reads back as the table, and
// pictures whose keys sit where the regions say.
#include "tools/keyboard_picture/keyboard_layout.h"

#include <gtest/gtest.h>

#include <QImage>
#include <set>
#include <string>

#include "macro/key_name_table.h"
#include "tests/support/temp_folder.h"
#include "ui/key_region_file.h"

namespace kestrava::tools {
namespace {

constexpr size_t kFullSizeKeys = 104;
const std::filesystem::path kBuilt = KESTRAVA_KEYBOARD_PICTURE_DIR;

// Right and bottom count as outside the rectangle, so keys that only touch do not overlap: spans 0
// to 10 and 10 to 20 fail at 10 < 10.
bool Overlap(const kit::KeyRect& a, const kit::KeyRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(KeyboardLayoutTest, IsAFullSizeBoardOfDistinctKnownKeys) {
  const auto keys = KeyboardLayout::Keys();
  EXPECT_EQ(keys.size(), kFullSizeKeys);
  std::set<int> ids;
  std::set<std::string> names;
  for (const KeyboardKey& key : keys) {
    SCOPED_TRACE(key.name);
    EXPECT_TRUE(ids.insert(key.usage).second) << "usage used twice";
    // Names are what screen readers and scripts find keys by: one key per name.
    EXPECT_TRUE(names.insert(key.name).second) << "name used twice";
    // Two ranges, because the HID keyboard page keeps the modifiers apart from the other keys, at
    // 0xE0 to 0xE7; usages 0 to 3 are not keys.
    const bool keyboardPage =
        (key.usage >= 0x04 && key.usage <= 0xA4) || (key.usage >= 0xE0 && key.usage <= 0xE7);
    EXPECT_TRUE(keyboardPage) << key.usage;
    EXPECT_NE(macro::KeyNameTable::FindByUsage(key.usage), nullptr) << key.usage;
  }
  // Samples from different parts of the board (A, Escape, left Control, Space, keypad Enter, Num
  // Lock, Print Screen): the right count alone would not show that a block was replaced by other
  // keys.
  for (int usage : {0x04, 0x29, 0xE0, 0x2C, 0x58, 0x53, 0x46})
    EXPECT_TRUE(ids.count(usage)) << usage;
}

TEST(KeyboardLayoutTest, RegionsLieOnThePictureAndNeverOverlap) {
  const auto keys = KeyboardLayout::Keys();
  for (const KeyboardKey& key : keys) {
    SCOPED_TRACE(key.name);
    const kit::KeyRect r = KeyboardLayout::RectOf(key);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, KeyboardLayout::kImageWidth);
    EXPECT_LE(r.bottom, KeyboardLayout::kImageHeight);
    EXPECT_GT(r.right - r.left, 0);
    EXPECT_GT(r.bottom - r.top, 0);
    for (const KeyboardKey& other : keys) {
      // Compared by address: both loops run over the same container, and a key would overlap
      // itself.
      if (&other == &key) continue;
      EXPECT_FALSE(Overlap(r, KeyboardLayout::RectOf(other))) << other.name;
    }
  }
}

// Equal sizes and a match for each table key together rule out extra keys in the file, as the
// usages are distinct. A failed ASSERT leaves only this helper, so the caller still goes on to its
// next file.
void ExpectSameAsTable(const ui::KeyRegionFile::Result& read) {
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.keys.size(), KeyboardLayout::Keys().size());
  for (const KeyboardKey& key : KeyboardLayout::Keys()) {
    SCOPED_TRACE(key.name);
    const auto found = read.keys.find(key.usage);
    ASSERT_NE(found, read.keys.end());
    EXPECT_EQ(found->second, KeyboardLayout::RegionOf(key));
  }
}

TEST(KeyboardLayoutTest, RegionFileReadsBackAsTheTable) {
  testing::TempFolder folder;
  std::string error;
  ASSERT_TRUE(KeyboardLayout::WriteRegionFile(folder.Path() / "keys.xml", error)) << error;
  ExpectSameAsTable(ui::KeyRegionFile::Read(folder.Path() / "keys.xml"));
  // The file the build made for the skin is the same.
  ExpectSameAsTable(ui::KeyRegionFile::Read(kBuilt / "keyboard_positions.xml"));
}

TEST(KeyboardLayoutTest, BuiltPicturesHaveThePictureSizeAtBothScales) {
  for (const char* stem : {"keyboard_normal", "keyboard_floating", "keyboard_checked",
                           "keyboard_pressed", "keyboard_demo"}) {
    SCOPED_TRACE(stem);
    const QImage one(QString::fromStdString((kBuilt / (std::string(stem) + ".png")).string()));
    const QImage two(QString::fromStdString((kBuilt / (std::string(stem) + "@2x.png")).string()));
    // A picture that cannot be loaded has size 0 x 0 and fails here; the check of the doubled size
    // alone would pass if both were missing, since twice 0 is 0.
    EXPECT_EQ(one.size(), QSize(KeyboardLayout::kImageWidth, KeyboardLayout::kImageHeight));
    EXPECT_EQ(two.size(), one.size() * 2);
  }
}

TEST(KeyboardLayoutTest, BackgroundLetsEachKeysColourShowAtItsRimOnly) {
  const QImage normal(QString::fromStdString((kBuilt / "keyboard_normal.png").string()));
  const QImage hover(QString::fromStdString((kBuilt / "keyboard_floating.png").string()));
  ASSERT_FALSE(normal.isNull());
  ASSERT_FALSE(hover.isNull());
  for (const KeyboardKey& key : KeyboardLayout::Keys()) {
    SCOPED_TRACE(key.name);
    const kit::KeyRect r = KeyboardLayout::RectOf(key);
    // For a key with left 100, right 140, top 50 and bottom 90 the points are rim (101, 70), cap
    // (120, 56) and gap (99, 49).
    const QPoint rim(r.left + 1, (r.top + r.bottom) / 2);
    const QPoint cap((r.left + r.right) / 2, r.top + 6);
    const QPoint gap(r.left - 1, r.top - 1);  // between keys: the case
    // Alpha 0 lets a colour drawn beneath the picture through; the cap and the case are opaque and
    // cover it.
    EXPECT_EQ(normal.pixelColor(rim).alpha(), 0);
    EXPECT_EQ(normal.pixelColor(cap).alpha(), 255);
    EXPECT_EQ(normal.pixelColor(gap).alpha(), 255);
    EXPECT_EQ(hover.pixelColor(rim).alpha(), 255);  // the hover look paints its rim
    EXPECT_NE(hover.pixelColor(cap), normal.pixelColor(cap));
  }
}

}  // namespace
}  // namespace kestrava::tools

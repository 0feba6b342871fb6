// The two lighting settings files: defaults and rewrite when unreadable (what was there kept
// aside), clamps and limits when read, no rewrite of a file that was read, and a folder that
// cannot be written.
#include "lighting/lighting_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lighting/led_effect_table.h"
#include "lighting/side_model_table.h"
#include "tests/support/kept_copies.h"
#include "tests/support/special_files.h"

namespace kestrava::lighting {
namespace {

namespace fs = std::filesystem;
using Entry = LedEffectTable::Entry;

// Loads LedEffectTable and SideModelTable from small XML files and checks both the table in memory
// and what is on disk afterwards. Each test starts with an empty folder, puts something at the
// path or leaves it free, calls Load and looks at the result through the helpers, pugixml or a
// second table. Load returns true when the file was read and false when the defaults were used; in
// the second case whatever was there becomes a kept copy and the defaults are written under the
// name, if the folder allows it. Some tests load one table twice on purpose, because entries a
// file does not reach keep their earlier values.
class LightingFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name is part of the path, so two different tests running side by side do not share
    // a folder.
    folder_ =
        fs::temp_directory_path() /
        ("kestrava-lighting-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left files here, and a leftover would make the
    // "missing file" tests read it.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path Write(const std::string& name, const std::string& text) {
    fs::path file = folder_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a test loads the file. An existing file of that name is overwritten.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  // A file that cannot be opened gives an empty string, the same as an empty file.
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Names of everything in the folder, to see that no temporary file stays behind.
  std::vector<std::string> Listing() const {
    // Directory order is unspecified, so a caller that expects more than one name has to sort the
    // result.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_))
      names.push_back(e.path().filename().string());
    return names;
  }

  fs::path folder_;
};

// ---- ledeffect.xml ----------------------------------------------------------------------------

TEST_F(LightingFilesTest, MissingLedEffectFileGetsDefaultsAndIsWritten) {
  LedEffectTable table;
  const fs::path file = folder_ / "ledeffect.xml";
  EXPECT_FALSE(table.Load(file));
  EXPECT_EQ(table.Selected(), 0);
  // Entry lists brightness before speed, while the file has speed first: {3, 1, 0, 1} here is
  // speed=1, brightness=3 below.
  for (const Entry& e : table.Entries()) EXPECT_EQ(e, (Entry{3, 1, 0, 1}));

  const std::string text = Read(file);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(text.c_str()));
  pugi::xml_node root = doc.child("effect");
  ASSERT_TRUE(root);
  EXPECT_STREQ(root.attribute("sel").value(), "0");
  int items = 0;
  for (pugi::xml_node item : root.children()) {
    SCOPED_TRACE(items);
    EXPECT_STREQ(item.name(), "item");
    // Collected in document order, so the comparison fixes the order of the attributes as well as
    // their values.
    std::vector<std::string> attributes;
    for (pugi::xml_attribute a : item.attributes())
      attributes.push_back(std::string(a.name()) + "=" + a.value());
    EXPECT_EQ(attributes,
              (std::vector<std::string>{"speed=1", "brightness=3", "deriction=0", "selection=1"}));
    ++items;
  }
  EXPECT_EQ(items, 21);
  EXPECT_NE(text.find("\n\t<item "), std::string::npos) << "tab indentation";
  // Nothing was at the path before, so there is no kept copy either.
  EXPECT_EQ(Listing(), std::vector<std::string>{"ledeffect.xml"});

  // The file written is read back as it was written, and not written again.
  LedEffectTable again;
  EXPECT_TRUE(again.Load(file));
  EXPECT_EQ(again.Entries(), table.Entries());
}

TEST_F(LightingFilesTest, BrokenLedEffectFileIsKeptAsideAndReplacedByDefaults) {
  // Three ways to be unreadable: no content, an item that is never closed, and text without any
  // element.
  for (const char* broken :
       {"", "<effect sel=\"2\"><item speed=\"2\"></effect>", "not xml at all"}) {
    SCOPED_TRACE(broken);
    const fs::path file = Write("ledeffect.xml", broken);
    LedEffectTable table;
    EXPECT_FALSE(table.Load(file));
    EXPECT_EQ(table.Selected(), 0);
    EXPECT_EQ(table.Entries()[0], (Entry{3, 1, 0, 1}));
    // The folder is not emptied between rounds, so copies from earlier rounds are still there and
    // only the newest belongs to this text.
    EXPECT_EQ(Read(testing::NewestKeptCopy(file)), broken);
    LedEffectTable reread;
    EXPECT_TRUE(reread.Load(file)) << "rewritten as a well-formed file";
    EXPECT_EQ(reread.Entries(), table.Entries());
  }
}

// Whatever lies at the path, loading returns with the defaults and nothing of it is lost.
TEST_F(LightingFilesTest, ADirectoryOrAFifoIsNoFileAndIsKeptAside) {
  struct Case {
    const char* what;
    std::function<bool(const fs::path&)> make;  // false where the system has no such thing
  };
  const Case cases[] = {
      {"a directory", [](const fs::path& f) { return fs::create_directory(f); }},
      {"a FIFO", [](const fs::path& f) { return testing::MakeFifo(f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"ledeffect.xml", "sidemodel.xml"}) {
      const fs::path file = folder_ / name;
      // The previous round left its defaults and a kept copy under this name. Both have to go, so
      // that the new kind can be created here and the newest kept copy can only come from this
      // round.
      fs::remove_all(file);
      for (const fs::path& kept : testing::KeptCopies(file)) fs::remove_all(kept);
      if (!c.make(file)) continue;
      // Taken before Load moves the thing away. Asking for the type does not open it, which
      // matters for a FIFO, where opening for reading can block until a writer appears.
      const auto kind = fs::symlink_status(file).type();
      LedEffectTable led;
      SideModelTable side;
      EXPECT_FALSE(std::string(name) == "ledeffect.xml" ? led.Load(file) : side.Load(file));
      EXPECT_EQ(fs::symlink_status(testing::NewestKeptCopy(file)).type(), kind) << name;
      EXPECT_TRUE(fs::is_regular_file(file)) << "the defaults were written";
    }
  }
}

TEST_F(LightingFilesTest, LedEffectValuesAreClampedAsBytes) {
  struct Case {
    const char* attributes;
    Entry expected;  // brightness, speed, deriction, selection
  };
  // Each value is cut to its low byte and then checked: speed above 2 becomes 1, brightness above
  // 3 becomes 3, deriction above 1 becomes 0. So 259 gives brightness 3 because its low byte is 3,
  // while -1 becomes 255 and falls to the out-of-range value. Selection has no upper limit, so -1
  // stays 255.
  const Case cases[] = {
      {R"(speed="2" brightness="3" deriction="1" selection="2")", {3, 2, 1, 2}},
      {R"(speed="0" brightness="0" deriction="0" selection="0")", {0, 0, 0, 0}},
      {R"(speed="3" brightness="4" deriction="2")", {3, 1, 0, 1}},
      {R"(speed="5")", {0, 1, 0, 1}},  // missing ones: 0, selection 1
      {R"(speed="256" brightness="259" deriction="257")", {3, 0, 1, 1}},  // low byte first
      {R"(speed="-1" brightness="-1" deriction="-1" selection="-1")", {3, 1, 0, 255}},
      {R"(selection="9")", {0, 0, 0, 9}},                           // kept as read
      {R"(SPEED="2" Brightness="1" DERICTION="1")", {1, 2, 1, 1}},  // any letter case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    const fs::path file = Write(
        "ledeffect.xml", std::string("<effect sel=\"1\"><item ") + c.attributes + "/></effect>");
    const std::string before = Read(file);
    LedEffectTable table;
    ASSERT_TRUE(table.Load(file));
    EXPECT_EQ(table.Entries()[0], c.expected);
    // Holds for the clamped rows too: corrected values stay in memory and the text keeps what it
    // had.
    EXPECT_EQ(Read(file), before) << "a file that was read is not written back";
  }
}

TEST_F(LightingFilesTest, SelectedIndexLimits) {
  struct Case {
    const char* root;
    int led;
    int side;
  };
  // The highest index accepted is 21 for led and 12 for side, each equal to the table's entry
  // count, so Selected() may be one past the last entry. Anything higher, missing or not a number
  // gives 0.
  const Case cases[] = {
      {"<effect>", 0, 0},
      {"<effect sel=\"7\">", 7, 7},
      {"<effect sel=\"12\">", 12, 12},
      {"<effect sel=\"13\">", 13, 0},
      {"<effect sel=\"21\">", 21, 0},
      {"<effect sel=\"22\">", 0, 0},
      {"<effect sel=\"x\">", 0, 0},
      {"<EFFECT SEL=\"3\">", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    std::string text = c.root;
    text += "<item/>";
    // XML end tags must match the start tag exactly, so the upper-case root needs its own closing
    // tag, or the text would count as broken.
    text += text.find("EFFECT") != std::string::npos ? "</EFFECT>" : "</effect>";
    LedEffectTable led;
    SideModelTable side;
    ASSERT_TRUE(led.Load(Write("ledeffect.xml", text)));
    ASSERT_TRUE(side.Load(Write("sidemodel.xml", text)));
    EXPECT_EQ(led.Selected(), c.led);
    EXPECT_EQ(side.Selected(), c.side);
  }
}

TEST_F(LightingFilesTest, EveryChildElementFillsTheNextEntryAndTheRestKeepTheirValues) {
  LedEffectTable table;
  EXPECT_FALSE(table.Load(folder_ / "ledeffect.xml"));  // all defaults now

  // Names do not matter, comments and text are not elements, and at most 21 entries are read.
  std::string text =
      "<effect><a speed=\"2\"/><!-- note -->text<b speed=\"0\" brightness=\"1\"/></effect>";
  ASSERT_TRUE(table.Load(Write("short.xml", text)));
  // The missing brightness reads as 0 and does not keep the 3 from the defaults; only entries
  // without an element are left alone.
  EXPECT_EQ(table.Entries()[0], (Entry{0, 2, 0, 1}));
  EXPECT_EQ(table.Entries()[1], (Entry{1, 0, 0, 1}));
  for (size_t i = 2; i < 21; ++i) EXPECT_EQ(table.Entries()[i], (Entry{3, 1, 0, 1})) << i;

  text = "<effect>";
  for (int i = 0; i < 25; ++i)
    text +=
        "<item speed=\"" + std::to_string(i % 3) + "\" selection=\"" + std::to_string(i) + "\"/>";
  text += "</effect>";
  ASSERT_TRUE(table.Load(Write("long.xml", text)));
  // Item 20 has selection 20 and speed 20 % 3 = 2. Had items 21 to 24 run on into the last entry,
  // it would show selection 24 and speed 0.
  EXPECT_EQ(table.Entries()[20].selection, 20);
  EXPECT_EQ(table.Entries()[20].speed, 2);
}

// ---- sidemodel.xml ----------------------------------------------------------------------------

TEST_F(LightingFilesTest, MissingSideModelFileGetsDefaultsAndIsWritten) {
  SideModelTable table;
  const fs::path file = folder_ / "sidemodel.xml";
  EXPECT_FALSE(table.Load(file));
  EXPECT_EQ(table.Selected(), 0);
  std::vector<int> brightness;
  for (int i = 0; i < SideModelTable::kEntryCount; ++i) brightness.push_back(table.Brightness(i));
  EXPECT_EQ(brightness, (std::vector<int>{4, 4, 4, 7, 7, 7, 7, 7, 7, 7, 7, 7}));

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(file.c_str()));
  pugi::xml_node root = doc.child("effect");
  EXPECT_STREQ(root.attribute("sel").value(), "0");
  std::vector<std::string> written;
  for (pugi::xml_node item : root.children()) {
    EXPECT_STREQ(item.name(), "item");
    // pugixml returns a null attribute when there is none, so an item without attributes passes
    // here and fails in the comparison of the values below.
    EXPECT_FALSE(item.first_attribute().next_attribute()) << "brightness is the only attribute";
    written.push_back(item.attribute("brightness").value());
  }
  EXPECT_EQ(written,
            (std::vector<std::string>{"4", "4", "4", "7", "7", "7", "7", "7", "7", "7", "7", "7"}));
}

TEST_F(LightingFilesTest, SideModelBrightnessKeepsThreeBits) {
  struct Case {
    const char* value;
    int brightness;
  };
  // The results follow the low four bits, with anything above 7 turned into 0: 19 is 0x13 and
  // gives 3, 15 gives 0 and not 7, and -1 has the low bits 15 and gives 0.
  const Case cases[] = {{"0", 0},  {"5", 5},  {"7", 7},  {"8", 0},  {"15", 0},
                        {"16", 0}, {"19", 3}, {"-1", 0}, {"abc", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const fs::path file = Write("sidemodel.xml", std::string("<effect><item brightness=\"") +
                                                     c.value + "\"/><item/></effect>");
    SideModelTable table;
    ASSERT_TRUE(table.Load(file));
    EXPECT_EQ(table.Brightness(0), c.brightness);
    // A brightness stored unshifted in the entry would show up here for 5, 7 and 19.
    EXPECT_EQ(table.Entries()[0] & 0x0F, 0) << "the lower bits are not touched";
    EXPECT_EQ(table.Brightness(1), 0) << "a missing attribute reads as 0";
  }
}

TEST_F(LightingFilesTest, BrokenSideModelFileIsRewrittenAndTheRestStays) {
  const fs::path file = Write("sidemodel.xml", "<effect><item brightness=\"3\">");
  SideModelTable table;
  EXPECT_FALSE(table.Load(file));
  // 4 and not 3: pugixml can keep the part it parsed before an error, and none of it may reach the
  // table.
  EXPECT_EQ(table.Brightness(0), 4);
  ASSERT_TRUE(table.Load(
      Write("two.xml", "<effect><item brightness=\"1\"/><item brightness=\"2\"/></effect>")));
  EXPECT_EQ(table.Brightness(0), 1);
  EXPECT_EQ(table.Brightness(1), 2);
  EXPECT_EQ(table.Brightness(2), 4) << "past the last element the earlier contents stay";
  EXPECT_EQ(table.Brightness(11), 7);
}

// ---- writing ----------------------------------------------------------------------------------

TEST_F(LightingFilesTest, UnwritableFolderStillGivesDefaults) {
  // A plain file where the folder should be: nothing can be created below it.
  Write("blocker", "x");
  // The first path has a file as its parent, the second a folder that does not exist. Load does
  // not create missing folders.
  const fs::path places[] = {folder_ / "blocker" / "ledeffect.xml",
                             folder_ / "missing" / "sub" / "x.xml"};
  for (const fs::path& file : places) {
    SCOPED_TRACE(file.string());
    LedEffectTable led;
    EXPECT_FALSE(led.Load(file));
    EXPECT_EQ(led.Entries()[20], (Entry{3, 1, 0, 1}));
    // Save takes no path and goes to the one given to Load, even though that load failed.
    EXPECT_FALSE(led.Save());
    SideModelTable side;
    EXPECT_FALSE(side.Load(file));
    EXPECT_EQ(side.Brightness(11), 7);
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{"blocker"});
}

TEST_F(LightingFilesTest, SaveReplacesTheFileInOneStep) {
  // A reader that holds the old file keeps seeing it whole; the new one appears under the name.
  const fs::path file = Write("sidemodel.xml", "<broken");
  // Opened before Load and read only after it. If the file were overwritten in place, this stream
  // would show the new text or a mix.
  std::ifstream old(file, std::ios::binary);
  SideModelTable table;
  EXPECT_FALSE(table.Load(file));
  std::string oldText((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  EXPECT_EQ(oldText, "<broken");
  EXPECT_NE(Read(file).find("<effect sel=\"0\">"), std::string::npos);
  const fs::path kept = testing::NewestKeptCopy(file);
  EXPECT_EQ(Read(kept), "<broken");
  std::vector<std::string> names = Listing();
  std::sort(names.begin(), names.end());
  // Exactly two names, so no temporary file is left. The order relies on the kept name sorting
  // after the plain one.
  EXPECT_EQ(names, (std::vector<std::string>{"sidemodel.xml", kept.filename().string()}));
}

// ---- the shipped copies and where the program reads them ---------------------------------------

TEST_F(LightingFilesTest, ShippedCopiesHoldTheDefaults) {
  // What a fresh install reads must be what a lost file is replaced with.
  const fs::path dist = fs::path(KESTRAVA_SOURCE_DIR) / "dist";
  LedEffectTable led;
  // The assertion is needed because a failed load also ends in the defaults, and the checks below
  // would then pass without the shipped file having been read.
  ASSERT_TRUE(led.Load(dist / LedEffectTable::kFileName));
  for (const Entry& e : led.Entries()) EXPECT_EQ(e, LedEffectTable::kDefaultEntry);
  EXPECT_EQ(led.Selected(), 0);
  // This folder is never created, so both loads below fall back to the built-in defaults and write
  // nothing.
  const fs::path missing = folder_ / "none";
  LedEffectTable ledDefaults;
  ledDefaults.Load(missing / LedEffectTable::kFileName);
  EXPECT_EQ(led.Entries(), ledDefaults.Entries());

  SideModelTable side;
  ASSERT_TRUE(side.Load(dist / SideModelTable::kFileName));
  SideModelTable sideDefaults;
  sideDefaults.Load(missing / SideModelTable::kFileName);
  // Compares whole entries, so bits outside the brightness have to agree as well.
  EXPECT_EQ(side.Entries(), sideDefaults.Entries());
  EXPECT_EQ(side.Selected(), 0);
}

}  // namespace
}  // namespace kestrava::lighting

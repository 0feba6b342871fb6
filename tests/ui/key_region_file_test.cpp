// The key-region file: colour and rectangle texts, missing attributes, duplicate ids, letter
// case of names, and files that cannot be used.
#include "ui/key_region_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace kestrava::ui {
namespace {

using kit::CoordButtonInfo;
using kit::KeyRect;

TEST(KeyRegionFileTest, ColorTextIsHexadecimalWithSpacesAndHashesIgnored) {
  struct Case {
    const char* text;
    uint32_t color;
  };
  // Spaces and hashes are dropped wherever they stand, so "# #12 # 34 56" reads as 123456. Reading
  // then stops at the first character that is no hexadecimal digit, which makes "12zz" 0x12. Eight
  // digits keep their top byte, and "-1" wraps round to all bits set. Only a text without any
  // number gives the default colour.
  const Case cases[] = {
      {"#FF 00 00", 0xFF0000},
      {"#00ff00", 0x00FF00},
      {"0000FF", 0x0000FF},
      {"0x123456", 0x123456},
      {"# #12 # 34 56", 0x123456},
      {"80FF0000", 0x80FF0000},
      {"12zz", 0x12},
      {"-1", 0xFFFFFFFF},
      {"", KeyRegionFile::kDefaultColor},
      {"#", KeyRegionFile::kDefaultColor},
      {"zz", KeyRegionFile::kDefaultColor},
      {"  ", KeyRegionFile::kDefaultColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KeyRegionFile::ParseColor(c.text), c.color);
  }
}

TEST(KeyRegionFileTest, RectTextIsXYWidthHeightAndStopsAtTheFirstUnreadableNumber) {
  struct Case {
    const char* text;
    KeyRect rect;
  };
  // The text holds a position and a size, while KeyRect holds edges: "10, 20, 30, 40" ends at 10 +
  // 30 = 40 and 20 + 40 = 60. Once a number can't be read, it and all later ones count as 0, so
  // "5,x,7,8" keeps only the 5 and has no width. A semicolon is no separator, and a fifth number
  // is ignored.
  const Case cases[] = {
      {"10, 20, 30, 40", {10, 20, 40, 60}},
      {"10,20,30,40", {10, 20, 40, 60}},
      {"-5,-5,10,10", {-5, -5, 5, 5}},
      {"1,2,3", {1, 2, 4, 2}},
      {"5,x,7,8", {5, 0, 5, 0}},
      {"a,b,c,d", {0, 0, 0, 0}},
      {"1;2;3;4", {1, 0, 1, 0}},
      {"", {0, 0, 0, 0}},
      {"3,4,5,6,7", {3, 4, 8, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KeyRegionFile::ParseRect(c.text), c.rect);
  }
}

// The rect is given here as left, top, right and bottom, unlike the rect attribute in the XML,
// which gives width and height.
CoordButtonInfo Key(int id, int value, const wchar_t* name, KeyRect rect, uint32_t color) {
  CoordButtonInfo key;
  key.id = id;
  key.value = value;
  key.name = name;
  key.rect = rect;
  key.color = color;
  return key;
}

TEST(KeyRegionFileTest, DocumentsGiveOneRecordPerIdInIdOrder) {
  struct Case {
    const char* what;
    const char* xml;
    std::vector<CoordButtonInfo> keys;
  };
  // A missing id or value becomes -1. A later element with the same id replaces the whole record
  // rather than merging with it: "second" has an empty rect although "first" gave one. Ids may be
  // hexadecimal, so "0x05" sorts as 5, before 6 and 9.
  const Case cases[] = {
      {"every attribute",
       R"(<positions><key id="4" value="7" name="A" color="#FF0000" rect="1,2,3,4"/></positions>)",
       {Key(4, 7, L"A", {1, 2, 4, 6}, 0xFF0000)}},
      {"missing attributes take their defaults",
       R"(<positions><key/></positions>)",
       {Key(-1, -1, L"", {0, 0, 0, 0}, KeyRegionFile::kDefaultColor)}},
      {"a colour without a number is white",
       R"(<positions><key id="5" color="none"/></positions>)",
       {Key(5, -1, L"", {0, 0, 0, 0}, 0xFFFFFF)}},
      {"the last element of an id wins",
       R"(<positions><k id="4" name="first" rect="1,1,1,1"/><k id="4" name="second"/></positions>)",
       {Key(4, -1, L"second", {0, 0, 0, 0}, KeyRegionFile::kDefaultColor)}},
      {"any element name, sorted by id",
       R"(<positions><b id="9"/><a id="0x05"/><c id="6"/></positions>)",
       {Key(5, -1, L"", {}, 0xFFFFFF), Key(6, -1, L"", {}, 0xFFFFFF),
        Key(9, -1, L"", {}, 0xFFFFFF)}},
      {"names in any letter case",
       R"(<POSITIONS><Key ID="4" Value="1" NAME="A" Color="00FF00" RECT="0,0,2,2"/></POSITIONS>)",
       {Key(4, 1, L"A", {0, 0, 2, 2}, 0x00FF00)}},
      {"text and comments between keys are no keys",
       "<positions>\n  text <!-- note --><key id=\"4\"/>\n</positions>",
       {Key(4, -1, L"", {}, 0xFFFFFF)}},
      {"names keep their characters",
       "<positions><key id=\"4\" name=\"\xE2\x86\x90 Left\"/></positions>",
       {Key(4, -1, L"\u2190 Left", {}, 0xFFFFFF)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyRegionFile::Result result = KeyRegionFile::Parse(c.xml, "test");
    EXPECT_EQ(result.error, "");
    std::vector<CoordButtonInfo> keys;
    // The keys are collected in the order the result yields them, so the comparison below checks
    // the sorting by id as well as the contents. Each record must also carry the id it is filed
    // under.
    for (const auto& [id, key] : result.keys) {
      EXPECT_EQ(id, key.id);
      keys.push_back(key);
    }
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(KeyRegionFileTest, UnusableDocumentsGiveNoKeysAndSayWhichFile) {
  struct Case {
    const char* what;
    const char* xml;
  };
  // The unclosed document contains one complete key, yet nothing is kept from it. The last one is
  // well-formed XML and is refused for its root element alone.
  const Case cases[] = {
      {"not XML", "\x01\x02garbage<<>>"},
      {"unclosed", "<positions><key id=\"4\"/>"},
      {"empty", ""},
      {"another root", "<keys><key id=\"4\"/></keys>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Parse takes the XML itself; the second argument only names the source in the error message,
    // so no such file has to exist.
    const KeyRegionFile::Result result = KeyRegionFile::Parse(c.xml, "layout/keys.xml");
    EXPECT_TRUE(result.keys.empty());
    EXPECT_NE(result.error.find("layout/keys.xml"), std::string::npos) << result.error;
  }
}

TEST(KeyRegionFileTest, FilesThatCannotBeReadGiveNoKeysAndNameThePath) {
  testing::TempFolder folder;
  folder.Write("garbage.xml", "positions? no");
  // A folder with a file's name exists but has no content to read, which is a different failure
  // from a missing path.
  std::filesystem::create_directories(folder.Path() / "folder.xml");
  for (const char* name : {"missing.xml", "garbage.xml", "folder.xml"}) {
    SCOPED_TRACE(name);
    const KeyRegionFile::Result result = KeyRegionFile::Read(folder.Path() / name);
    EXPECT_TRUE(result.keys.empty());
    // The message must hold the full path, not just the file name.
    EXPECT_NE(result.error.find((folder.Path() / name).string()), std::string::npos)
        << result.error;
  }
  // A good file in the same folder shows that the failures above come from the files and not from
  // how the paths are built.
  folder.Write("good.xml", R"(<positions><key id="4" rect="0,0,1,1"/></positions>)");
  const KeyRegionFile::Result good = KeyRegionFile::Read(folder.Path() / "good.xml");
  EXPECT_EQ(good.error, "");
  EXPECT_EQ(good.keys.size(), 1u);
}

}  // namespace
}  // namespace kestrava::ui

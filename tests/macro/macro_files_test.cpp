// The two macro files: exact text written, what reading makes of odd and broken files, round
// trips through the properties, and the atomic replacement that keeps an unreadable file aside.
#include "macro/macro_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/shape_type.h"
#include "core/shape_vector.h"
#include "tests/macro/macro_test_support.h"
#include "tests/support/kept_copies.h"
#include "tests/support/special_files.h"

namespace kestrava::macro {
namespace {

using testing::Settle;
using testing::TempFolder;

// Tests the macro file code in two layers: the parse and format functions on plain strings, then
// MacroFiles on real files in a temporary folder. The first tests pin the written text exactly, so
// later ones can use the format functions' output as the expected file content. The tests with a
// .bad file load before they save, because the failed read is what makes the next save move the
// old file aside. Counted deliveries are compared after Settle.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Hidden names are listed too, so a temporary file left behind shows up as an extra name, whatever
// the order of the directory.
std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The property holds a list of whole vectors, and the groups are the one at index 0. An empty list
// has no index 0 and is read as no groups.
std::vector<RecordGroup> Groups(const ShapeVector<RecordGroup>& property) {
  auto values = property.Load();
  return values->empty() ? std::vector<RecordGroup>{} : (*values)[0];
}

TEST(RecordParamFileTest, WritesTheDeclarationAndOneElementInAttributeOrder) {
  // The braces fill type, repeat, delay, mode, media, function, skcode and group, which is not the
  // order of the file. No two values are equal, so a swapped pair would show.
  RecordParam p{3, 2, 250, 1, 4, 5, 0x2C, -1};
  EXPECT_EQ(FormatRecordParams(p),
            "<?xml version=\"1.0\"?>\n"
            "<config type=\"3\" repeat=\"2\" mode=\"1\" delay=\"250\" media=\"4\" function=\"5\" "
            "group=\"-1\" skcode=\"44\" />\n");
}

TEST(RecordParamFileTest, MissingAttributesReadZeroAndNamesIgnoreCase) {
  struct Case {
    const char* text;
    bool parsed;
    RecordParam expected;
  };
  // Nines stand in each field so that a field the parser set to 0 differs from one it left alone.
  const RecordParam untouched{9, 9, 9, 9, 9, 9, 9, 9};
  // A well-formed document without a config element still counts as parsed, while text that is no
  // document does not. The group 4294967295 is 2^32 - 1 and reads as -1; the skcode "x" is no
  // number and reads as 0.
  const Case cases[] = {
      {"<config type=\"1\"/>", true, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"<CONFIG Type=\"2\" REPEAT=\"3\" Delay=\"-1\"/>", true, {2, 3, -1, 0, 0, 0, 0, 0}},
      {"<other/><config group=\"4294967295\" skcode=\"x\"/>", true, {0, 0, 0, 0, 0, 0, 0, -1}},
      {"<other type=\"1\"/>", true, untouched},  // no config element: nothing read
      {"", false, untouched},
      {"not xml at all", false, untouched},
      {"<config type=\"1\"", false, untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecordParam p = untouched;
    EXPECT_EQ(ParseRecordParams(c.text, p), c.parsed);
    EXPECT_EQ(p, c.expected);
  }
}

TEST(RecordGroupFileTest, WritesRecordsAndItemsWithUnsignedItemNumbers) {
  std::vector<RecordGroup> groups;
  // Each item is code, state, delay and name. The delay of -1 goes out as 4294967295, unlike the
  // code of -1 in the next group, which keeps its sign.
  groups.emplace_back(4, 0, L"Group 1",
                      std::vector<RecordItem>{{0x04, 1, 100, L"A"}, {0x04, 0, -1, L"A"}});
  // U+7EC4 goes out as the UTF-8 bytes E7 BB 84. The characters < and & are escaped, > is not.
  // Without items the element closes itself.
  groups.emplace_back(-1, 3, L"\u7ec4 \u2018x\u2019 <&>", std::vector<RecordItem>{});
  EXPECT_EQ(FormatRecordGroups(groups),
            "<?xml version=\"1.0\"?>\n"
            "<record code=\"4\" type=\"0\" name=\"Group 1\">\n"
            "\t<item code=\"4\" state=\"1\" delay=\"100\" name=\"A\" />\n"
            "\t<item code=\"4\" state=\"0\" delay=\"4294967295\" name=\"A\" />\n"
            "</record>\n"
            "<record code=\"-1\" type=\"3\" name=\"\xE7\xBB\x84 \xE2\x80\x98x\xE2\x80\x99 "
            "&lt;&amp;>\" />\n");
  EXPECT_EQ(FormatRecordGroups({}), "<?xml version=\"1.0\"?>\n");
}

TEST(RecordGroupFileTest, EveryTopLevelElementIsAGroupAndEveryChildElementAnItem) {
  const char* text =
      "<record code='5' type='1' name='one'><item code='6' state='1'/>text<other delay='7'/>"
      "<!-- a comment --></record>"
      "<group NAME='two' CODE='-1'><ITEM Name='x' Delay='4294967295'/></group>";
  std::optional<std::vector<RecordGroup>> groups = ParseRecordGroups(text);
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ((*groups)[0], RecordGroup(5, 1, L"one", {{6, 1, 0, L""}, {0, 0, 7, L""}}));
  EXPECT_EQ((*groups)[1], RecordGroup(-1, 0, L"two", {{0, 0, -1, L"x"}}));
}

TEST(RecordGroupFileTest, RoundTripKeepsEverything) {
  std::vector<RecordGroup> groups;
  groups.emplace_back(
      0xE0, 2, L"\u5b8f \u2018",
      std::vector<RecordItem>{
          {0xE0, 1, -1, L"CtrlLeft"}, {0x1FF, 0, 31000, L""}, {-7, -1, 0, L"a\"b'c"}});
  groups.emplace_back(0, 0, L"", std::vector<RecordItem>{});
  std::optional<std::vector<RecordGroup>> back = ParseRecordGroups(FormatRecordGroups(groups));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, groups);

  const RecordParam p{1, -1, 2147483647, 2, -5, 7, 0xE5, -1};
  RecordParam read;
  ASSERT_TRUE(ParseRecordParams(FormatRecordParams(p), read));
  EXPECT_EQ(read, p);
}

// Whatever the file holds, reading ends with a verdict and values, never a crash.
TEST(RecordGroupFileTest, HostileFilesGiveSensibleResults) {
  std::string deep;
  // The opening tags all come before the closing ones, which nests 100000 elements in one another.
  // Handling that by recursion could exhaust the stack.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  std::string longName = "<record name='" + std::string(1 << 20, 'n') + "' code='" +
                         std::string(5000, '9') + "'><item code='-99999999999999'/></record>";
  std::string many;
  for (int i = 0; i < 10000; ++i) {
    many += "<record code='" + std::to_string(i) + "' name='g'><item code='4' state='1'/></record>";
  }
  // The length has to be given, since the data begins with a zero byte and a plain C string would
  // end there: 3 bytes, 9 for <record/> and 1 at the end make 13.
  std::string binary("\x00\xFF\xFE<record/>\x01", 13);

  std::optional<std::vector<RecordGroup>> groups = ParseRecordGroups("");
  EXPECT_FALSE(groups.has_value());
  EXPECT_FALSE(ParseRecordGroups("plain text").has_value());
  EXPECT_FALSE(ParseRecordGroups("<record><item></record>").has_value());
  groups = ParseRecordGroups(binary);
  EXPECT_LE(groups.value_or(std::vector<RecordGroup>{}).size(), 1u);

  groups = ParseRecordGroups(deep);
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 1u);
  // The outermost element is the group and its direct child the one item; the 99998 levels below
  // add nothing.
  EXPECT_EQ(testing::ItemsOf((*groups)[0].items).size(), 1u);

  groups = ParseRecordGroups(longName);
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 1u);
  EXPECT_EQ((*groups)[0].name.size(), size_t{1} << 20);
  // Numbers too large for the field read as -1, with either sign, and not as whatever their low 32
  // bits would give.
  EXPECT_EQ((*groups)[0].code, -1);
  EXPECT_EQ(testing::ItemsOf((*groups)[0].items).at(0).code, -1);

  groups = ParseRecordGroups(many);
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 10000u);
  EXPECT_EQ(groups->back().code, 9999);
}

// Gives each test a folder of its own. The folder is declared before the files object, which takes
// its path on construction, and so it is also destroyed after it.
class MacroFilesTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  MacroFiles files_{folder_.Path()};
};

TEST_F(MacroFilesTest, ParamsLoadInPlaceAndSaveReplacesTheFile) {
  ShapeType<RecordParam> params;  // unnamed: no peers, no notifications
  EXPECT_FALSE(files_.LoadParams(params)) << "no file yet";
  EXPECT_EQ(params.Get(0), RecordParam{});

  folder_.Write(kRecordParamFileName, "<config type='1' repeat='3'/>");
  EXPECT_TRUE(files_.LoadParams(params));
  EXPECT_EQ(params.Get(0), (RecordParam{1, 3, 0, 0, 0, 0, 0, 0}));

  params.Set(RecordParam{2, 1, 10, 0, 0, 0, 0, -1}, 0, kPeersOnly, kIfChanged);
  EXPECT_TRUE(files_.SaveParams(params));
  EXPECT_EQ(ReadFile(files_.ParamsPath()), FormatRecordParams(params.Get(0)));
  EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{kRecordParamFileName}));
}

TEST_F(MacroFilesTest, GroupsAppendToTheVectorWithOneForcedNotification) {
  ShapeVector<RecordGroup> groups(nullptr, L"record.group");
  std::vector<int> deliveries;
  groups.Bind(this, [&](int, const std::vector<RecordGroup>* v, int n, int param) {
    deliveries.push_back(n > 0 ? static_cast<int>(v[0].size()) : -1);
    EXPECT_EQ(param, 0);
  });
  // One group is there beforehand to tell appending from replacing. Its own delivery has to arrive
  // before the list is cleared, or it would be counted as part of the load.
  groups.Append(RecordGroup(1, 0, L"already there"));
  Settle();
  deliveries.clear();

  std::vector<RecordGroup> stored;
  stored.emplace_back(4, 0, L"a", std::vector<RecordItem>{{4, 1, 0, L"A"}});
  stored.emplace_back(5, 1, L"b", std::vector<RecordItem>{});
  folder_.Write(kRecordGroupFileName, FormatRecordGroups(stored));
  EXPECT_TRUE(files_.LoadGroups(groups));
  Settle();
  std::vector<RecordGroup> expected{RecordGroup(1, 0, L"already there")};
  expected.insert(expected.end(), stored.begin(), stored.end());
  EXPECT_EQ(Groups(groups), expected);
  // One delivery with 1 + 2 = 3 groups: the stored groups arrive together and not one by one.
  EXPECT_EQ(deliveries, std::vector<int>{3});

  // A file of nothing appends nothing and says so.
  folder_.Write(kRecordGroupFileName, FormatRecordGroups({}));
  EXPECT_FALSE(files_.LoadGroups(groups));
  Settle();
  EXPECT_EQ(deliveries.size(), 1u);
}

TEST_F(MacroFilesTest, TenThousandGroupsLoadAndSave) {
  std::string many;
  for (int i = 0; i < 10000; ++i) {
    many += "<record code='" + std::to_string(i) + "' name='g'><item code='4' state='1'/></record>";
  }
  folder_.Write(kRecordGroupFileName, many);
  ShapeVector<RecordGroup> groups;
  ASSERT_TRUE(files_.LoadGroups(groups));
  ASSERT_EQ(groups.Size(), 10000);
  ASSERT_TRUE(files_.SaveGroups(groups));
  std::optional<std::vector<RecordGroup>> back = ParseRecordGroups(ReadFile(files_.GroupsPath()));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, Groups(groups));
}

TEST_F(MacroFilesTest, AnUnreadableFileIsKeptAsideBeforeTheFirstSaveOverIt) {
  struct Case {
    const char* content;
    bool keptAside;
    bool unchanged = false;  // holds what a save would write: left as it is
  };
  const Case cases[] = {
      {"<record code='1'><item></record>", true},
      {"plain text, not a document", true},
      {"\xEF\xBB\xBF<record name='ok'/>\x01<", true},
      {"", false},                           // nothing worth keeping
      {"<?xml version=\"1.0\"?>\n", false},  // what we write for no groups
      {"<record code='1'/>", false, true},   // parsed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TempFolder folder;
    MacroFiles files(folder.Path());
    folder.Write(kRecordGroupFileName, c.content);
    folder.Write(kRecordParamFileName, c.content);
    ShapeVector<RecordGroup> groups;
    ShapeType<RecordParam> params;
    files.LoadGroups(groups);
    files.LoadParams(params);
    Settle();

    ASSERT_TRUE(files.SaveGroups(groups));
    ASSERT_TRUE(files.SaveParams(params));
    std::set<std::string> expected;
    for (const char* name : {kRecordGroupFileName, kRecordParamFileName}) {
      expected.insert(name);
      const auto aside = kestrava::testing::NewestKeptCopy(folder.Path() / name);
      EXPECT_EQ(!aside.empty(), c.keptAside) << name;
      if (c.keptAside) {
        EXPECT_EQ(ReadFile(aside), c.content) << name;
        expected.insert(aside.filename().string());
      }
    }
    EXPECT_EQ(Names(folder.Path()), expected) << "no temporary file stays";
    EXPECT_EQ(ReadFile(files.GroupsPath()),
              c.unchanged ? c.content : FormatRecordGroups(Groups(groups)));

    // Only the first save after the failed read moves the file aside.
    if (c.keptAside) {
      std::filesystem::remove(kestrava::testing::NewestKeptCopy(files.GroupsPath()));
      groups.Append(RecordGroup(9, 0, L"changed"));
      Settle();
      ASSERT_TRUE(files.SaveGroups(groups));
      EXPECT_TRUE(kestrava::testing::KeptCopies(files.GroupsPath()).empty());
    }
  }
}

// Whatever lies at a macro file's path, loading goes on without it, and the first save keeps it.
TEST(MacroFilesKindsTest, ADirectoryAFifoOrAFileThatCannotBeReadIsKeptAside) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<bool(const fs::path&)> make;  // false where the system has no such thing
  };
  const Case cases[] = {
      {"a directory", [](const fs::path& f) { return fs::create_directory(f); }},
      {"a FIFO", [](const fs::path& f) { return kestrava::testing::MakeFifo(f); }},
      {"a file that fails when read",
       [](const fs::path& f) { return kestrava::testing::MakeFileThatFailsWhenRead(f); }},
      {"a file we may not read",
       [](const fs::path& f) {
         std::ofstream(f) << "<record name='mine'/>";
         return kestrava::testing::MakeUnreadable(f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    MacroFiles files(folder.Path());
    if (!c.make(files.GroupsPath()) || !c.make(files.ParamsPath())) continue;
    const auto groupsKind = fs::symlink_status(files.GroupsPath()).type();
    ShapeVector<RecordGroup> groups;
    ShapeType<RecordParam> params;
    EXPECT_FALSE(files.LoadGroups(groups));
    EXPECT_FALSE(files.LoadParams(params));
    EXPECT_EQ(groups.Size(), 0);
    EXPECT_EQ(params.Get(0), RecordParam{});

    ASSERT_TRUE(files.SaveGroups(std::vector<RecordGroup>{RecordGroup(4, 0, L"new")}));
    ASSERT_TRUE(files.SaveParams(RecordParam{}));
    const fs::path aside = kestrava::testing::NewestKeptCopy(files.GroupsPath());
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(fs::symlink_status(aside).type(), groupsKind) << "kept as it was";
    EXPECT_FALSE(kestrava::testing::KeptCopies(files.ParamsPath()).empty());
    EXPECT_EQ(ReadFile(files.GroupsPath()),
              FormatRecordGroups(std::vector<RecordGroup>{RecordGroup(4, 0, L"new")}));
  }
}

TEST_F(MacroFilesTest, ASaveThatCannotWriteFailsAndLeavesNothing) {
  // Two folder levels are absent, and saving creates neither of them: it reports failure, and the
  // outer one is still not there afterwards.
  MacroFiles nowhere(folder_.Path() / "missing" / "folder");
  EXPECT_FALSE(nowhere.SaveParams(RecordParam{}));
  EXPECT_FALSE(nowhere.SaveGroups(std::vector<RecordGroup>{}));
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "missing"));
}

}  // namespace
}  // namespace kestrava::macro

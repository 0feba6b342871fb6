// Macro groups shared through files: export then import gives the same groups, names already
// taken are renamed, and files that are not group files, or are far too large, change nothing
// and say why.
#include "ui/macro_group_exchange.h"

#include <gtest/gtest.h>

#include <QString>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace kestrava::ui {
namespace {

QString PathOf(const testing::TempFolder& folder, const char* name) {
  return QString::fromStdString((folder.Path() / name).string());
}

std::vector<std::wstring> NamesOf(const std::vector<RecordGroup>& groups) {
  std::vector<std::wstring> names;
  for (const RecordGroup& g : groups) names.push_back(g.name);
  return names;
}

TEST(MacroGroupExchangeTest, ExportThenImportGivesTheGroupsBackWithTakenNamesRenamed) {
  testing::TempFolder folder;
  const std::vector<RecordGroup> shared{
      RecordGroup(4, 0, L"Jump \u8df3 \U0001F3AE",
                  {{0x2C, 1, 30, L"Space"}, {0x2C, 0, 0, L"Space"}}),
      RecordGroup(0, 0, L"Group 1", {{0x04, 1, 0, L"A"}}),
      RecordGroup(0, 0, L"Fresh"),
  };
  const QString file = PathOf(folder, "shared.xml");
  ASSERT_EQ(MacroGroupExchange::Export(shared, file), QString());

  const std::vector<RecordGroup> mine{RecordGroup(0, 0, L"Group 1"), RecordGroup(0, 0, L"Group 4")};
  QString error;
  int renamed = -1;
  auto imported = MacroGroupExchange::Import(file, mine, error, &renamed);
  ASSERT_TRUE(imported.has_value()) << error.toStdString();
  // "Group 1" is taken: it becomes the name a new group would get at that point, "Group %d"
  // from the number of groups (2 mine + 1 imported before it = 3), skipping taken names.
  EXPECT_EQ(NamesOf(*imported),
            (std::vector<std::wstring>{L"Jump \u8df3 \U0001F3AE", L"Group 3", L"Fresh"}));
  EXPECT_EQ(renamed, 1);
  EXPECT_EQ((*imported)[0], shared[0]) << "events, code and type come back unchanged";
  EXPECT_EQ((*imported)[1].items.Items(), shared[1].items.Items());
}

TEST(MacroGroupExchangeTest, RenamingSkipsNamesTakenOnEitherSide) {
  std::vector<RecordGroup> imported{RecordGroup(0, 0, L"a"), RecordGroup(0, 0, L"a"),
                                    RecordGroup(0, 0, L"")};
  const std::vector<RecordGroup> existing{RecordGroup(0, 0, L"a"), RecordGroup(0, 0, L"Group 2")};
  EXPECT_EQ(MacroGroupExchange::RenameClashes(imported, existing), 3);
  // n starts at 2 for the first (taken: 3), at 3 for the second (taken now: 4), at 4 for the
  // nameless one (taken: 5).
  EXPECT_EQ(NamesOf(imported), (std::vector<std::wstring>{L"Group 3", L"Group 4", L"Group 5"}));
}

TEST(MacroGroupExchangeTest, FilesThatAreNoGroupFilesAreRefusedWithAReason) {
  testing::TempFolder folder;
  struct Case {
    const char* what;
    std::string content;
    const char* reason;
  };
  const Case cases[] = {
      {"not XML", "this is not a macro file \x01\x02", "is not a macro group file"},
      {"broken XML", "<record name=\"a\"><item", "is not a macro group file"},
      {"empty", "", "is not a macro group file"},
      {"too large", std::string(MacroGroupExchange::kMaxFileBytes + 1, ' '), "is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder.Path() / "in.xml", std::ios::binary) << c.content;
    QString error;
    EXPECT_FALSE(MacroGroupExchange::Import(PathOf(folder, "in.xml"), {}, error).has_value());
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
  }
  QString error;
  EXPECT_FALSE(MacroGroupExchange::Import(PathOf(folder, "missing.xml"), {}, error).has_value());
  EXPECT_TRUE(error.contains(QStringLiteral("could not be opened"))) << error.toStdString();
}

TEST(MacroGroupExchangeTest, AnExportThatCannotBeWrittenSaysSo) {
  testing::TempFolder folder;
  const QString error = MacroGroupExchange::Export({RecordGroup(0, 0, L"x")},
                                                   PathOf(folder, "no-such-folder/out.xml"));
  EXPECT_TRUE(error.contains(QStringLiteral("could not be written"))) << error.toStdString();
}

}  // namespace
}  // namespace kestrava::ui

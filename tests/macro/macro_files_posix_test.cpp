// A private macro file stays private: the start leaves a file that holds what it would write
// as it is (mode, time, a link), a change keeps the file's mode, and a file the program creates
// is its owner's only. Run as this user and as an unprivileged one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "macro/macro_files.h"
#include "tests/macro/macro_test_support.h"
#include "tests/support/unprivileged_child.h"

namespace kestrava::macro {
namespace {

namespace fs = std::filesystem;
using testing::Settle;
using testing::TempFolder;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Each row starts the way the program does (load, then the save the load's notification
// brings), then changes the groups; the answer names the rows that went wrong.
std::string PrivateFilesStayPrivate(const fs::path& folder) {
  const std::string canonical = FormatRecordGroups({RecordGroup(4, 0, L"typed")});
  struct Case {
    const char* what;
    mode_t mode;
    std::string content;
  };
  const Case cases[] = {
      {"private, as we write it", 0600, canonical},
      {"read-only, as we write it", 0444, canonical},
      {"private, written by hand", 0600, "<record code='4' name='typed'>\n  <item/>\n</record>"},
      {"group-readable, by hand", 0640, "<record code='4'/>"},
  };
  const mode_t previous = umask(022);
  std::string wrong;
  int row = 0;
  for (const Case& c : cases) {
    const fs::path sub = folder / std::to_string(row++);
    fs::create_directory(sub);
    MacroFiles files(sub);
    std::ofstream(files.GroupsPath(), std::ios::binary) << c.content;
    chmod(files.GroupsPath().c_str(), c.mode);
    const auto earlier = fs::last_write_time(files.GroupsPath()) - std::chrono::hours(1);
    fs::last_write_time(files.GroupsPath(), earlier);

    ShapeVector<RecordGroup> groups;
    files.LoadGroups(groups);
    Settle();
    if (!files.SaveGroups(groups)) wrong += std::string(c.what) + ": start save failed; ";
    struct stat st {};
    stat(files.GroupsPath().c_str(), &st);
    if (ReadFile(files.GroupsPath()) != c.content ||
        fs::last_write_time(files.GroupsPath()) != earlier) {
      wrong += std::string(c.what) + ": rewritten at start; ";
    }
    groups.Append(RecordGroup(5, 0, L"more"));
    Settle();
    const platform::FileReplaceResult saved = files.SaveGroups(groups);
    stat(files.GroupsPath().c_str(), &st);
    if (!saved || !saved.written) wrong += std::string(c.what) + ": change not saved; ";
    if ((st.st_mode & 07777) != c.mode) {
      wrong += std::string(c.what) + ": mode " + Octal(st.st_mode) + "; ";
    }
  }
  MacroFiles fresh(folder);
  if (!fresh.SaveGroups(std::vector<RecordGroup>{RecordGroup(6, 0, L"new")}) ||
      !fresh.SaveParams(RecordParam{})) {
    wrong += "new files not saved; ";
  }
  for (const fs::path& file : {fresh.GroupsPath(), fresh.ParamsPath()}) {
    struct stat st {};
    stat(file.c_str(), &st);
    if ((st.st_mode & 07777) != 0600)
      wrong += file.filename().string() + " new as " + Octal(st.st_mode) + "; ";
  }
  umask(previous);
  return wrong;
}

TEST(MacroFilesPrivacy, APrivateFileStaysPrivate) {
  TempFolder temp;
  fs::create_directory(temp.Path() / "ours");
  EXPECT_EQ(PrivateFilesStayPrivate(temp.Path() / "ours"), "");
  const fs::path shared = temp.Path() / "shared";
  fs::create_directory(shared);
  if (kestrava::testing::ChildDropsRoot()) {
    ASSERT_EQ(chown(shared.c_str(), kestrava::testing::kNobodyId, kestrava::testing::kNobodyId), 0);
  }
  EXPECT_EQ(kestrava::testing::RunUnprivileged([&] { return PrivateFilesStayPrivate(shared); }), "")
      << "unprivileged";
}

// A link at the file's path (a file kept elsewhere) is read, left alone by the start, and
// neither replaced by a plain file nor written through when the groups change: the save is
// refused and says why.
TEST(MacroFilesPrivacy, ALinkIsNeitherReplacedNorWrittenThrough) {
  TempFolder folder;
  MacroFiles files(folder.Path());
  const std::string content = FormatRecordGroups({RecordGroup(4, 0, L"elsewhere")});
  folder.Write("elsewhere.xml", content);
  fs::create_symlink(folder.Path() / "elsewhere.xml", files.GroupsPath());
  ShapeVector<RecordGroup> groups;
  ASSERT_TRUE(files.LoadGroups(groups));
  Settle();
  EXPECT_EQ(groups.Size(), 1);
  EXPECT_TRUE(files.SaveGroups(groups)) << "nothing to change";

  groups.Append(RecordGroup(5, 0, L"more"));
  Settle();
  const platform::FileReplaceResult saved = files.SaveGroups(groups);
  EXPECT_FALSE(saved);
  EXPECT_NE(saved.error.find("symbolic link"), std::string::npos) << saved.error;
  EXPECT_TRUE(fs::is_symlink(files.GroupsPath()));
  EXPECT_EQ(ReadFile(folder.Path() / "elsewhere.xml"), content);
}

}  // namespace
}  // namespace kestrava::macro

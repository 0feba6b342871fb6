// Replacing a file whatever lies at its path: what is kept aside and how many copies, what is
// refused, and a save that would change nothing.
#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/special_files.h"
#include "tests/support/temp_folder.h"

namespace kestrava::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The tests put a file, folder, link or FIFO at a path in a temporary folder, call
// ReplaceFileContent on it, and then look at the result, the content and the names left in the
// folder. Comparing the full set of names is what exposes a leftover temporary or kept copy.
// KeptCopies picks out the copies through IsKeptAsideName, so the tests of the limit lean on the
// name format checked first.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Names(const fs::path& folder) {
  // Directory iteration has no fixed order; a set lets callers compare the names directly.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The kept copies of file, oldest first.
std::vector<fs::path> KeptCopies(const fs::path& file) {
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    if (IsKeptAsideName(file, entry.path().filename().string())) kept.push_back(entry.path());
  }
  // Sorting by path gives time order because date, time and number have fixed widths. Without the
  // two-digit number, 10 would sort before 2.
  std::sort(kept.begin(), kept.end());
  return kept;
}

TEST(FileReplace, KeptAsideNamesCarryADateAndTime) {
  const fs::path file = "/x/f.xml";
  struct Case {
    const char* name;
    bool kept;
  };
  // The accepted form is the file's name, eight digits, six digits, two digits and the ending
  // .bad. The refused rows lack the date or the number, shorten the number to one digit, put a
  // letter in the date, or change the file name or the ending; the last has the look of a
  // temporary name.
  const Case cases[] = {
      {"f.xml.20270105-032408-01.bad", true},
      {"f.xml.20270105-032408-99.bad", true},
      {"f.xml.bad", false},
      {"f.xml.20270105-032408.bad", false},
      {"f.xml.20270105-032408-1.bad", false},
      {"f.xml.2027010x-032408-01.bad", false},
      {"g.xml.20270105-032408-01.bad", false},
      {"f.xml.20270105-032408-01.bak", false},
      {"f.xml.tmp1-2-3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsKeptAsideName(file, c.name), c.kept);
  }
}

TEST(FileReplace, WhatWasThereIsKeptAsideOnlyWhenAsked) {
  TempFolder folder;
  const fs::path file = folder.Path() / "f.xml";
  ASSERT_TRUE(ReplaceFileContent(file, "one", {.keepAside = true})) << "nothing there to keep";
  EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"f.xml"}));

  ASSERT_TRUE(ReplaceFileContent(file, "two"));
  EXPECT_EQ(ReadFile(file), "two");
  EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"f.xml"}));

  const FileReplaceResult kept = ReplaceFileContent(file, "three", {.keepAside = true});
  ASSERT_TRUE(kept) << kept.error;
  EXPECT_EQ(ReadFile(file), "three");
  // Checks two things at once: there is exactly one copy, so the plain replacement of "one" left
  // none, and the result names that copy.
  ASSERT_EQ(KeptCopies(file), std::vector<fs::path>{kept.keptAside});
  EXPECT_EQ(ReadFile(kept.keptAside), "two");

  // Even a folder in the way is kept, not lost.
  fs::remove(file);
  fs::create_directory(file);
  folder.Write("f.xml/inside", "mine");
  const FileReplaceResult folderKept = ReplaceFileContent(file, "four", {.keepAside = true});
  ASSERT_TRUE(folderKept) << folderKept.error;
  EXPECT_EQ(ReadFile(file), "four");
  EXPECT_EQ(ReadFile(folderKept.keptAside / "inside"), "mine");
}

// A second bad file does not take the place of the first one kept; only the oldest files go
// beyond the limit, and a folder kept aside is never removed.
TEST(FileReplace, EachBadCopyIsKeptUpToALimit) {
  TempFolder folder;
  const fs::path file = folder.Path() / "f.xml";
  fs::create_directory(file);
  folder.Write("f.xml/inside", "a folder of mine");
  // The folder is moved aside first, which makes it the oldest copy and the first that trimming by
  // age alone would remove.
  ASSERT_TRUE(ReplaceFileContent(file, "good", {.keepAside = true}));
  const int copies = kKeptAsideLimit + 3;
  for (int i = 0; i < copies; ++i) {
    // Overwrites the "good" of the previous round directly, so each round has different content to
    // keep aside.
    folder.Write("f.xml", "bad " + std::to_string(i));
    const FileReplaceResult r = ReplaceFileContent(file, "good", {.keepAside = true});
    ASSERT_TRUE(r) << r.error;
    // Checked inside the loop, since most rounds' copies must exist right after the call but the
    // earliest are gone by the end.
    EXPECT_EQ(ReadFile(r.keptAside), "bad " + std::to_string(i)) << "the newest is kept";
  }
  const std::vector<fs::path> kept = KeptCopies(file);
  // The folder does not use up a place: the limit counts the kept files, and the folder comes on
  // top.
  ASSERT_EQ(kept.size(), static_cast<size_t>(kKeptAsideLimit) + 1) << "the limit and the folder";
  std::vector<std::string> contents;
  for (const fs::path& k : kept) {
    contents.push_back(fs::is_directory(k) ? ReadFile(k / "inside") : ReadFile(k));
  }
  std::vector<std::string> expected{"a folder of mine"};
  // With three rounds more than the limit, the start is always 3: "bad 0", "bad 1" and "bad 2"
  // have gone and "bad 3" is the oldest file left.
  for (int i = copies - kKeptAsideLimit; i < copies; ++i) {
    expected.push_back("bad " + std::to_string(i));
  }
  EXPECT_EQ(contents, expected) << "in time order: the oldest files went";
  EXPECT_TRUE(fs::exists(folder.Path() / "f.xml")) << "and the file itself is there";
}

// Without keepAside, nothing but a regular file is replaced: the thing stays as it was and the
// reason says what it is.
TEST(FileReplace, AnythingButARegularFileIsRefusedAndLeftAsItIs) {
  TempFolder folder;
  const fs::path file = folder.Path() / "f.xml";
  const fs::path target = folder.Path() / "target";
  struct Case {
    const char* what;
    std::function<bool()> make;  // false where the system has no such thing
    const char* reason;
  };
  const auto link = [&](const fs::path& to) {
    std::error_code error;
    // The overload with an error code does not throw, so a system that refuses links skips the
    // case.
    fs::create_symlink(to, file, error);
    return !error;
  };
  const Case cases[] = {
      {"a link to a file",
       [&] {
         folder.Write("target", "theirs");
         return link(target);
       },
       "symbolic link"},
      {"a dangling link", [&] { return link(folder.Path() / "gone"); }, "symbolic link"},
      {"a folder", [&] { return fs::create_directory(file); }, "folder"},
      {"a FIFO", [&] { return testing::MakeFifo(file); }, "FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all deletes a link itself and not what it points to, so the target needs its own
    // removal.
    fs::remove_all(file);
    fs::remove_all(target);
    if (!c.make()) continue;
    // symlink_status does not follow links. Plain status would call the first case a regular file
    // and the dangling link missing.
    const auto kind = fs::symlink_status(file).type();
    const std::set<std::string> before = Names(folder.Path());
    const FileReplaceResult r = ReplaceFileContent(file, "new");
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(file.string()), std::string::npos) << r.error;
    EXPECT_EQ(fs::symlink_status(file).type(), kind);
    EXPECT_EQ(Names(folder.Path()), before) << "no temporary file stays";
    // True only in the first case, as the target is cleared before every case.
    if (fs::exists(target)) {
      EXPECT_EQ(ReadFile(target), "theirs") << "not written through";
    }
  }
}

TEST(FileReplace, AFileThatHoldsTheContentAlreadyIsNotWritten) {
  TempFolder folder;
  const fs::path file = folder.Path() / "f.xml";
  folder.Write("f.xml", "same");
  // A day back is far enough that a rewrite would show in the time, however coarse the file
  // system's clock.
  const auto earlier = fs::last_write_time(file) - std::chrono::hours(24);
  fs::last_write_time(file, earlier);
  const FileReplaceResult same = ReplaceFileContent(file, "same");
  EXPECT_TRUE(same);
  EXPECT_FALSE(same.written);
  EXPECT_EQ(fs::last_write_time(file), earlier);

  // The old content is a prefix of the new one, so comparing only the first four bytes would
  // wrongly find them equal.
  const FileReplaceResult longer = ReplaceFileContent(file, "same!");
  EXPECT_TRUE(longer.written);
  EXPECT_EQ(ReadFile(file), "same!");
  EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"f.xml"}));
}

TEST(FileReplace, ASaveIntoAMissingFolderFailsAndLeavesNothing) {
  TempFolder folder;
  const FileReplaceResult r = ReplaceFileContent(folder.Path() / "missing" / "f.xml", "x");
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.error.empty());
  // The missing parent is not created on the way to the failure.
  EXPECT_TRUE(Names(folder.Path()).empty());
}

}  // namespace
}  // namespace kestrava::platform

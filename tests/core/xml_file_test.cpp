// Reading whatever lies at a file's path, the number form of the files' attributes, and the
// atomic save that keeps an unreadable file aside.
#include "core/xml_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/temp_folder.h"

namespace kestrava {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Gives an empty string for a file that cannot be opened.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(XmlFile, NumbersReadLikeTheUnsignedConversionOfA32BitLong) {
  struct Case {
    const char* text;
    int value;
  };
  // The text is read as an unsigned 32-bit number and its bits are taken as an int. -5 becomes
  // 4294967291 and so -5 again; 4294967296 is too large, is held at 4294967295 and gives -1 rather
  // than wrapping to 0; 2147483648 gives the lowest int. Reading stops at the first character that
  // is no decimal digit, so 0x10 gives 0, and text without digits gives 0.
  const Case cases[] = {
      {"0", 0},           {"10", 10},         {"-1", -1},        {"4294967295", -1},
      {"4294967294", -2}, {"4294967296", -1}, {"99999999999999999999999", -1},
      {"-5", -5},         {"+7", 7},          {" \t12", 12},     {"12abc", 12},
      {"abc", 0},         {"", 0},            {"-", 0},          {"0x10", 0},
      {"2147483648", static_cast<int>(0x80000000u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseUnsignedDecimal(c.text), c.value);
  }
}

// Whatever is at the path, the read returns at once and says whether something was there.
TEST(XmlFile, AnythingButAReadableRegularFileGivesNoBytes) {
  TempFolder folder;
  const fs::path file = folder.Path() / "f.xml";
  struct Case {
    const char* what;
    std::function<void()> make;
    bool exists, readable;
    std::string bytes;
  };
  const Case cases[] = {
      {"nothing", [] {}, false, false, ""},
      {"a file", [&] { folder.Write("f.xml", "<a/>"); }, true, true, "<a/>"},
      {"an empty file", [&] { folder.Write("f.xml", ""); }, true, true, ""},
      {"a directory", [&] { fs::create_directory(file); }, true, false, ""},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, true, false, ""},
      // A regular file whose first read fails (EIO: nothing is mapped at address 0).
      {"a file that fails when read",
       [&] { fs::create_symlink("/proc/self/mem", file); }, true, false, ""},
      {"a dangling link", [&] { fs::create_symlink(folder.Path() / "gone", file); }, false,
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears whatever the last case left, be it a directory or a FIFO. A link is removed itself
    // and its target is not followed.
    fs::remove_all(file);
    c.make();
    // Opening a FIFO without a writer for reading normally blocks, so a read that lost its guard
    // would show as a hang at this line.
    const FileBytes read = ReadWholeFile(file);
    EXPECT_EQ(read.exists, c.exists);
    EXPECT_EQ(read.readable, c.readable);
    EXPECT_EQ(read.bytes, c.bytes);
    pugi::xml_document doc;
    // An empty file is readable yet holds no document, so of all the cases just the one with an
    // element in it loads.
    EXPECT_EQ(LoadXml(doc, read), c.bytes == "<a/>");
  }
}

TEST(XmlFile, AFileWithoutReadPermissionIsThereButUnreadable) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not keep root out";
  TempFolder folder;
  folder.Write("f.xml", "<a/>");
  // The folder stays searchable and only the file loses its bits, so it can still be found to
  // exist.
  ASSERT_EQ(chmod((folder.Path() / "f.xml").c_str(), 0), 0);
  const FileBytes read = ReadWholeFile(folder.Path() / "f.xml");
  EXPECT_TRUE(read.exists);
  EXPECT_FALSE(read.readable);
}

TEST(XmlFile, ReplacingKeepsWhatWasThereAsideOnlyWhenAsked) {
  TempFolder folder;
  const fs::path file = folder.Path() / "f.xml";
  ASSERT_TRUE(ReplaceFileAtomically(file, "one", true)) << "nothing there to keep";
  EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"f.xml"}));

  // Without the third argument the old content is dropped: "one" is gone for good and no f.xml.bad
  // appears.
  ASSERT_TRUE(ReplaceFileAtomically(file, "two"));
  EXPECT_EQ(ReadFile(file), "two");
  EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"f.xml"}));

  ASSERT_TRUE(ReplaceFileAtomically(file, "three", true));
  EXPECT_EQ(ReadFile(file), "three");
  EXPECT_EQ(ReadFile(folder.Path() / "f.xml.bad"), "two");

  // Even a directory in the way is kept, not lost.
  fs::remove(file);
  fs::create_directory(file);
  folder.Write("f.xml/inside", "mine");
  // The earlier copy has to go first, since a directory cannot be renamed over a regular file.
  fs::remove(folder.Path() / "f.xml.bad");
  ASSERT_TRUE(ReplaceFileAtomically(file, "four", true));
  EXPECT_EQ(ReadFile(file), "four");
  EXPECT_EQ(ReadFile(folder.Path() / "f.xml.bad" / "inside"), "mine");
}

TEST(XmlFile, WhenWhatIsThereCannotBeKeptNothingIsOverwritten) {
  TempFolder folder;
  const fs::path file = folder.Path() / "f.xml";
  folder.Write("f.xml", "the user's");
  // A folder full of things where the kept copy would go: the rename cannot replace it.
  fs::create_directory(folder.Path() / "f.xml.bad");
  folder.Write("f.xml.bad/x", "");
  EXPECT_FALSE(ReplaceFileAtomically(file, "new", true));
  EXPECT_EQ(ReadFile(file), "the user's");
  // No temporary file may remain after the refusal either.
  EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"f.xml", "f.xml.bad"}));
}

TEST(XmlFile, ASaveIntoAMissingFolderFailsAndLeavesNothing) {
  TempFolder folder;
  EXPECT_FALSE(ReplaceFileAtomically(folder.Path() / "missing" / "f.xml", "x"));
  // Neither the missing folder nor a temporary file may have been made.
  EXPECT_TRUE(Names(folder.Path()).empty());
}

}  // namespace
}  // namespace kestrava

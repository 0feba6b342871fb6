// Reading whatever lies at a file's path and the number form of the files' attributes.
#include "core/xml_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/special_files.h"
#include "tests/support/temp_folder.h"

namespace kestrava {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(XmlFile, NumbersReadLikeTheUnsignedConversionOfA32BitLong) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {
      {"0", 0},
      {"10", 10},
      {"-1", -1},
      {"4294967295", -1},
      {"4294967294", -2},
      {"4294967296", -1},
      {"99999999999999999999999", -1},
      {"-5", -5},
      {"+7", 7},
      {" \t12", 12},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"0x10", 0},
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
    std::function<bool()> make;  // false where the system has no such thing
    bool exists, readable;
    std::string bytes;
  };
  const Case cases[] = {
      {"nothing", [] { return true; }, false, false, ""},
      {"a file",
       [&] {
         folder.Write("f.xml", "<a/>");
         return true;
       },
       true, true, "<a/>"},
      {"an empty file",
       [&] {
         folder.Write("f.xml", "");
         return true;
       },
       true, true, ""},
      {"a directory", [&] { return fs::create_directory(file); }, true, false, ""},
      {"a FIFO", [&] { return testing::MakeFifo(file); }, true, false, ""},
      {"a file that fails when read", [&] { return testing::MakeFileThatFailsWhenRead(file); },
       true, false, ""},
      {"a dangling link",
       [&] {
         std::error_code error;
         fs::create_symlink(folder.Path() / "gone", file, error);
         return !error;
       },
       false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file);
    if (!c.make()) continue;
    const FileBytes read = ReadWholeFile(file);
    EXPECT_EQ(read.exists, c.exists);
    EXPECT_EQ(read.readable, c.readable);
    EXPECT_EQ(read.bytes, c.bytes);
    pugi::xml_document doc;
    EXPECT_EQ(LoadXml(doc, read), c.bytes == "<a/>");
  }
}

TEST(XmlFile, AFileWithoutReadPermissionIsThereButUnreadable) {
  TempFolder folder;
  folder.Write("f.xml", "<a/>");
  if (!testing::MakeUnreadable(folder.Path() / "f.xml")) {
    GTEST_SKIP() << "permissions do not keep this process out";
  }
  const FileBytes read = ReadWholeFile(folder.Path() / "f.xml");
  EXPECT_TRUE(read.exists);
  EXPECT_FALSE(read.readable);
}

}  // namespace
}  // namespace kestrava

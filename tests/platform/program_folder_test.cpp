// The program's folder is the one that holds the running executable, whatever the working
// directory.
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace kestrava::platform {
namespace {

TEST(ProgramFolderTest, HoldsTheRunningExecutable) {
  testing::TempFolder elsewhere;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.Path());
  const std::filesystem::path folder = ProgramFolder();
  std::filesystem::current_path(before);
  EXPECT_TRUE(folder.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / KESTRAVA_TEST_EXE_NAME)) << folder;
}

TEST(ProgramFolderTest, NamesOurProgramsAsTheSystemNamesExecutables) {
  // This test program's own file name is built the same way.
  const std::string self = KESTRAVA_TEST_EXE_NAME;
  EXPECT_EQ(ProgramFileName("kestrava_platform_tests"), std::filesystem::path(self));
}

}  // namespace
}  // namespace kestrava::platform

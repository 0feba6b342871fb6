// Starting a program and waiting for it: exit codes, arguments that arrive exactly as given
// (whatever quotes, blanks or backslashes they hold), time-limited waits and killing, and
// program paths with blanks.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace kestrava::platform {
namespace {

using namespace std::chrono_literals;

// Long enough for any child of this machine to start and end; reached only when one hangs.
constexpr auto kChildLimit = 60s;

std::filesystem::path Helper() { return std::filesystem::absolute(KESTRAVA_TEST_HELPER); }

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The arguments a helper wrote with "args", split at their NUL bytes.
std::vector<std::string> ReadArguments(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    arguments.push_back(all.substr(start, end - start));
  }
  return arguments;
}

std::optional<int> RunToEnd(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments) {
  std::unique_ptr<ChildProcess> child = ChildProcess::Start(program, arguments);
  if (!child) return std::nullopt;
  if (!child->Wait(kChildLimit)) {
    child->Kill();
    child->Wait(kChildLimit);
    return std::nullopt;
  }
  return child->ExitCode();
}

TEST(ChildProcessTest, ReportsTheExitCodeOnceEnded) {
  for (int code : {0, 3, 42, 255}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(RunToEnd(Helper(), {"exit", std::to_string(code)}), code);
  }
}

TEST(ChildProcessTest, ArgumentsArriveExactlyAsGiven) {
  testing::TempFolder folder;
  const std::vector<std::string> arguments = {
      "plain",
      "",
      "two words",
      "tab\there",
      "quote\"inside",
      "\"quoted\"",
      "trailing backslash\\",
      "back\\slash\\\"quote",
      "\\\\server\\share\\",
      "--flag=\"a b\"",
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE9\x94\xAE\xE7\x9B\x98",  // non-ASCII, two scripts
      "; & | < > $HOME %PATH% `x`",
  };
  const std::filesystem::path out = folder.Path() / "args.bin";
  std::vector<std::string> command = {"args", Utf8Path(out)};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ASSERT_EQ(RunToEnd(Helper(), command), 0);
  EXPECT_EQ(ReadArguments(out), arguments);
}

TEST(ChildProcessTest, ProgramPathWithBlanksIsUsedWhole) {
  testing::TempFolder folder;
  const std::filesystem::path dir = folder.Path() / "a folder";
  std::filesystem::create_directories(dir);
  const std::filesystem::path copy = dir / ("test helper" + Helper().extension().string());
  std::filesystem::copy_file(Helper(), copy);
  // A program named by the path's first word must not be what runs.
  EXPECT_EQ(RunToEnd(copy, {"exit", "7"}), 7);
}

TEST(ChildProcessTest, MissingProgramDoesNotStart) {
  testing::TempFolder folder;
  EXPECT_EQ(ChildProcess::Start(folder.Path() / "no such program"), nullptr);
}

TEST(ChildProcessTest, WaitEndsAtItsLimitAndKillEndsTheChild) {
  std::unique_ptr<ChildProcess> child = ChildProcess::Start(Helper(), {"sleep", "600000"});
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(child->Wait(50ms));
  EXPECT_FALSE(child->ExitCode().has_value());
  EXPECT_TRUE(child->Kill());
  ASSERT_TRUE(child->Wait(kChildLimit));
  EXPECT_TRUE(child->ExitCode().has_value());
  EXPECT_NE(child->ExitCode(), 0);
  EXPECT_FALSE(child->Kill()) << "a child that has ended cannot be killed again";
}

}  // namespace
}  // namespace kestrava::platform

// --help and --version as every program answers them: which argument lists they take effect in,
// what they print, and the failure when the answer cannot be written.
#include "core/standard_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {
namespace {

using ::testing::StartsWith;

const ProgramDescription kProgram{
    .name = "kbsim",
    .synopsis = "serve [--socket PATH]\nctl COMMAND",
    .purpose = "Serves the emulated keyboard.",
    .options = "      --socket PATH   where the daemon listens",
    .epilog = "Exit status is 0 when all went well.",
};

// Output written to a temporary file (portable, unlike a memory stream), read back as a string.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() {
    if (file_) std::fclose(file_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::FILE* File() { return file_; }
  std::string Text() {
    std::string text;
    if (!file_) return text;
    std::fflush(file_);
    std::rewind(file_);
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    return text;
  }

 private:
  std::FILE* file_;
};

// prefix, then numbers separated by single dots (at least two), then the line's end. By hand:
// GoogleTest's expressions on Windows know no groups, and GCC 12 warns inside std::regex.
bool IsVersionLine(const std::string& text, const std::string& prefix) {
  if (text.rfind(prefix, 0) != 0 || text.size() < prefix.size() + 1 || text.back() != '\n') {
    return false;
  }
  const std::string version = text.substr(prefix.size(), text.size() - prefix.size() - 1);
  int numbers = 0;
  bool inNumber = false;
  for (char c : version) {
    if (c >= '0' && c <= '9') {
      if (!inNumber) ++numbers;
      inNumber = true;
    } else if (c == '.' && inNumber) {
      inNumber = false;
    } else {
      return false;
    }
  }
  return inNumber && numbers >= 2;
}

struct Outcome {
  std::optional<int> status;
  std::string out;
  std::string err;
};

Outcome Answer(std::vector<const char*> args) {
  Capture out, err;
  Outcome o;
  o.status = HandleStandardOptions(static_cast<int>(args.size()), args.data(), kProgram, out.File(),
                                   err.File());
  o.out = out.Text();
  o.err = err.Text();
  return o;
}

TEST(StandardOptions, AnsweredOnlyAmongTheLeadingOptions) {
  enum Expected { kNone, kHelp, kVersion };
  const struct {
    std::vector<const char*> args;
    Expected answer;
  } cases[] = {
      {{"kbsim"}, kNone},
      {{"kbsim", "--help"}, kHelp},
      {{"kbsim", "--version"}, kVersion},
      {{"kbsim", "-v", "--help"}, kHelp},
      {{"kbsim", "--version", "--help"}, kVersion},
      {{"kbsim", "--help", "--version"}, kHelp},
      // After an operand the words belong to it: "serve --version 0102" is the firmware's.
      {{"kbsim", "serve", "--version", "0102"}, kNone},
      {{"kbsim", "--", "--help"}, kNone},
      {{"kbsim", "--helpful"}, kNone},
      {{"kbsim", "-help"}, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome o = Answer(c.args);
    EXPECT_TRUE(o.err.empty()) << o.err;
    switch (c.answer) {
      case kNone:
        EXPECT_EQ(o.status, std::nullopt);
        EXPECT_TRUE(o.out.empty()) << o.out;
        break;
      case kHelp:
        EXPECT_EQ(o.status, 0);
        EXPECT_THAT(o.out, StartsWith("Usage: kbsim "));
        break;
      case kVersion:
        EXPECT_EQ(o.status, 0);
        EXPECT_THAT(o.out, StartsWith("kbsim (Kestrava) "));
        break;
    }
  }
}

TEST(StandardOptions, HelpShowsEveryFormTheProgramsOptionsAndTheStandardOnes) {
  const Outcome o = Answer({"/usr/lib/kestrava/kbsim", "--help"});
  EXPECT_EQ(o.out,
            "Usage: kbsim serve [--socket PATH]\n"
            "  or:  kbsim ctl COMMAND\n"
            "Serves the emulated keyboard.\n"
            "\n"
            "      --socket PATH   where the daemon listens\n"
            "      --help          display this help and exit\n"
            "      --version       output version information and exit\n"
            "\n"
            "Exit status is 0 when all went well.\n");
}

TEST(StandardOptions, HelpNamesTheLauncherVersionNamesTheProgram) {
  // A launcher of another name ("kestrava-update" for "update") is what the user typed.
  const ProgramDescription update{.name = "update", .synopsis = "", .purpose = "Updates."};
  Capture out, err;
  const char* help[] = {"/usr/bin/kestrava-update", "--help"};
  EXPECT_EQ(HandleStandardOptions(2, help, update, out.File(), err.File()), 0);
  EXPECT_THAT(out.Text(), StartsWith("Usage: kestrava-update\nUpdates.\n"));

  Capture out2, err2;
  const char* version[] = {"/usr/bin/kestrava-update", "--version"};
  EXPECT_EQ(HandleStandardOptions(2, version, update, out2.File(), err2.File()), 0);
  // Scripts read the version after the last space of the first line.
  EXPECT_TRUE(IsVersionLine(out2.Text(), "update (Kestrava) ")) << out2.Text();
  EXPECT_EQ(out2.Text(), "update (Kestrava) " + std::string(KestravaVersion()) + "\n");
}

TEST(StandardOptions, AnswerThatCannotBeWrittenFailsWithAMessage) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full on this system";
  Capture err;
  const char* args[] = {"kbsim", "--version"};
  EXPECT_EQ(HandleStandardOptions(2, args, kProgram, full, err.File()), kOutputErrorStatus);
  std::fclose(full);
  EXPECT_THAT(err.Text(), StartsWith("kbsim: write error"));
}

TEST(StandardOptions, UsageErrorPointsToHelp) {
  Capture err;
  EXPECT_EQ(ReportUsageError("kbsim", "unknown command 'reboot'", err.File()), kUsageErrorStatus);
  EXPECT_EQ(err.Text(),
            "kbsim: unknown command 'reboot'\n"
            "Try 'kbsim --help' for more information.\n");
}

// What is left on the command line once a program has taken its own options: the first
// option before "--" is refused in GNU's words with status 2; operands and "-" are no options.
TEST(StandardOptions, AnOptionLeftOverIsRefusedAsGnuProgramsDo) {
  struct Case {
    std::vector<const char*> args;
    std::optional<int> status;
    const char* message;
  };
  const Case cases[] = {
      {{"kestrava"}, std::nullopt, ""},
      {{"kestrava", "--bogus"},
       kUsageErrorStatus,
       "kestrava: unrecognized option '--bogus'\nTry 'kestrava --help' for more information.\n"},
      {{"/opt/k/update", "-x"},
       kUsageErrorStatus,
       "update: invalid option -- 'x'\nTry 'update --help' for more information.\n"},
      {{"kestrava", "profile", "--no-such"},
       kUsageErrorStatus,
       "kestrava: unrecognized option '--no-such'\nTry 'kestrava --help' for more information.\n"},
      {{"kestrava", "-"}, std::nullopt, ""},
      {{"kestrava", "--", "--bogus"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Capture err;
    EXPECT_EQ(RejectRemainingOptions(static_cast<int>(c.args.size()), c.args.data(), "kestrava",
                                     err.File()),
              c.status);
    EXPECT_EQ(err.Text(), c.message);
  }
  Capture err;
  EXPECT_EQ(ReportMissingValue("kbsim", "--socket", err.File()), kUsageErrorStatus);
  EXPECT_EQ(err.Text(),
            "kbsim: option '--socket' requires an argument\n"
            "Try 'kbsim --help' for more information.\n");
}

TEST(StandardOptions, InvokedNameFallsBackWhenArgvHasNone) {
  const char* empty[] = {""};
  const char* slashEnd[] = {"/odd/"};
  EXPECT_EQ(InvokedName(0, nullptr, "kestrava"), "kestrava");
  EXPECT_EQ(InvokedName(1, empty, "kestrava"), "kestrava");
  EXPECT_EQ(InvokedName(1, slashEnd, "kestrava"), "kestrava");
}

}  // namespace
}  // namespace kestrava

// --help and --version answered as GNU programs answer them, for every program we ship. Each
// program's main calls HandleStandardOptions first thing, before it builds anything else.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

namespace kestrava {

// What a program says about itself in --help and --version.
struct ProgramDescription {
  // The program's own name for --version, whatever the launcher that started it is called.
  std::string_view name = {};
  // The forms of the command line after the program's name, one per line: "[OPTION]...".
  std::string_view synopsis = {};
  // What the program does, one or more lines.
  std::string_view purpose = {};
  // Lines for the program's own options, shown before --help and --version, their texts starting
  // in column 23 as those of the two do; may be empty.
  std::string_view options = {};
  // Closing lines (environment, exit status); may be empty.
  std::string_view epilog = {};
};

// Exit status of a command line the program does not understand.
inline constexpr int kUsageErrorStatus = 2;
// Exit status when the answer to --help or --version could not be written.
inline constexpr int kOutputErrorStatus = 1;

// The version of this build, as --version shows it.
std::string_view KestravaVersion();

// Looks for --help or --version among the options that come before the first operand or "--"
// (so that "kbsim serve --version 0102" stays the emulator's own option). The first of the two
// found is answered on `out`; the result is then the status to exit with at once: 0, or
// kOutputErrorStatus after a message on `err` when the answer could not be written. nullopt
// when neither is there and the program carries on.
std::optional<int> HandleStandardOptions(int argc, const char* const* argv,
                                         const ProgramDescription& program, std::FILE* out = stdout,
                                         std::FILE* err = stderr);

// The name the program was started by, for messages: the last part of argv[0], or `fallback`
// when there is none.
std::string_view InvokedName(int argc, const char* const* argv, std::string_view fallback);

// A usage error: "<invoked>: <problem>" and a pointer to --help on `err`. Returns
// kUsageErrorStatus.
int ReportUsageError(std::string_view invoked, std::string_view problem, std::FILE* err = stderr);

// Whether a command-line word is an option: it begins with '-' and is not "-" alone.
bool LooksLikeOption(std::string_view word);

// An option the program does not know, in GNU's words: "<invoked>: unrecognized option '--x'"
// (or "invalid option -- 'x'" for a short one) and a pointer to --help. Returns
// kUsageErrorStatus.
int ReportUnknownOption(std::string_view invoked, std::string_view option, std::FILE* err = stderr);

// A known option given without the value it takes: "option '--x' requires an argument".
// Returns kUsageErrorStatus.
int ReportMissingValue(std::string_view invoked, std::string_view option, std::FILE* err = stderr);

// For a program whose own options have all been taken out of argv (the window kit's, the
// diagnostics option): the first option left before "--" is reported as ReportUnknownOption
// does, and the result is the status to exit with; nullopt when none is left.
std::optional<int> RejectRemainingOptions(int argc, const char* const* argv,
                                          std::string_view fallbackName, std::FILE* err = stderr);

}  // namespace kestrava

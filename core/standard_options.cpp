#include "core/standard_options.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace kestrava {

namespace {

constexpr std::string_view kPackageName = "Kestrava";
constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kEndOfOptions = "--";

// Written by length, because a view need not end in a zero byte.
void Put(std::string_view text, std::FILE* out) { std::fwrite(text.data(), 1, text.size(), out); }

// Writes each line of `lines` with the prefix in front of it.
void PutLines(std::string_view prefix, std::string_view lines, std::FILE* out) {
  // "a\nb\n" gives two lines: nothing remains after the last newline, so it adds no blank line,
  // while an empty line in the middle is kept.
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    Put(prefix, out);
    Put(lines.substr(0, end), out);
    Put("\n", out);
    if (end == std::string_view::npos) break;
    lines.remove_prefix(end + 1);
  }
}

void PutHelp(std::string_view invoked, const ProgramDescription& program, std::FILE* out) {
  // GNU form: "Usage: prog FORM", further forms as "  or:  prog FORM".
  std::string_view forms = program.synopsis;
  bool first = true;
  // The body runs before the test, so an empty synopsis still gives one usage line holding just
  // the name.
  do {
    const size_t end = forms.find('\n');
    Put(first ? "Usage: " : "  or:  ", out);
    Put(invoked, out);
    const std::string_view form = forms.substr(0, end);
    if (!form.empty()) {
      Put(" ", out);
      Put(form, out);
    }
    Put("\n", out);
    first = false;
    forms = end == std::string_view::npos ? std::string_view() : forms.substr(end + 1);
  } while (!forms.empty());
  PutLines("", program.purpose, out);
  Put("\n", out);
  if (!program.options.empty()) PutLines("", program.options, out);
  Put("      --help          display this help and exit\n", out);
  Put("      --version       output version information and exit\n", out);
  if (!program.epilog.empty()) {
    Put("\n", out);
    PutLines("", program.epilog, out);
  }
}

void PutVersion(const ProgramDescription& program, std::FILE* out) {
  // The first line is for scripts: the version proper follows the last space.
  Put(program.name, out);
  Put(" (", out);
  Put(kPackageName, out);
  Put(") ", out);
  Put(KestravaVersion(), out);
  Put("\n", out);
}

}  // namespace

std::string_view KestravaVersion() { return KESTRAVA_VERSION; }

std::string_view InvokedName(int argc, const char* const* argv, std::string_view fallback) {
  // The result is a view into argv[0] or fallback and must not outlive them.
  if (argc < 1 || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return fallback;
  std::string_view name = argv[0];
  const size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // "/usr/bin/prog" gives "prog"; a path ending in a slash leaves nothing and falls back too.
  return name.empty() ? fallback : name;
}

std::optional<int> HandleStandardOptions(int argc, const char* const* argv,
                                         const ProgramDescription& program, std::FILE* out,
                                         std::FILE* err) {
  bool help = false;
  bool version = false;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view arg = argv[i];
    // An option's separate value counts as an operand here: in "--size 5 --help" the scan stops at
    // 5. A lone "-" does not stop it.
    if (arg == kEndOfOptions || arg.empty() || arg.front() != '-') break;
    if (arg == kHelpOption) help = true;
    if (arg == kVersionOption) version = true;
    if (help || version) break;
  }
  if (!help && !version) return std::nullopt;

  const std::string_view invoked = InvokedName(argc, argv, program.name);
  if (help) {
    PutHelp(invoked, program, out);
  } else {
    PutVersion(program, out);
  }
  // As GNU programs do: output that did not reach its file is a failure, not a silent success.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    // Saved first, since building the message may allocate and change errno; zero means no reason
    // is appended.
    const int error = errno;
    std::string message(invoked);
    message += ": write error";
    if (error != 0) {
      message += ": ";
      message += std::strerror(error);
    }
    message += "\n";
    Put(message, err);
    std::fflush(err);
    return kOutputErrorStatus;
  }
  return 0;
}

int ReportUsageError(std::string_view invoked, std::string_view problem, std::FILE* err) {
  std::string message(invoked);
  message += ": ";
  message += problem;
  message += "\nTry '";
  message += invoked;
  message += " --help' for more information.\n";
  Put(message, err);
  std::fflush(err);
  return kUsageErrorStatus;
}

bool LooksLikeOption(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

int ReportUnknownOption(std::string_view invoked, std::string_view option, std::FILE* err) {
  std::string problem;
  if (option.substr(0, 2) == "--") {
    problem = "unrecognized option '";
    problem += option;
    problem += "'";
  } else {
    problem = "invalid option -- '";
    problem += option.substr(1, 1);
    problem += "'";
  }
  return ReportUsageError(invoked, problem, err);
}

int ReportMissingValue(std::string_view invoked, std::string_view option, std::FILE* err) {
  std::string problem("option '");
  problem += option;
  problem += "' requires an argument";
  return ReportUsageError(invoked, problem, err);
}

std::optional<int> RejectRemainingOptions(int argc, const char* const* argv,
                                          std::string_view fallbackName, std::FILE* err) {
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view arg = argv[i];
    if (arg == kEndOfOptions) break;
    if (LooksLikeOption(arg)) {
      return ReportUnknownOption(InvokedName(argc, argv, fallbackName), arg, err);
    }
  }
  return std::nullopt;
}

}  // namespace kestrava

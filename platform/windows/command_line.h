// The command line CreateProcessW takes: one string that the child's C runtime splits into its
// arguments again. Each argument is quoted so that it comes back exactly as given.
#pragma once

#include <string>
#include <vector>

namespace kestrava::platform {

// The argument as the command line carries it: unchanged when it has no blank, tab, newline
// or quote and is not empty; otherwise in quotes, with quotes and the backslashes before them
// (and before the closing quote) escaped.
std::wstring QuoteArgument(const std::wstring& argument);

// The program's path followed by the arguments, each quoted, separated by blanks.
std::wstring BuildCommandLine(const std::wstring& program,
                              const std::vector<std::wstring>& arguments);

}  // namespace kestrava::platform

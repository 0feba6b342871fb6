// Diagnostic lines on standard output (handle values, enumeration progress, parsed identities).
// They carry no meaning for anyone; they help whoever watches the console, and are written only
// when asked for: a window program's standard output is nowhere to be seen on Windows, and noise
// in a Linux terminal. Errors and warnings go to standard error, always.
#pragma once

#include <string_view>

namespace kestrava {

// What turns the diagnostic lines on: the variable set to "1", or the option on the command line.
inline constexpr const char* kDiagnosticsVariable = "KESTRAVA_DIAGNOSTICS";
inline constexpr const char* kDiagnosticsOption = "--diagnostics";

// printf-style wide format; written as UTF-8 so that the Chinese lines read correctly. Nothing is
// written unless the lines are on.
void DiagPrint(const wchar_t* format, ...);

// Off until a program turns them on.
void SetDiagnosticsEnabled(bool enabled);
bool DiagnosticsEnabled();

// Turns the lines on when KESTRAVA_DIAGNOSTICS is "1" or kDiagnosticsOption comes before any
// "--", and takes every such option out of argv (argc shrinks), so that the program's own parsing
// never sees it. Returns whether the lines are on.
bool EnableDiagnosticsIfAsked(int& argc, char** argv);

// An error or warning line on standard error, always written: the one route for every message
// that is not a diagnostic line (the kit's trace too). The wide form formats as DiagPrint does;
// the narrow one takes a printf format with UTF-8 text. The format carries the line's newline.
void WarnPrint(const wchar_t* format, ...);
void WarnPrint(const char* format, ...);

// Where the warning lines go instead of standard error while set, each line whole (tests collect
// them); null gives them back to standard error.
using WarningSink = void (*)(std::string_view text);
void SetWarningSink(WarningSink sink);
// What the sink passes on: the text on standard error.
void WriteToStandardError(std::string_view text);

}  // namespace kestrava

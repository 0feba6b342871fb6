// Diagnostic lines on standard output (handle values, enumeration progress, parsed identities).
// They carry no meaning for anyone; they help whoever watches the console.
#pragma once

namespace kestrava {

// printf-style wide format; written as UTF-8 so that the Chinese lines read correctly.
void DiagPrint(const wchar_t* format, ...);

// Silences the lines (benchmarks, fuzzers); on by default.
void SetDiagnosticsEnabled(bool enabled);

}  // namespace kestrava

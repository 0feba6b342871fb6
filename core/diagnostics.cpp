/*
 * Formats diagnostic and warning lines and sends them out as UTF-8 bytes. DiagPrint stops early
 * unless the enabled flag is set, while WarnPrint formats regardless of it. Both end in Write,
 * where text for standard error goes to the warning sink if one is set. The flag and the sink are
 * process-wide atomics.
 */
#include "core/diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "core/text.h"

namespace kestrava {

namespace {

std::atomic<bool> g_enabled{false};
std::atomic<WarningSink> g_warningSink{nullptr};

void Write(std::FILE* out, std::string_view text) {
  if (out == stderr) {
    // Loaded once, so a sink cleared by another thread between test and call cannot become a null
    // call.
    if (WarningSink sink = g_warningSink.load()) return sink(text);
  }
  // Byte-oriented output: the stream must not be switched to wide orientation.
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

void WriteLine(std::FILE* out, const wchar_t* format, va_list args) {
  // vswprintf reports a short buffer only as a negative result, without the needed size, so the
  // buffer grows by guess: 512, 2048, 8192, 32768, 131072. A line that fails at the last size is
  // dropped.
  std::vector<wchar_t> buffer(512);
  for (;;) {
    va_list attempt;
    // Formatting uses up a va_list, so each attempt needs its own copy.
    va_copy(attempt, args);
    int n = std::vswprintf(buffer.data(), buffer.size(), format, attempt);
    va_end(attempt);
    if (n >= 0) {
      Write(out, Utf8FromWide(std::wstring_view(buffer.data(), static_cast<size_t>(n))));
      return;
    }
    if (buffer.size() >= 65536) return;  // a format error, not a short buffer
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace

void SetDiagnosticsEnabled(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }

bool DiagnosticsEnabled() { return g_enabled.load(std::memory_order_relaxed); }

bool EnableDiagnosticsIfAsked(int& argc, char** argv) {
  const char* variable = std::getenv(kDiagnosticsVariable);
  bool asked = variable && std::strcmp(variable, "1") == 0;
  // argv[0] is kept unexamined. "p --diagnostics a -- --diagnostics" becomes "p a --
  // --diagnostics" with argc 4.
  int kept = argc > 0 ? 1 : 0;
  bool options = true;  // before "--"
  for (int i = kept; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, kDiagnosticsOption) == 0) {
      asked = true;
      continue;
    }
    if (std::strcmp(arg, "--") == 0) options = false;
    argv[kept++] = argv[i];
  }
  // Keeps the array null-terminated at its new length.
  if (kept < argc) argv[kept] = nullptr;
  argc = kept;
  if (asked) SetDiagnosticsEnabled(true);
  return DiagnosticsEnabled();
}

void DiagPrint(const wchar_t* format, ...) {
  if (!DiagnosticsEnabled()) return;
  va_list args;
  va_start(args, format);
  WriteLine(stdout, format, args);
  va_end(args);
}

void WarnPrint(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(stderr, format, args);
  va_end(args);
}

void WarnPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  // The first pass only measures, on a copy, leaving args for the second. The extra byte holds the
  // terminator and is cut off again.
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n >= 0) {
    std::string line(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, args);
    line.resize(static_cast<size_t>(n));
    Write(stderr, line);
  }
  va_end(args);
}

void SetWarningSink(WarningSink sink) { g_warningSink.store(sink); }

// Bypasses the sink, so a sink can call it without calling itself again.
void WriteToStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kestrava

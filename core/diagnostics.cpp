#include "core/diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "core/text.h"

namespace kestrava {

namespace {
std::atomic<bool> g_enabled{true};
}

void SetDiagnosticsEnabled(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }

void DiagPrint(const wchar_t* format, ...) {
  if (!g_enabled.load(std::memory_order_relaxed)) return;
  std::vector<wchar_t> buffer(512);
  for (;;) {
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (n >= 0) {
      // Byte-oriented output: stdout must not be switched to wide orientation.
      std::string line = Utf8FromWide(std::wstring_view(buffer.data(), static_cast<size_t>(n)));
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
      return;
    }
    if (buffer.size() >= 65536) return;  // a format error, not a short buffer
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace kestrava

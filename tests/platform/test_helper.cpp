/*
 * Turns one command word and its arguments into an action whose process exit code is the result,
 * so a parent test can drive it from outside. Each branch requires an exact argument count, or a
 * minimum for `args`. The holding commands first take their lock or channel, then create the READY
 * file, then sleep without end, so the file's existence tells the parent that the resource is
 * held.
 */
#include "tests/platform/test_helper.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/instance_channel.h"
#include "platform/named_lock.h"

namespace kestrava::testing {

namespace {

// Exit codes of a helper that was used wrongly or could not do its work.
constexpr int kUsageError = 100;
constexpr int kIoError = 101;

std::filesystem::path PathFromUtf8(const std::string& text) {
  // Going through u8string makes the path read the bytes as UTF-8, not in the platform's narrow
  // encoding.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

int Fail(int code, const char* what) {
  std::fprintf(stderr, "test helper: %s\n", what);
  return code;
}

}  // namespace

int RunTestHelper(const std::vector<std::string>& a) {
  if (a.empty()) return Fail(kUsageError, "no command");
  const std::string& command = a[0];
  if (command == "exit" && a.size() == 2) return std::stoi(a[1]);
  if (command == "args" && a.size() >= 2) {
    std::ofstream out(PathFromUtf8(a[1]), std::ios::binary);
    for (size_t i = 2; i < a.size(); ++i) out << a[i] << '\0';
    return out ? 0 : Fail(kIoError, "cannot write the arguments");
  }
  if (command == "sleep" && a.size() == 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(a[1])));
    return 0;
  }
  if (command == "hold-lock" && a.size() == 3) {
    platform::NamedLock lock(a[1]);
    // The temporary stream creates the file and closes it at once; the lock is already held here.
    if (!std::ofstream(PathFromUtf8(a[2]))) return Fail(kIoError, "cannot signal");
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (command == "listen" && a.size() == 3) {
    std::string error;
    auto channel = platform::InstanceChannel::Listen(
        a[1], [](const std::string& request) { return "helper " + request; }, &error);
    if (!channel) return Fail(kIoError, error.c_str());
    if (!std::ofstream(PathFromUtf8(a[2]))) return Fail(kIoError, "cannot signal");
    // `channel` stays in scope for as long as this loop runs, which keeps it listening.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (command == "count-lock" && a.size() == 4) {
    const auto file = PathFromUtf8(a[2]);
    const int rounds = std::stoi(a[3]);
    for (int i = 0; i < rounds; ++i) {
      // Declared before `out`, so destroyed after it: the new count is flushed and closed before
      // the next process gets the lock.
      platform::NamedLock lock(a[1]);
      long count = 0;
      std::ifstream(file) >> count;
      std::ofstream out(file, std::ios::trunc);
      if (!(out << count + 1)) return Fail(kIoError, "cannot count");
    }
    return 0;
  }
  // A known command with the wrong number of arguments ends here too.
  return Fail(kUsageError, "unknown command");
}

}  // namespace kestrava::testing

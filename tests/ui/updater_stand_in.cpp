// Stands in for the firmware updater in the main window's tests: copied beside the window's
// folder under the updater's name, it writes "started" beside itself, waits (at most kLimit) for
// the test to create "finish" there, writes "finished" and ends with 0. The test thus sees the
// window while the "updater" runs and decides when it ends.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

constexpr std::chrono::seconds kLimit{20};
constexpr std::chrono::milliseconds kLook{10};
constexpr int kNeverFinished = 3;

}  // namespace

int main(int, char** argv) {
  const std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path();
  std::ofstream(folder / "started") << "started\n";
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (!std::filesystem::exists(folder / "finish")) {
    if (std::chrono::steady_clock::now() > deadline) return kNeverFinished;
    std::this_thread::sleep_for(kLook);
  }
  std::ofstream(folder / "finished") << "finished\n";
  return 0;
}

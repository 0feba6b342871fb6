// The user's folder full (a 64 KB tmpfs, in a mount namespace of the test's own): a macro save
// fails with "No space left on device", the file keeps its earlier content, nothing else stays,
// and the failure is told once on standard error and in the window's box. Needs the right to
// mount (root in a namespace); skipped, saying so, without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "macro/macro_files.h"
#include "tests/support/driver_rig.h"

namespace kestrava::driver {
namespace {

namespace fs = std::filesystem;
using testing::DriverRig;

constexpr int kCannotMount = 77;

class RecordingMessageBox : public macro::TransferMessageBox {
 public:
  void ShowWarning(const std::wstring& title, const std::wstring& text) override {
    shown.push_back(title + L"|" + text);
  }
  void ShowWarningWithDetail(const std::wstring& title, const std::wstring& text,
                             const std::wstring& detail) override {
    shown.push_back(title + L"|" + text + L"|" + detail);
  }
  std::vector<std::wstring> shown;
};

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The check, in a process of its own (this test program started again: a process that has run
// other tests has threads a fork would not carry over) with a mount namespace of its own. Its
// answer is empty when it held; it ends with kCannotMount when it could not mount.
constexpr const char* kChildVariable = "KESTRAVA_FULL_FOLDER_CHECK";

std::string Check(const fs::path& errors) {
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    _exit(kCannotMount);
  }
  RecordingMessageBox box;
  DriverRig rig;
  rig.messageBox = &box;
  if (mount("tmpfs", rig.folder.Path().c_str(), "tmpfs", 0, "size=64k") != 0) _exit(kCannotMount);
  rig.folder.Write("config.xml", testing::kKeyboardSettings);
  rig.Restart();
  const fs::path groups = rig.folder.Path() / macro::kRecordGroupFileName;
  rig.window->recordGroup.Append(RecordGroup(0x29, AssignType::SingleKey, L"before"));
  DriverRig::Settle();
  const std::string before = ReadFile(groups);
  if (before.find("before") == std::string::npos) return "the first save did not happen";
  {
    // Everything left taken.
    std::ofstream filler(rig.folder.Path() / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  const int saved = dup(2);
  const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, 2);
  std::vector<RecordItem> items(400, RecordItem{0x04, 1, 10, L"a key typed into a long macro"});
  for (int i = 0; i < 3; ++i) {
    rig.window->recordGroup.Append(RecordGroup(0x2A + i, AssignType::Macro, L"long", items));
    DriverRig::Settle();
  }
  dup2(saved, 2);
  close(file);
  std::string wrong;
  if (ReadFile(groups) != before) wrong += "the file changed; ";
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(rig.folder.Path())) ++entries;
  if (entries != 3) wrong += std::to_string(entries) + " entries, not 3 (something stayed); ";
  if (box.shown.size() != 1) wrong += std::to_string(box.shown.size()) + " boxes; ";
  if (!box.shown.empty() && box.shown[0].find(L"No space left on device") == std::wstring::npos) {
    wrong += "the box gave no reason; ";
  }
  rig.messageBox = nullptr;
  rig.Restart();
  umount(rig.folder.Path().c_str());
  return wrong;
}

TEST(DriverServiceFullFolder, AFailedSaveKeepsTheFileAndIsToldOnce) {
  if (const char* place = std::getenv(kChildVariable)) {
    const std::string answer = Check(fs::path(place) / "stderr");
    std::ofstream(fs::path(place) / "answer", std::ios::binary) << "checked: " << answer;
    std::fflush(stdout);
    _exit(0);
  }
  testing::TempFolder outside;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The write end stays open in the new program until it ends: its closing is the end.
    close(ends[0]);
    setenv(kChildVariable, outside.Path().c_str(), 1);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    execl("/proc/self/exe", "full_folder_check",
          "--gtest_filter=DriverServiceFullFolder.AFailedSaveKeepsTheFileAndIsToldOnce",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{ends[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) {
      timedOut = true;
      break;
    }
    char buffer[64];
    if (read(ends[0], buffer, sizeof buffer) <= 0) break;
  }
  close(ends[0]);
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_FALSE(timedOut) << "the check did not end";
  ASSERT_TRUE(WIFEXITED(status)) << "the check crashed";
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no right to mount a tmpfs here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(outside.Path() / "answer"), "checked: ");
  const std::string told = ReadFile(outside.Path() / "stderr");
  EXPECT_NE(told.find("No space left on device"), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
}

}  // namespace
}  // namespace kestrava::driver

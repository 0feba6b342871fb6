// Two programs of ours on one keyboard at once: two processes read the key tables of the kbsim
// daemon 20 times each. Every read must come back whole, and the daemon's log must show each
// request followed by its own four replies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "device/hid_device.h"
#include "device/keyboard_protocol.h"
#include "emulator/sim_transport.h"
#include "tests/e2e/key_tables_hex.h"
#include "tests/emulator/kbsim_process.h"

extern char** environ;

namespace kestrava {
namespace {

using emulator::testing::KbsimProcess;
using emulator::testing::TempDir;

constexpr int kReadsPerProgram = 20;
constexpr int kPrograms = 2;
constexpr size_t kRepliesPerRead = 2 * device::kKeyTableReplies;

pid_t StartReader(const std::string& socket, const std::string& expected, const std::string& out) {
  std::vector<std::string> env = {"KESTRAVA_SIM=" + socket};
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("KESTRAVA_SIM=", 0) != 0) env.emplace_back(*e);
  }
  std::vector<std::string> args = {KEY_TABLE_READER, std::to_string(kReadsPerProgram), expected};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, KEY_TABLE_READER, &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit code, or -1 when the process did not end normally within the limit (it is killed).
int WaitForExit(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string ReadText(const std::string& file) {
  std::string text;
  if (FILE* f = std::fopen(file.c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

TEST(TwoPrograms, KeyTableReadsOfTwoProcessesNeverInterleave) {
  TempDir dir;
  auto kbsim = KbsimProcess::Start(dir.path() + "/kb.sock");
  ASSERT_TRUE(kbsim);

  // Slots that make every byte of a read count: a macro key, a single key, their counts.
  std::string expected;
  {
    device::HidDevice setup(device::kConfigAttempts,
                            emulator::ConnectSimTransport(kbsim->socket()));
    ASSERT_TRUE(setup.Open(0x1A2C, {0x8B03}, 1, 7));
    device::MacroBlock block{};
    block[0] = device::KeyboardProfile(0);
    block[1] = 3;     // slot
    block[2] = 0x04;  // key A
    ASSERT_EQ(device::WriteMacroBlock(setup, block), device::kMacroBlockReports);
    ASSERT_TRUE(device::AssignSingleKey(setup, device::KeyboardProfile(0), 2, 0x29, 0x3A));
    const device::KeyTables tables = device::ReadKeyTables(setup);
    ASSERT_TRUE(tables.valid);
    ASSERT_EQ(tables.macroSlotsUsed, 1);
    ASSERT_EQ(tables.singleSlotsUsed, 1);
    expected = testing::KeyTablesHex(tables);
  }
  ASSERT_EQ(kbsim->Ctl({"clearlog"}).exitCode, 0);

  std::vector<pid_t> readers;
  std::vector<std::string> outputs;
  for (int p = 0; p < kPrograms; ++p) {
    outputs.push_back(dir.path() + "/reader" + std::to_string(p) + ".out");
    readers.push_back(StartReader(kbsim->socket(), expected, outputs.back()));
    ASSERT_GT(readers.back(), 0);
  }
  for (int p = 0; p < kPrograms; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(WaitForExit(readers[p], std::chrono::seconds(120)), 0) << ReadText(outputs[p]);
  }

  // In the daemon's log, each request has its replies to itself.
  const auto log = kbsim->Ctl({"log"});
  ASSERT_EQ(log.exitCode, 0);
  std::vector<std::string> kinds;  // "request", "reply" or the line itself
  size_t start = 0;
  for (size_t nl; (nl = log.out.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string line = log.out.substr(start, nl - start);
    const size_t field = line.find(' ');
    const std::string rest = field == std::string::npos ? line : line.substr(field + 1);
    if (rest == "set 07fb000000000000") {
      kinds.push_back("request");
    } else if (rest.rfind("get ", 0) == 0) {
      kinds.push_back("reply");
    } else {
      kinds.push_back(line);
    }
  }
  std::vector<std::string> oneRead = {"request"};
  oneRead.insert(oneRead.end(), kRepliesPerRead, "reply");
  std::vector<std::string> expectedKinds;
  for (int r = 0; r < kPrograms * kReadsPerProgram; ++r) {
    expectedKinds.insert(expectedKinds.end(), oneRead.begin(), oneRead.end());
  }
  EXPECT_EQ(kinds, expectedKinds);
}

}  // namespace
}  // namespace kestrava

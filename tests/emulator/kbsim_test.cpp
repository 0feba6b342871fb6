// The kbsim program: its command line, its state and log commands, and what clients see when
// the daemon goes away or comes back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "emulator/sim_transport.h"
#include "tests/emulator/kbsim_process.h"

namespace kestrava::emulator {
namespace {

using platform::DeviceEvent;
using testing::KbsimProcess;
using testing::RunKbsim;
using testing::TempDir;

constexpr uint32_t kReadWrite = 0xC0000003;

// Uses lstat, so the name itself counts: a dangling symbolic link would still exist here.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Returns the first listed path containing "&col07", the collection these tests send feature
// reports to, or an empty string when there is none.
std::wstring VendorPath(platform::HidTransport& t) {
  for (const auto& i : t.Enumerate()) {
    if (i.path.find(L"&col07") != std::wstring::npos) return i.path;
  }
  return {};
}

// Each test gets a directory of its own, so sockets of different tests do not collide. A daemon
// held in a local variable of the test body ends before the fixture removes the directory.
class KbsimTest : public ::testing::Test {
 protected:
  std::string Socket() const { return dir.path() + "/kb.sock"; }
  TempDir dir;
};

TEST_F(KbsimTest, ServeOptionsSetVersionAndStateShowsReports) {
  auto kbsim = KbsimProcess::Start(Socket(), {"--version", "0102", "--erase-ms", "0"});
  ASSERT_TRUE(kbsim);
  EXPECT_EQ(kbsim->socket(), Socket());
  auto transport = ConnectSimTransport(Socket());
  auto c = transport->Open(VendorPath(*transport), kReadWrite);
  ASSERT_TRUE(c);
  std::array<uint8_t, 8> r{7, 0xF2};
  ASSERT_TRUE(c->SetFeature(r.data(), 8));
  ASSERT_TRUE(c->GetFeature(r.data(), 8));
  // The option's digits are hexadecimal: "0102" comes back as the bytes 0x01 and 0x02, and the
  // state below prints the same value in decimal, 1 * 256 + 2 = 258.
  EXPECT_EQ(r, (std::array<uint8_t, 8>{7, 0x01, 0x02}));
  r = {7, 0xFC, 3};
  ASSERT_TRUE(c->SetFeature(r.data(), 8));

  const auto state = kbsim->Ctl({"state"});
  EXPECT_EQ(state.exitCode, 0);
  EXPECT_NE(state.out.find("\"activeProfile\": 3"), std::string::npos) << state.out;
  EXPECT_NE(state.out.find("\"firmwareVersion\": 258"), std::string::npos) << state.out;

  // With no erase time the loader takes data as soon as it is back.
  r = {7, 0xEE, 0xDD};
  ASSERT_TRUE(c->SetFeature(r.data(), 8));
  // The switch to the loader is accepted, but the handle it was sent on refuses the next report.
  EXPECT_FALSE(c->SetFeature(r.data(), 8));
  std::string loader;
  // Each round starts a new ctl process, which paces the polling without a sleep. The checks below
  // run on the last output, so a state never reached fails there with that output printed.
  for (int i = 0; i < 500 && loader.find("\"receiving\"") == std::string::npos; ++i) {
    loader = kbsim->Ctl({"state"}).out;
  }
  EXPECT_NE(loader.find("\"mode\": \"loader\""), std::string::npos) << loader;
  EXPECT_NE(loader.find("\"loaderPhase\": \"receiving\""), std::string::npos) << loader;
}

TEST_F(KbsimTest, CtlRefusesMalformedCommands) {
  auto kbsim = KbsimProcess::Start(Socket());
  ASSERT_TRUE(kbsim);
  // Covers missing, unknown and non-numeric arguments, and the profiles just outside 1 to 3. All
  // must give exit code 2, unlike the 1 that ctl returns when no daemon answers.
  const std::vector<std::vector<std::string>> bad = {
      {},         {"fail", "set"}, {"fail", "put", "2"}, {"fail", "get", "x"}, {"plug", "now"},
      {"reboot"}, {"profile"},     {"profile", "0"},     {"profile", "4"},     {"profile", "x"}};
  for (const auto& args : bad) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(kbsim->Ctl(args).exitCode, 2);
  }
  EXPECT_EQ(kbsim->Ctl({"fail", "get", "3"}).exitCode, 0);
  EXPECT_NE(kbsim->Ctl({"state"}).out.find("\"failNextGets\": 3"), std::string::npos);
  EXPECT_EQ(kbsim->Ctl({"latency", "250"}).exitCode, 0);
  EXPECT_NE(kbsim->Ctl({"state"}).out.find("\"latencyUs\": 250"), std::string::npos);
  // The profile key changes the active profile and nothing reaches the host's log.
  EXPECT_EQ(kbsim->Ctl({"profile", "3"}).exitCode, 0);
  EXPECT_NE(kbsim->Ctl({"state"}).out.find("\"activeProfile\": 3"), std::string::npos);
  // The log holds reports from a host, and this test sends none: ctl commands do not count as
  // reports.
  EXPECT_EQ(kbsim->Ctl({"log"}).out, "");
}

TEST_F(KbsimTest, AnswersHelpAndVersionAndRefusesUnknownModes) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string outStart;
  } cases[] = {
      {{"--version"}, 0, "kbsim (Kestrava) "},
      {{"--help"}, 0, "Usage: kbsim serve "},
      {{"serve", "--help"}, 0, "Usage: kbsim serve "},
      {{"ctl", "--help"}, 0, "Usage: kbsim serve "},
      {{"reboot"}, 2, ""},
      {{}, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto r = RunKbsim(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart) << r.out;
    // Comparing with an empty prefix succeeds for any output, so the refused calls need this check
    // that nothing was printed to stdout.
    if (c.outStart.empty()) {
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

TEST_F(KbsimTest, CtlWithoutDaemonFails) {
  // Calls RunKbsim directly because KbsimProcess::Ctl needs a started daemon. The socket path lies
  // in the fresh directory, where nothing listens.
  const auto r = RunKbsim({"ctl", "--socket", Socket(), "state"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
}

TEST_F(KbsimTest, SecondDaemonOnTheSameSocketIsRefused) {
  auto first = KbsimProcess::Start(Socket());
  ASSERT_TRUE(first);
  std::string line;
  EXPECT_FALSE(KbsimProcess::Start(Socket(), {}, {}, &line));
  // The refused daemon must print nothing to stdout, since Start takes a complete first line as a
  // sign of success. The first daemon answering afterwards shows that the attempt did not take its
  // socket away.
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(first->Ctl({"state"}).exitCode, 0);
}

TEST_F(KbsimTest, SigtermEndsServeAndRemovesTheSocket) {
  auto kbsim = KbsimProcess::Start(Socket());
  ASSERT_TRUE(kbsim);
  ASSERT_TRUE(Exists(Socket()));
  // Exit code 0 means that serve handled the signal and returned normally; dying from SIGTERM
  // itself would give -1.
  EXPECT_EQ(kbsim->Signal(SIGTERM), 0);
  EXPECT_FALSE(Exists(Socket()));
}

TEST_F(KbsimTest, DefaultSocketIsInTheRuntimeDirectory) {
  // An empty socket argument makes Start leave out --socket, so the daemon has to choose the path.
  // The extra entry replaces any inherited XDG_RUNTIME_DIR.
  auto kbsim = KbsimProcess::Start("", {}, {"XDG_RUNTIME_DIR=" + dir.path()});
  ASSERT_TRUE(kbsim);
  EXPECT_EQ(kbsim->socket(), dir.path() + "/kbsim.sock");
  EXPECT_TRUE(Exists(dir.path() + "/kbsim.sock"));
}

// The daemon's keyboard vanishes with the daemon: operations fail at once, the watch reports
// removals, and a new daemon shows up as arrivals while old handles stay dead.
TEST_F(KbsimTest, ClientsSurviveTheDaemonGoingAndComing) {
  auto kbsim = KbsimProcess::Start(Socket());
  ASSERT_TRUE(kbsim);
  auto transport = ConnectSimTransport(Socket());
  auto c = transport->Open(VendorPath(*transport), kReadWrite);
  ASSERT_TRUE(c);

  // The mutex, condition and list are declared before the watch because its callback uses them,
  // and locals are destroyed in reverse order.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<DeviceEvent> events;
  auto watch = WatchSim(Socket(), [&](DeviceEvent e, const std::wstring&) {
    std::lock_guard lock(mutex);
    events.push_back(e);
    changed.notify_all();
  });
  // The count is cumulative since the watch began: 8 after the removals, 16 once the arrivals have
  // followed.
  auto waitFor = [&](size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return events.size() >= n; });
  };

  EXPECT_EQ(kbsim->Ctl({"quit"}).exitCode, 0);
  EXPECT_EQ(kbsim->WaitExit(), 0);
  EXPECT_FALSE(Exists(Socket()));
  // One removal per listed path; the new daemon below shows 8 of them again.
  ASSERT_TRUE(waitFor(8));

  const auto start = std::chrono::steady_clock::now();
  std::array<uint8_t, 8> r{7, 0xF2};
  EXPECT_FALSE(c->SetFeature(r.data(), 8));
  EXPECT_FALSE(c->GetFeature(r.data(), 8));
  EXPECT_TRUE(transport->Enumerate().empty());
  EXPECT_FALSE(transport->Open(L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#kbsim#x", kReadWrite));
  // The bound covers all five calls together, so none of them may sit waiting for a daemon that is
  // gone.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  auto next = KbsimProcess::Start(Socket());
  ASSERT_TRUE(next);
  ASSERT_TRUE(waitFor(16));
  // The same socket path serves again, yet the handle from the first daemon must not revive; only
  // a newly opened one works.
  EXPECT_FALSE(c->SetFeature(r.data(), 8));
  EXPECT_EQ(transport->Enumerate().size(), 8u);
  auto again = transport->Open(VendorPath(*transport), kReadWrite);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->SetFeature(r.data(), 8));

  // Declared last, so it is released before next is destroyed. Ending that daemon can bring
  // further events, whose callback needs this mutex.
  std::lock_guard lock(mutex);
  ASSERT_EQ(events.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(events[i], i < 8 ? DeviceEvent::kRemoval : DeviceEvent::kArrival) << i;
  }
}

}  // namespace
}  // namespace kestrava::emulator

/*
 * Puts an emulated keyboard behind the Backend interface in two ways, so that one test body can
 * run against either. The in-process variant hands its Keyboard straight to the transport and the
 * watch. The daemon variant serves a Keyboard from a thread and reaches it through the endpoint,
 * for control commands as well as for reports. Both give the log as text lines, formatted here or
 * split from the daemon's reply. Endpoints are told apart by a random number for the run and a
 * counter within it.
 */
#include "tests/emulator/sim_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "emulator/keyboard.h"
#include "emulator/sim_daemon.h"
#include "emulator/sim_protocol.h"
#include "emulator/sim_transport.h"

namespace kestrava::emulator::testing {
namespace {

class InProcessBackend : public Backend {
 public:
  std::shared_ptr<platform::HidTransport> Transport() override {
    return InProcessSimTransport(kb_);
  }
  std::unique_ptr<platform::DeviceWatch> Watch(platform::DeviceEventHandler h) override {
    return WatchInProcess(kb_, std::move(h));
  }
  void Plug() override { kb_->Plug(); }
  void Unplug() override { kb_->Unplug(); }
  void FailNextSets(int n) override { kb_->FailNextSets(n); }
  std::vector<std::string> LogLines() override {
    std::vector<std::string> lines;
    for (const ReportLogEntry& e : kb_->Log()) lines.push_back(FormatLogLine(e));
    return lines;
  }

 private:
  std::shared_ptr<Keyboard> kb_ = std::make_shared<Keyboard>();
};

// The daemon on a thread of this process, driven through its endpoint as `kbsim ctl` drives it.
class DaemonBackend : public Backend {
 public:
  DaemonBackend()
      : endpoint_(FreshSimEndpoint()),
        daemon_(MakeSimDaemon(std::make_shared<Keyboard>(), endpoint_)) {
    std::string error;
    // Start() runs on the constructing thread, so a failure is known before there is a thread. The
    // early return then leaves thread_ not joinable, which is what Up() reads.
    if (!daemon_->Start(&error)) {
      ADD_FAILURE() << endpoint_ << ": " << error;
      return;
    }
    thread_ = std::thread([this] { daemon_->Run(); });
  }
  ~DaemonBackend() override {
    // The stop has to be asked for before the join, which waits for Run() to return. Destroying a
    // thread that is still joinable would end the whole test program.
    daemon_->RequestStop();
    if (thread_.joinable()) thread_.join();
  }
  bool Up() const { return thread_.joinable(); }

  std::shared_ptr<platform::HidTransport> Transport() override {
    return ConnectSimTransport(endpoint_);
  }
  std::unique_ptr<platform::DeviceWatch> Watch(platform::DeviceEventHandler h) override {
    return WatchSim(endpoint_, std::move(h));
  }
  void Plug() override { Expect("plug"); }
  void Unplug() override { Expect("unplug"); }
  void FailNextSets(int n) override { Expect("fail set " + std::to_string(n)); }
  std::vector<std::string> LogLines() override { return SplitLogLines(Expect("log")); }

 private:
  // Sends one command and returns the text of its reply. A missing or refused reply fails the test
  // without ending it; a missing one gives empty text, which LogLines() turns into no lines.
  std::string Expect(const std::string& line) {
    const auto reply = RequestSimDaemon(endpoint_, line);
    EXPECT_TRUE(reply && reply->ok) << line;
    return reply ? reply->text : "";
  }

  // Declared before daemon_, whose initializer reads it.
  std::string endpoint_;
  std::unique_ptr<SimDaemon> daemon_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Backend> MakeInProcessBackend() { return std::make_unique<InProcessBackend>(); }

std::unique_ptr<Backend> MakeDaemonBackend() {
  auto daemon = std::make_unique<DaemonBackend>();
  if (!daemon->Up()) return nullptr;
  return daemon;
}

std::string FreshSimEndpoint() {
  static const unsigned run = std::random_device{}();
  static std::atomic<int> next{0};
  const std::string endpoint =
      DefaultSimSocketPath() + "-test-" + std::to_string(run) + "-" + std::to_string(++next);
  // Beside the default socket, in the folder kbsim serve makes for it outside a runtime folder.
  std::string error;
  if (!PrepareDefaultSimEndpoint(endpoint, &error)) ADD_FAILURE() << error;
  return endpoint;
}

std::vector<std::string> SplitLogLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\nb\n" gives "a" and "b" and leaves start at 4, the size. "a\nb" leaves start at 2 of 3: "b"
  // is not returned and the check below fails.
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  EXPECT_EQ(start, text.size()) << "last line unterminated";
  return lines;
}

}  // namespace kestrava::emulator::testing

// The backends of a system where the test starts a real `kbsim serve` child.
#include "tests/emulator/sim_backend.h"

#include <gtest/gtest.h>

#include "emulator/sim_transport.h"
#include "tests/emulator/kbsim_process.h"

namespace kestrava::emulator::testing {
namespace {

class SocketBackend : public Backend {
 public:
  // dir_ is declared before process_, so the folder's path is there to build the socket path from,
  // and on destruction process_ goes first, while dir_ still exists.
  SocketBackend() : process_(KbsimProcess::Start(dir_.path() + "/kb.sock")) {}
  bool Up() const { return process_ != nullptr; }
  std::shared_ptr<platform::HidTransport> Transport() override {
    return ConnectSimTransport(process_->socket());
  }
  std::unique_ptr<platform::DeviceWatch> Watch(platform::DeviceEventHandler h) override {
    return WatchSim(process_->socket(), std::move(h));
  }
  void Plug() override { EXPECT_EQ(process_->Ctl({"plug"}).exitCode, 0); }
  void Unplug() override { EXPECT_EQ(process_->Ctl({"unplug"}).exitCode, 0); }
  void FailNextSets(int n) override {
    EXPECT_EQ(process_->Ctl({"fail", "set", std::to_string(n)}).exitCode, 0);
  }
  std::vector<std::string> LogLines() override {
    const CtlResult r = process_->Ctl({"log"});
    EXPECT_EQ(r.exitCode, 0);
    return SplitLogLines(r.out);
  }

 private:
  TempDir dir_;
  std::unique_ptr<KbsimProcess> process_;
};

}  // namespace

// Each name needs a branch in MakeSimBackend. The names also become part of the test names, where
// GoogleTest accepts just letters, digits and underscores.
std::vector<const char*> SimBackendNames() { return {"in_process", "daemon", "socket"}; }

std::unique_ptr<Backend> MakeSimBackend(const std::string& name) {
  if (name == "in_process") return MakeInProcessBackend();
  if (name == "daemon") return MakeDaemonBackend();
  if (name == "socket") {
    auto socket = std::make_unique<SocketBackend>();
    // Checked before the backend is handed out, because its other methods use process_ without
    // looking for null.
    if (!socket->Up()) return nullptr;
    return socket;
  }
  // An unknown name ends like a backend that did not come up, so the caller has one failure to
  // test for.
  return nullptr;
}

}  // namespace kestrava::emulator::testing

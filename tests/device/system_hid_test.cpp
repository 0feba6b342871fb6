// The process transport and watch: the operating system's devices joined by the emulated
// keyboard when KESTRAVA_SIM names a kbsim socket.
#include "device/system_hid.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "emulator/keyboard.h"
#include "emulator/sim_server.h"
#include "platform/device_watch.h"
#include "platform/hid_transport.h"
#include "platform/linux/hidraw_transport.h"
#include "tests/platform/fake_sysfs.h"

namespace kestrava::device {
namespace {

using namespace std::chrono_literals;
using namespace platform;
using testing::FakeSysfs;

constexpr uint32_t kReadWrite = kGenericRead | kGenericWrite | kShareRead | kShareWrite;

bool IsSimPath(const std::wstring& path) { return path.find(L"#kbsim#") != std::wstring::npos; }

// A kbsim daemon served from this process, on a socket in a temporary folder.
class SimDaemon {
 public:
  SimDaemon() : keyboard_(std::make_shared<emulator::Keyboard>()) {
    server_ =
        std::make_unique<emulator::SimServer>(keyboard_, (folder_.root() / "kb.sock").string());
    std::string error;
    started_ = server_->Start(&error);
    if (started_) thread_ = std::thread([this] { server_->Run(); });
  }
  ~SimDaemon() {
    if (thread_.joinable()) {
      server_->RequestStop();
      thread_.join();
    }
  }
  bool started() const { return started_; }
  const std::string& socket() const { return server_->SocketPath(); }
  emulator::Keyboard& keyboard() { return *keyboard_; }

 private:
  FakeSysfs folder_;  // used only as a temporary folder
  std::shared_ptr<emulator::Keyboard> keyboard_;
  std::unique_ptr<emulator::SimServer> server_;
  bool started_ = false;
  std::thread thread_;
};

// Sets KESTRAVA_SIM for one test and puts the process transport back afterwards.
class SystemHidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon_.started());
    setenv("KESTRAVA_SIM", daemon_.socket().c_str(), 1);
    SetSystemHidTransport(nullptr);
  }
  void TearDown() override {
    unsetenv("KESTRAVA_SIM");
    SetSystemHidTransport(nullptr);
  }

  SimDaemon daemon_;
};

TEST_F(SystemHidTest, ProcessTransportListsAndOpensTheEmulatedKeyboard) {
  std::shared_ptr<HidTransport> transport = SystemHidTransport();
  EXPECT_EQ(SystemHidTransport(), transport) << "one transport per process";

  std::vector<std::wstring> simPaths;
  for (const HidInterface& i : transport->Enumerate()) {
    if (IsSimPath(i.path)) simPaths.push_back(i.path);
  }
  ASSERT_EQ(simPaths.size(), 8u);
  EXPECT_NE(simPaths[7].find(L"mi_01&col07"), std::wstring::npos);

  auto connection = transport->Open(simPaths[7], kReadWrite);
  ASSERT_NE(connection, nullptr);
  HidAttributes attributes;
  ASSERT_TRUE(connection->GetAttributes(attributes));
  EXPECT_EQ(attributes.vendorId, 0x1a2c);
  const uint8_t report[8] = {7, 0xF7, 1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(connection->SetFeature(report, sizeof(report)));
  const auto log = daemon_.keyboard().Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(std::equal(report, report + 8, log[0].bytes.begin()));

  EXPECT_EQ(transport->Open(L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col08#kbsim#x", kReadWrite),
            nullptr);
}

TEST_F(SystemHidTest, ReplacedTransportServesUntilTheDefaultIsRestored) {
  FakeSysfs sysfs;
  auto replacement = std::make_shared<HidrawTransport>(sysfs.roots());
  SetSystemHidTransport(replacement);
  EXPECT_EQ(SystemHidTransport(), replacement);
  SetSystemHidTransport(nullptr);
  std::shared_ptr<HidTransport> restored = SystemHidTransport();
  EXPECT_NE(restored, replacement);
  ASSERT_NE(restored, nullptr);
  EXPECT_FALSE(restored->Enumerate().empty());  // the emulated keyboard is back
}

TEST_F(SystemHidTest, ProcessWatchFollowsTheEmulatedKeyboardsPlugs) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<DeviceEvent, std::wstring>> events;
  auto watch = WatchHidDevices([&](DeviceEvent event, const std::wstring& path) {
    if (!IsSimPath(path)) return;  // this machine's own devices may come and go too
    std::lock_guard<std::mutex> lock(mutex);
    events.emplace_back(event, path);
    changed.notify_all();
  });
  auto waitFor = [&](size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return events.size() >= count; });
  };
  // Changes from the watch's construction on are reported, what was present is not.
  daemon_.keyboard().Unplug();
  ASSERT_TRUE(waitFor(8));
  daemon_.keyboard().Plug();
  ASSERT_TRUE(waitFor(16));
  watch.reset();

  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(events.size(), 16u);
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].first, DeviceEvent::kRemoval);
    EXPECT_EQ(events[i + 8].first, DeviceEvent::kArrival);
    EXPECT_EQ(events[i].second, events[i + 8].second);
  }
}

}  // namespace
}  // namespace kestrava::device

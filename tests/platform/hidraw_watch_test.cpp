// The hidraw watch: the paths of each arrival, the same paths at removal when sysfs no longer
// has them, nodes present before the watch began, and prompt destruction.
#include "platform/linux/hidraw_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/hidraw_transport.h"
#include "platform/linux/udev_hidraw_events.h"
#include "tests/platform/descriptor_builder.h"
#include "tests/platform/fake_sysfs.h"

namespace kestrava::platform {
namespace {

using namespace std::chrono_literals;
using testing::BootKeyboardDescriptor;
using testing::FakeSysfs;
using testing::FakeUsbHid;
using testing::VendorInterfaceDescriptor;

// Events written by the test as lines "add hidraw3" / "remove hidraw3" into a pipe.
class PipeEvents : public HidrawEventSource {
 public:
  explicit PipeEvents(int readFd) : fd_(readFd) {}
  ~PipeEvents() override { close(fd_); }
  int fd() const override { return fd_; }
  std::optional<HidrawEvent> Receive() override {
    std::string line;
    char c;
    while (read(fd_, &c, 1) == 1 && c != '\n') line += c;
    HidrawEvent event;
    const size_t space = line.find(' ');
    const std::string action = line.substr(0, space);
    event.node = space == std::string::npos ? "" : line.substr(space + 1);
    if (action == "add") event.kind = HidrawEvent::Kind::kAdd;
    if (action == "remove") event.kind = HidrawEvent::Kind::kRemove;
    return event;
  }

 private:
  int fd_;
};

struct Reported {
  DeviceEvent event;
  std::wstring path;
  bool operator==(const Reported&) const = default;
};

class HidrawWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe2(pipe_, O_CLOEXEC), 0); }
  void TearDown() override {
    watch_.reset();
    close(pipe_[1]);
  }

  void StartWatch() {
    watch_ = std::make_unique<HidrawWatch>(
        [this](DeviceEvent event, const std::wstring& path) {
          std::lock_guard<std::mutex> lock(mutex_);
          reported_.push_back({event, path});
          changed_.notify_all();
        },
        sysfs_.roots(), std::make_unique<PipeEvents>(pipe_[0]));
  }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(pipe_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Waits until `count` events have been reported in all, then takes them.
  std::vector<Reported> Take(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return reported_.size() >= count; });
    std::vector<Reported> taken;
    taken.swap(reported_);
    return taken;
  }

  std::vector<std::wstring> PathsOf(unsigned hidraw) {
    std::vector<std::wstring> paths;
    for (const HidInterface& i : HidrawTransport(sysfs_.roots()).Enumerate()) {
      if (i.path.ends_with(L"/hidraw" + std::to_wstring(hidraw))) paths.push_back(i.path);
    }
    return paths;
  }

  static std::vector<Reported> As(DeviceEvent event, const std::vector<std::wstring>& paths) {
    std::vector<Reported> list;
    for (const auto& path : paths) list.push_back({event, path});
    return list;
  }

  FakeSysfs sysfs_;
  int pipe_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Reported> reported_;
  std::unique_ptr<HidrawWatch> watch_;
};

TEST_F(HidrawWatchTest, RemovalCarriesThePathsOfTheArrival) {
  StartWatch();
  FakeUsbHid vendor;
  vendor.interfaceNumber = 1;
  vendor.descriptor = VendorInterfaceDescriptor();
  sysfs_.AddUsb(10, vendor);
  const std::vector<std::wstring> paths = PathsOf(10);
  ASSERT_EQ(paths.size(), 7u);

  Send("add hidraw10");
  EXPECT_EQ(Take(7), As(DeviceEvent::kArrival, paths));

  sysfs_.Remove(10);
  ASSERT_TRUE(PathsOf(10).empty());
  Send("remove hidraw10");
  EXPECT_EQ(Take(7), As(DeviceEvent::kRemoval, paths));
}

TEST_F(HidrawWatchTest, NodesPresentAtTheStartAreKnownAtTheirRemoval) {
  FakeUsbHid plain;
  plain.descriptor = BootKeyboardDescriptor();
  sysfs_.AddUsb(2, plain);
  const std::vector<std::wstring> paths = PathsOf(2);
  ASSERT_EQ(paths.size(), 1u);
  StartWatch();

  sysfs_.Remove(2);
  Send("remove hidraw2");
  EXPECT_EQ(Take(1), As(DeviceEvent::kRemoval, paths));
}

TEST_F(HidrawWatchTest, UnknownAndUnreadableNodesAndOtherActionsReportNothing) {
  StartWatch();
  Send("remove hidraw7");  // never seen
  Send("add hidraw8");     // gone again before we could read it
  Send("change hidraw8");
  Send("add ../hidraw1");

  // A readable arrival behind them shows that they were handled and reported nothing.
  FakeUsbHid plain;
  plain.descriptor = BootKeyboardDescriptor();
  sysfs_.AddUsb(3, plain);
  Send("add hidraw3");
  EXPECT_EQ(Take(1), As(DeviceEvent::kArrival, PathsOf(3)));
}

TEST_F(HidrawWatchTest, NodeAddedAgainWithAnotherDescriptorIsRemovedWithItsNewPaths) {
  StartWatch();
  FakeUsbHid device;
  device.interfaceNumber = 1;
  device.descriptor = VendorInterfaceDescriptor();
  sysfs_.AddUsb(4, device);
  Send("add hidraw4");
  ASSERT_EQ(Take(7).size(), 7u);
  sysfs_.Remove(4);
  Send("remove hidraw4");
  ASSERT_EQ(Take(7).size(), 7u);

  // The loader presents one collection under the same node name.
  device.descriptor = BootKeyboardDescriptor();
  sysfs_.AddUsb(4, device);
  const std::vector<std::wstring> paths = PathsOf(4);
  Send("add hidraw4");
  EXPECT_EQ(Take(1), As(DeviceEvent::kArrival, paths));
  sysfs_.Remove(4);
  Send("remove hidraw4");
  EXPECT_EQ(Take(1), As(DeviceEvent::kRemoval, paths));
}

TEST(HidrawWatchUdevTest, WatchOnTheRealMonitorStopsPromptly) {
  if (!UdevHidrawEvents::Open()) GTEST_SKIP() << "no udev monitor on this machine";
  auto watch = std::make_unique<HidrawWatch>([](DeviceEvent, const std::wstring&) {});
  EXPECT_TRUE(watch->watching());
  // Destruction must not wait for a device event that never comes. It runs on a thread of its
  // own, left behind if it hangs, so that the test can fail instead of hanging.
  auto destroyed = std::make_shared<std::promise<void>>();
  std::future<void> done = destroyed->get_future();
  std::thread([watch = std::move(watch), destroyed]() mutable {
    watch.reset();
    destroyed->set_value();
  }).detach();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace kestrava::platform

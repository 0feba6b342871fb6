// The composites that join two HID transports or device watches: the system's devices and the
// emulated keyboard's, as device/system_hid.cpp puts them together.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "emulator/keyboard.h"
#include "emulator/sim_server.h"
#include "emulator/sim_transport.h"
#include "platform/composite_device_watch.h"
#include "platform/composite_hid_transport.h"
#include "platform/device_watch.h"
#include "platform/hid_transport.h"
#include "platform/linux/hidraw_transport.h"
#include "tests/platform/descriptor_builder.h"
#include "tests/platform/fake_sysfs.h"

namespace kestrava::platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeSysfs;
using testing::FakeUsbHid;
using testing::VendorInterfaceDescriptor;

constexpr uint32_t kReadWrite = kGenericRead | kGenericWrite | kShareRead | kShareWrite;
const std::wstring kSimVendorPath = L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#kbsim";

bool IsSimPath(const std::wstring& path) { return path.find(L"#kbsim#") != std::wstring::npos; }

TEST(CompositeHidTransportTest, ListsEveryPartAndOpensWithTheOneThatHasThePath) {
  FakeSysfs sysfs;
  FakeUsbHid vendor;
  vendor.interfaceNumber = 1;
  vendor.vendorId = 0x1234;
  vendor.descriptor = VendorInterfaceDescriptor();
  sysfs.AddUsb(0, vendor);
  auto keyboard = std::make_shared<emulator::Keyboard>();
  CompositeHidTransport transport({std::make_shared<HidrawTransport>(sysfs.roots()),
                                   emulator::InProcessSimTransport(keyboard)});

  const std::vector<HidInterface> all = transport.Enumerate();
  ASSERT_EQ(all.size(), 7u + 8u);
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(IsSimPath(all[i].path), i >= 7) << "system devices first, then the emulator's";
  }

  HidAttributes attributes;
  auto system = transport.Open(all[6].path, kReadWrite);
  ASSERT_NE(system, nullptr);
  ASSERT_TRUE(system->GetAttributes(attributes));
  EXPECT_EQ(attributes.vendorId, 0x1234);

  auto simulated = transport.Open(all.back().path, kReadWrite);
  ASSERT_NE(simulated, nullptr);
  ASSERT_TRUE(simulated->GetAttributes(attributes));
  EXPECT_EQ(attributes.vendorId, 0x1a2c);

  EXPECT_EQ(transport.Open(L"\\\\?\\hid#vid_9999&pid_9999#nowhere", kReadWrite), nullptr);
}

// A watch that reports from a thread of its own, as fast as it can once `go` is set.
class FiringWatch : public DeviceWatch {
 public:
  FiringWatch(DeviceEventHandler handler, int count, const std::atomic<bool>& go)
      : thread_([handler = std::move(handler), count, &go] {
          while (!go.load()) std::this_thread::yield();
          for (int i = 0; i < count; ++i) handler(DeviceEvent::kArrival, L"x");
        }) {}
  ~FiringWatch() override { thread_.join(); }

 private:
  std::thread thread_;
};

TEST(CompositeDeviceWatchTest, HandlerIsNeverEnteredByTwoPartsAtOnce) {
  std::atomic<bool> go{false};
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  int calls = 0;  // plain on purpose: only the composite's serialisation protects it
  static constexpr int kPerPart = 2000;
  {
    auto factory = [&go](DeviceEventHandler forward) -> std::unique_ptr<DeviceWatch> {
      return std::make_unique<FiringWatch>(std::move(forward), kPerPart, go);
    };
    CompositeDeviceWatch watch(
        [&](DeviceEvent, const std::wstring&) {
          if (inside.exchange(1) != 0) overlaps.fetch_add(1);
          const int seen = calls;
          std::this_thread::yield();
          calls = seen + 1;
          inside.store(0);
        },
        {factory, factory});
    go = true;
  }
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(calls, 2 * kPerPart);
}

}  // namespace
}  // namespace kestrava::platform

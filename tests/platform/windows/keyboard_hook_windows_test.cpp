// The low-level keyboard hook against the system's own input: keys synthesised with keybd_event
// reach the hook procedure on the installing thread, with their extra information (our
// injected marker or none), the extended flag, press and release, and the injected flag.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/key_injection.h"
#include "platform/keyboard_hook_service.h"

namespace kestrava::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A key nothing else listens to, and an extended one.
constexpr uint32_t kQuietKey = VK_F24;
constexpr uint32_t kExtendedKey = VK_RCONTROL;
// Bound on the wait for the system to deliver a synthetic key.
constexpr auto kDeliveryLimit = std::chrono::seconds(10);

class KeyboardHookWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hook_ = SystemKeyboardHookService();
    ASSERT_TRUE(hook_->Install([this](const KeyEvent& event) {
      if (event.virtualKey != kQuietKey && event.virtualKey != kExtendedKey) return false;
      seen_.push_back(event);
      return swallow_;
    }));
  }
  void TearDown() override { EXPECT_TRUE(hook_->Uninstall()); }

  // Runs this thread's message loop, where the system calls the hook, until `count` of our
  // keys have been seen or the limit passes.
  bool PumpUntilSeen(size_t count) {
    const Clock::time_point deadline = Clock::now() + kDeliveryLimit;
    while (seen_.size() < count && Clock::now() < deadline) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    return seen_.size() >= count;
  }

  std::shared_ptr<KeyboardHookService> hook_;
  std::vector<KeyEvent> seen_;
  bool swallow_ = false;
};

TEST_F(KeyboardHookWindowsTest, SeesSyntheticKeysWithTheirExtraInformation) {
  const struct {
    uint32_t key;
    bool extended;
    bool release;
    uintptr_t extraInfo;
  } cases[] = {
      {kQuietKey, false, false, kInjectedMarker},
      {kQuietKey, false, true, kInjectedMarker},
      {kQuietKey, false, false, 0},
      {kQuietKey, false, true, 0},
      {kExtendedKey, true, false, 0x1234},
      {kExtendedKey, true, true, 0x1234},
  };
  std::shared_ptr<KeyInjection> injection = SystemKeyInjection();
  // One key at a time, each awaited: a burst can outlast the system's patience with a hook
  // on a busy machine, and it then skips the hook for the rest.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    ASSERT_TRUE(injection->SendKey(c.key, c.extended, c.release, c.extraInfo));
    ASSERT_TRUE(PumpUntilSeen(i + 1)) << "seen " << seen_.size();
  }
  ASSERT_EQ(seen_.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const KeyEvent& event = seen_[i];
    EXPECT_EQ(event.virtualKey, cases[i].key);
    EXPECT_EQ(event.extended, cases[i].extended);
    EXPECT_EQ(event.IsRelease(), cases[i].release);
    EXPECT_EQ(event.IsPress(), !cases[i].release);
    EXPECT_EQ(event.extraInfo, cases[i].extraInfo);
    EXPECT_TRUE(event.injected);
    EXPECT_EQ(event.scanCode, MapVirtualKeyW(cases[i].key, MAPVK_VK_TO_VSC));
  }
}

TEST_F(KeyboardHookWindowsTest, SwallowedKeysDoNotChangeTheKeyState) {
  std::shared_ptr<KeyInjection> injection = SystemKeyInjection();
  swallow_ = true;
  ASSERT_TRUE(injection->SendKey(kQuietKey, false, false, 0));
  ASSERT_TRUE(PumpUntilSeen(1));
  EXPECT_EQ(GetAsyncKeyState(kQuietKey) & 0x8000, 0) << "a swallowed press reached the system";

  swallow_ = false;
  ASSERT_TRUE(injection->SendKey(kQuietKey, false, false, 0));
  ASSERT_TRUE(PumpUntilSeen(2));
  EXPECT_NE(GetAsyncKeyState(kQuietKey) & 0x8000, 0) << "a passed press did not reach the system";
  ASSERT_TRUE(injection->SendKey(kQuietKey, false, true, 0));
  ASSERT_TRUE(PumpUntilSeen(3));
}

TEST(KeyboardHookServiceWindowsTest, InstallsOnceAndUninstallsOnce) {
  std::shared_ptr<KeyboardHookService> hook = SystemKeyboardHookService();
  EXPECT_FALSE(hook->Install(nullptr));
  ASSERT_TRUE(hook->Install([](const KeyEvent&) { return false; }));
  EXPECT_TRUE(hook->IsInstalled());
  EXPECT_FALSE(hook->Install([](const KeyEvent&) { return false; }));
  EXPECT_TRUE(hook->Uninstall());
  EXPECT_FALSE(hook->IsInstalled());
  EXPECT_FALSE(hook->Uninstall());
}

TEST(KeyboardHookServiceWindowsTest, ScanCodesOfWindowEventsGiveVirtualKeys) {
  const struct {
    uint32_t scanCode;
    uint32_t virtualKey;
    bool extended;
  } cases[] = {
      {0x1E, 'A', false},          {0x1D, VK_LCONTROL, false}, {0x11D, VK_RCONTROL, true},
      {0xE01D, VK_RCONTROL, true}, {0x2A, VK_LSHIFT, false},   {0x36, VK_RSHIFT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scanCode);
    uint32_t virtualKey = 0;
    bool extended = !c.extended;
    ASSERT_TRUE(VirtualKeyFromNativeScanCode(c.scanCode, virtualKey, extended));
    EXPECT_EQ(virtualKey, c.virtualKey);
    EXPECT_EQ(extended, c.extended);
  }
  uint32_t virtualKey = 0;
  bool extended = false;
  EXPECT_FALSE(VirtualKeyFromNativeScanCode(0, virtualKey, extended));
}

}  // namespace
}  // namespace kestrava::platform

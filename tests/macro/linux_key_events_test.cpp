// The Linux side of the hook and the injection: key codes of our windows' events, the events
// fed to the hook, and our own synthetic keys recognised when they come back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "macro/key_name_table.h"
#include "macro/keyboard_hook.h"
#include "platform/key_injection.h"
#include "platform/keyboard_hook_service.h"
#include "platform/linux/evdev_key_codes.h"
#include "platform/linux/injected_key_log.h"

namespace kestrava::platform {
namespace {

using macro::KeyNameTable;

TEST(LinuxKeyCodesTest, EveryKeyOfTheTableCanBeTypedAndComesBackAsTheSameUsage) {
  for (const macro::KeyNameEntry& row : KeyNameTable::Rows()) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.vk);
    const uint32_t vk = row.vk & 0xFF;
    const bool extended = (row.vk & KeyNameTable::kExtendedFlag) != 0;
    std::optional<uint32_t> code = evdev::EvdevFromVirtualKey(vk, extended);
    ASSERT_TRUE(code.has_value());

    uint32_t backVk = 0;
    bool backExtended = false;
    ASSERT_TRUE(VirtualKeyFromNativeScanCode(*code + evdev::kXKeycodeOffset, backVk, backExtended));
    const int usage = KeyNameTable::UsageOf(KeyNameTable::FindByVirtualKey(backVk, backExtended));
    if (row.usage == 0xE5) {
      EXPECT_EQ(usage, 0) << "the right Shift key is not extended, its row says it is";
    } else {
      EXPECT_EQ(usage, row.usage);
    }
  }
}

TEST(LinuxKeyCodesTest, NativeScanCodes) {
  uint32_t vk = 0;
  // Starts as true, so the check after A proves that the call writes false and does not just leave
  // the value alone.
  bool extended = true;
  ASSERT_TRUE(VirtualKeyFromNativeScanCode(38, vk, extended));  // A
  EXPECT_EQ(vk, 0x41u);
  EXPECT_FALSE(extended);
  ASSERT_TRUE(VirtualKeyFromNativeScanCode(110, vk, extended));  // Home
  EXPECT_EQ(vk, 0x24u);
  // Without the flag 0x24 would be keypad 7 with NumLock off, so the flag alone tells the two keys
  // apart.
  EXPECT_TRUE(extended);
  // Below the offset of 8 there is no evdev code at all; 8 + 240 has one, but no virtual key
  // belongs to it.
  EXPECT_FALSE(VirtualKeyFromNativeScanCode(5, vk, extended));
  EXPECT_FALSE(VirtualKeyFromNativeScanCode(8 + 240, vk, extended));
}

TEST(LinuxKeyHookTest, FedEventsReachTheProcedureAndOurOwnComeBackMarked) {
  std::shared_ptr<KeyboardHookService> hook = SystemKeyboardHookService();
  KeyEvent fed;
  fed.message = kKeyDown;
  fed.virtualKey = 0x41;
  fed.scanCode = 38;
  EXPECT_FALSE(FeedWindowKeyEvent(fed)) << "no hook installed";

  std::vector<KeyEvent> seen;
  ASSERT_TRUE(hook->Install([&](const KeyEvent& e) {
    seen.push_back(e);
    return e.virtualKey == 0x41;
  }));
  EXPECT_FALSE(hook->Install([](const KeyEvent&) { return false; })) << "one hook at a time";

  // Recorded under the evdev code, 30, while the event carries the X code, 38; the feed has to
  // take off the offset to match them. The false means a press, like the event's message.
  InjectedKeyLog::Instance().Record(30, false, kInjectedMarker);
  EXPECT_TRUE(FeedWindowKeyEvent(fed));
  EXPECT_TRUE(FeedWindowKeyEvent(fed));
  fed.virtualKey = 0x42;
  fed.scanCode = 0;  // without a scan code the virtual key names the key
  // The procedure swallows only 0x41, so this false is its own answer handed back, not a sign that
  // the event was lost; seen still grows to three.
  EXPECT_FALSE(FeedWindowKeyEvent(fed));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].injected);
  EXPECT_EQ(seen[0].extraInfo, kInjectedMarker);
  EXPECT_FALSE(seen[1].injected) << "each synthetic event is recognised once";
  EXPECT_EQ(seen[1].extraInfo, 0u);

  // The procedure refers to the local seen, so it has to be removed before the test returns.
  EXPECT_TRUE(hook->Uninstall());
  EXPECT_FALSE(hook->Uninstall());
  EXPECT_FALSE(FeedWindowKeyEvent(fed));
}

// The chain the programs use: our windows feed the system hook, which runs the process's hook.
TEST(LinuxKeyHookTest, FedEventsReachTheProcessHooksCallbacks) {
  // One object for the whole process. The callback registered here refers to local variables, so
  // it must be unregistered before they go out of scope.
  macro::KeyboardHook& hook = macro::KeyboardHook::Instance();
  int owner = 0;
  std::vector<uint32_t> seen;
  ASSERT_TRUE(hook.Register(&owner, [&](const KeyEvent& e) {
    seen.push_back(e.virtualKey);
    return e.virtualKey == 0x41;
  }));
  KeyEvent fed;
  fed.virtualKey = 0x41;
  // Registering alone is not enough: until Install connects the process's hook to the system hook,
  // events do not reach the callbacks.
  EXPECT_FALSE(FeedWindowKeyEvent(fed)) << "not installed: nothing sees it";
  ASSERT_TRUE(hook.Install());
  EXPECT_TRUE(FeedWindowKeyEvent(fed));
  fed.virtualKey = 0x42;
  EXPECT_FALSE(FeedWindowKeyEvent(fed));
  EXPECT_TRUE(hook.Uninstall());
  EXPECT_TRUE(hook.Unregister(&owner));
  // Only the two events fed between Install and Uninstall are listed; the first 0x41 left no
  // trace.
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x41, 0x42}));
}

TEST(LinuxKeyHookTest, ARecordOfOurOwnKeyLapses) {
  InjectedKeyLog log;
  const auto t0 = InjectedKeyLog::Clock::now();
  // The times are passed in, so the test can step past the lifetime without waiting. The true
  // marks a release.
  log.Record(30, true, 7, t0);
  EXPECT_EQ(log.Take(30, false, t0), std::nullopt) << "a press is not the release";
  EXPECT_EQ(log.Take(30, true, t0 + InjectedKeyLog::kLifetime * 2), std::nullopt);
  // Recorded again with the same time, since the record above has lapsed. At half the lifetime it
  // still matches and gives back its marker, 7.
  log.Record(30, true, 7, t0);
  EXPECT_EQ(log.Take(30, true, t0 + InjectedKeyLog::kLifetime / 2), std::optional<uintptr_t>(7));
}

TEST(LinuxKeyInjectionTest, WithoutADisplayNothingCanBeSent) {
  ::setenv("DISPLAY", ":9999", 1);  // no server there
  // Fetched only after DISPLAY has been changed, so it cannot reach a real display and type into
  // it.
  std::shared_ptr<KeyInjection> injection = SystemKeyInjection();
  // A missing display is reported as false from the call, with no exception and no crash.
  EXPECT_FALSE(injection->SendKey(0x41, false, false, kInjectedMarker));
  EXPECT_FALSE(injection->SendKey(0xFF, false, false, kInjectedMarker)) << "no such key";
}

}  // namespace
}  // namespace kestrava::platform

// Device notifications: the registration filter, and WM_DEVICECHANGE broadcasts read into an
// arrival or removal with the interface path, never past the size the broadcast gives.
#include "platform/windows/device_broadcast.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kestrava::platform {
namespace {

const std::wstring kKeyboardPath =
    L"\\\\?\\HID#VID_1A2C&PID_8B03&MI_01&Col07#7&2a7d3e4&0&0006#{4d1e55b2-f16f-11cf-88cb-"
    L"001111000030}";

// Bytes before the name, 28 here: three DWORDs and a 16-byte GUID. The structure's own size is
// larger, as it includes one name character and padding.
constexpr size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);

// A broadcast as the system sends it: header, class, then the NUL-terminated name.
std::vector<DWORD> InterfaceBroadcast(const std::wstring& name,
                                      DWORD deviceType = DBT_DEVTYP_DEVICEINTERFACE) {
  const size_t bytes = kNameOffset + (name.size() + 1) * sizeof(wchar_t);
  std::vector<DWORD> storage((bytes + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
  auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
  broadcast->dbcc_size = static_cast<DWORD>(bytes);
  broadcast->dbcc_devicetype = deviceType;
  broadcast->dbcc_classguid = HidInterfaceFilter().dbcc_classguid;
  std::memcpy(broadcast->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  return storage;
}

// The result points into `storage`, which must outlive its use and not be resized meanwhile.
LPARAM AsParam(std::vector<DWORD>& storage) { return reinterpret_cast<LPARAM>(storage.data()); }

// With the all-classes flag Windows ignores the class GUID when registering, yet the filter still
// carries the HID one, which InterfaceBroadcast reuses.
TEST(DeviceBroadcastTest, FilterAsksForEveryInterfaceClass) {
  const DEV_BROADCAST_DEVICEINTERFACE_W filter = HidInterfaceFilter();
  // 28 bytes before the name plus one two-byte character make 30, padded to 32 for DWORD
  // alignment.
  EXPECT_EQ(filter.dbcc_size, 32u);
  EXPECT_EQ(filter.dbcc_devicetype, 5u);
  EXPECT_EQ(filter.dbcc_reserved, 0u);
  const GUID hid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
  EXPECT_EQ(std::memcmp(&filter.dbcc_classguid, &hid, sizeof(GUID)), 0);
  EXPECT_EQ(kDeviceNotifyFlags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES, 4u);
}

TEST(DeviceBroadcastTest, ReadsArrivalsAndRemovalsOfInterfaces) {
  std::vector<DWORD> broadcast = InterfaceBroadcast(kKeyboardPath);
  const struct {
    WPARAM event;
    std::optional<DeviceEvent> expected;
  } cases[] = {
      {DBT_DEVICEARRIVAL, DeviceEvent::kArrival}, {DBT_DEVICEREMOVECOMPLETE, DeviceEvent::kRemoval},
      {DBT_DEVICEQUERYREMOVE, std::nullopt},      {DBT_DEVICEREMOVEPENDING, std::nullopt},
      {DBT_DEVNODES_CHANGED, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    const std::optional<DeviceBroadcast> change = ParseDeviceChange(c.event, AsParam(broadcast));
    ASSERT_EQ(change.has_value(), c.expected.has_value());
    if (!change) continue;
    EXPECT_EQ(change->event, *c.expected);
    EXPECT_EQ(change->path, kKeyboardPath);
  }
}

TEST(DeviceBroadcastTest, IgnoresOtherBroadcastsAndBrokenOnes) {
  // Laid out like an interface broadcast with a readable name, so only the device type can cause
  // the rejection.
  std::vector<DWORD> volume = InterfaceBroadcast(L"E:", DBT_DEVTYP_VOLUME);
  EXPECT_FALSE(ParseDeviceChange(DBT_DEVICEARRIVAL, AsParam(volume)));
  EXPECT_FALSE(ParseDeviceChange(DBT_DEVICEARRIVAL, 0));

  std::vector<DWORD> tiny = InterfaceBroadcast(kKeyboardPath);
  // One byte short of the common header, so even the device type lies outside the stated size.
  reinterpret_cast<DEV_BROADCAST_HDR*>(tiny.data())->dbch_size = sizeof(DEV_BROADCAST_HDR) - 1;
  EXPECT_FALSE(ParseDeviceChange(DBT_DEVICEARRIVAL, AsParam(tiny)));
  // The header fits but the fixed part ends one byte early, at 27 of 28. The next test shows that
  // exactly 28 is accepted.
  reinterpret_cast<DEV_BROADCAST_HDR*>(tiny.data())->dbch_size = kNameOffset - 1;
  EXPECT_FALSE(ParseDeviceChange(DBT_DEVICEARRIVAL, AsParam(tiny)));
}

// The buffer still holds the whole path, so a parser that searched for the terminator would return
// too much. With a size of 28 + 5 * 2 = 38 bytes it must stop after `\\?\H`.
TEST(DeviceBroadcastTest, ReadsTheNameNoFurtherThanTheBroadcastsSize) {
  std::vector<DWORD> broadcast = InterfaceBroadcast(kKeyboardPath);
  auto* header = reinterpret_cast<DEV_BROADCAST_HDR*>(broadcast.data());
  // The size stops five characters into the name, before its terminator.
  header->dbch_size = static_cast<DWORD>(kNameOffset + 5 * sizeof(wchar_t));
  std::optional<DeviceBroadcast> change = ParseDeviceChange(DBT_DEVICEARRIVAL, AsParam(broadcast));
  ASSERT_TRUE(change);
  EXPECT_EQ(change->path, kKeyboardPath.substr(0, 5));

  // No room for a single name character: still a valid broadcast, with an empty path.
  header->dbch_size = static_cast<DWORD>(kNameOffset);
  change = ParseDeviceChange(DBT_DEVICEREMOVECOMPLETE, AsParam(broadcast));
  ASSERT_TRUE(change);
  EXPECT_EQ(change->path, L"");
}

}  // namespace
}  // namespace kestrava::platform

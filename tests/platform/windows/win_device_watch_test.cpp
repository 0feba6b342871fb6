// The device watch's window: registered for device notifications, it hands each arrival and
// removal to the handler on the watch's own thread, and its destruction waits for a handler
// call in progress.
#include "platform/windows/win_device_watch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/windows/device_broadcast.h"

namespace kestrava::platform {
namespace {

// Builds the variable-length broadcast in DWORD storage, which gives the structure its alignment.
// The size counts the name's terminator and rounds up to whole DWORDs: with the name at offset 28,
// two characters need 28 + 6 = 34 bytes, so 9 DWORDs are allocated while dbcc_size stays 34.
std::vector<DWORD> InterfaceBroadcast(const std::wstring& name) {
  constexpr size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  const size_t bytes = kNameOffset + (name.size() + 1) * sizeof(wchar_t);
  std::vector<DWORD> storage((bytes + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
  auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
  broadcast->dbcc_size = static_cast<DWORD>(bytes);
  broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  std::memcpy(broadcast->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  return storage;
}

struct Seen {
  DeviceEvent event;
  std::wstring path;
  std::thread::id thread;
};

TEST(WinDeviceWatchTest, ReportsBroadcastsToItsWindowOnItsOwnThread) {
  std::mutex mutex;
  std::vector<Seen> seen;
  // Runs on the watch's thread while the test thread owns the vector, hence the lock on both
  // sides.
  WinDeviceWatch watch([&](DeviceEvent event, const std::wstring& path) {
    std::lock_guard lock(mutex);
    seen.push_back({event, path, std::this_thread::get_id()});
  });
  ASSERT_TRUE(watch.watching()) << "the system refused the device notification";
  ASSERT_NE(watch.window(), nullptr);
  // Message-only windows are found only by searching under HWND_MESSAGE.
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, WinDeviceWatch::kWindowClass, nullptr) != nullptr,
            true);

  const std::wstring keyboard = L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#7&1&0&0006#{x}";
  const std::wstring other = L"\\\\?\\usb#vid_046d&pid_c52b#5&2&0&1#{y}";
  std::vector<DWORD> arrival = InterfaceBroadcast(keyboard);
  std::vector<DWORD> removal = InterfaceBroadcast(other);
  // Sent, so that each has been handled when the call returns.
  SendMessageW(watch.window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
               reinterpret_cast<LPARAM>(arrival.data()));
  // This event carries no broadcast structure, so it must not reach the handler: three messages
  // sent, two recorded.
  SendMessageW(watch.window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  SendMessageW(watch.window(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE,
               reinterpret_cast<LPARAM>(removal.data()));

  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].event, DeviceEvent::kArrival);
  EXPECT_EQ(seen[0].path, keyboard);
  EXPECT_EQ(seen[1].event, DeviceEvent::kRemoval);
  EXPECT_EQ(seen[1].path, other);
  EXPECT_NE(seen[0].thread, std::this_thread::get_id());
}

TEST(WinDeviceWatchTest, DestructionWaitsForAHandlerCallInProgress) {
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The flag and the sender are declared outside the block because both are still used after the
  // watch is gone.
  std::atomic<bool> finished{false};
  std::thread sender;
  {
    WinDeviceWatch watch([&](DeviceEvent, const std::wstring&) {
      SetEvent(entered);
      Sleep(100);  // long enough for the destructor below to start meanwhile
      finished = true;
    });
    ASSERT_NE(watch.window(), nullptr);
    std::vector<DWORD> arrival = InterfaceBroadcast(L"\\\\?\\hid#vid_1a2c&pid_8b03");
    HWND window = watch.window();
    // The thread takes its own copies of the handle and the broadcast, since the block's end
    // destroys the originals while the send may still be running.
    sender = std::thread([window, arrival]() mutable {
      SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                   reinterpret_cast<LPARAM>(arrival.data()));
    });
    // Leaving the block only once the handler has signalled makes the destructor start during the
    // call.
    ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
  }
  // Checked before the join, which would itself wait for the handler and hide a destructor that
  // returned too early.
  EXPECT_TRUE(finished.load());
  sender.join();
  CloseHandle(entered);
}

}  // namespace
}  // namespace kestrava::platform

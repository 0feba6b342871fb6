// Enumeration asks SetupAPI afresh each time for the present interfaces of the HID class.
#include "platform/windows/win_hid_transport.h"

#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <cwctype>
#include <vector>

#include "platform/windows/system_error_text.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win_hid_connection.h"

namespace kestrava::platform {

namespace {

// The HID device-interface class, {4D1E55B2-F16F-11CF-88CB-001111000030}.
constexpr GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

constexpr std::wstring_view kHidPathPrefix = L"\\\\?\\hid#";

constexpr uint32_t kAccessRightsMask = kGenericRead | kGenericWrite;
constexpr uint32_t kShareMask = kShareRead | kShareWrite;

class DeviceInfoSet {
 public:
  explicit DeviceInfoSet(HDEVINFO set) : set_(set) {}
  ~DeviceInfoSet() {
    if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
  }
  DeviceInfoSet(const DeviceInfoSet&) = delete;
  DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

// The path of one interface of the set; empty when its detail cannot be read.
std::wstring InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data) {
  DWORD size = 0;
  SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
  if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return {};
  // DWORD-aligned storage for the variable-length detail record.
  std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) return {};
  // The path ends at its terminator or at the end of what the system filled in.
  const size_t capacity =
      (size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
  return std::wstring(detail->DevicePath, wcsnlen(detail->DevicePath, capacity));
}

}  // namespace

bool WinHidTransport::IsHidInterfacePath(const std::wstring& path) {
  if (path.size() <= kHidPathPrefix.size()) return false;
  const bool prefixMatches =
      std::equal(kHidPathPrefix.begin(), kHidPathPrefix.end(), path.begin(),
                 [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
  if (!prefixMatches) return false;
  return std::none_of(path.begin() + static_cast<std::ptrdiff_t>(kHidPathPrefix.size()), path.end(),
                      [](wchar_t c) { return c == L'\\' || c == L'/' || c == L'\0'; });
}

std::vector<HidInterface> WinHidTransport::Enumerate() {
  std::vector<HidInterface> interfaces;
  DeviceInfoSet set(SetupDiGetClassDevsW(&kHidInterfaceClass, nullptr, nullptr,
                                         DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (set.get() == INVALID_HANDLE_VALUE) return interfaces;
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &kHidInterfaceClass, index, &data)) break;
    std::wstring path = InterfacePath(set.get(), data);
    if (path.empty()) continue;
    interfaces.push_back(HidInterface{std::move(path), data.Flags});
  }
  return interfaces;
}

std::unique_ptr<HidConnection> WinHidTransport::Open(const std::wstring& path,
                                                     uint32_t accessMode) {
  if (!IsHidInterfacePath(path)) return nullptr;
  const DWORD access = accessMode & kAccessRightsMask;
  const DWORD share = accessMode & kShareMask;
  // Opens with access rights are overlapped, so that input and output reports can time out;
  // a query-only open does no input or output.
  const DWORD flags =
      access != 0 ? FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_NORMAL;
  UniqueHandle handle(
      CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!handle) {
    const DWORD error = GetLastError();
    SetLastOpenError("CreateFileW " + Utf8FromUtf16(path) + ": " + SystemErrorText(error));
    return nullptr;
  }
  return std::make_unique<WinHidConnection>(std::move(handle));
}

}  // namespace kestrava::platform

// HID interfaces as the operating system (or the emulator) presents them: enumeration with
// Windows-form interface paths, opening a path, and 8-byte feature reports on an open interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::platform {

// Access word of an open: high byte access rights, low byte share flags (CreateFileW's values).
inline constexpr uint32_t kGenericRead = 0x80000000u;
inline constexpr uint32_t kGenericWrite = 0x40000000u;
inline constexpr uint32_t kShareRead = 1;
inline constexpr uint32_t kShareWrite = 2;

struct HidInterface {
  std::wstring path;   // e.g. \\?\hid#vid_1a2c&pid_8b03&mi_01&col07#...
  uint32_t flags = 0;  // SP_DEVICE_INTERFACE_DATA flags where the platform has them
};

struct HidAttributes {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t versionNumber = 0;
};

struct HidCaps {
  uint16_t usage = 0;
  uint16_t usagePage = 0;
  uint16_t inputReportByteLength = 0;
  uint16_t outputReportByteLength = 0;
  uint16_t featureReportByteLength = 0;
};

// One open handle on an interface. Report buffers start with the report id.
class HidConnection {
 public:
  virtual ~HidConnection() = default;

  // Why the latest call on this handle that failed did so: the system call and the system's own
  // text ("HIDIOCSFEATURE(8) on /dev/hidraw3: Broken pipe"). Empty until a call fails; each
  // failure replaces it, a success leaves it. Implementations note it where the call fails.
  std::string LastError() const {
    std::lock_guard lock(errorMutex_);
    return lastError_;
  }

  // report[0] holds the wanted report id on entry; on success the whole report is in place.
  virtual bool GetFeature(uint8_t* report, size_t length) = 0;
  virtual bool SetFeature(const uint8_t* report, size_t length) = 0;

  virtual bool GetAttributes(HidAttributes& out) = 0;
  virtual bool GetCaps(HidCaps& out) = 0;
  virtual std::optional<std::wstring> SerialNumber() = 0;
  virtual std::optional<std::wstring> Manufacturer() = 0;
  virtual std::optional<std::wstring> Product() = 0;

  // Interrupt-pipe input and output reports. Return the bytes moved, 0 on time-out, abort or
  // failure. A timeout below 0 waits without limit.
  virtual long ReadInput(uint8_t* buffer, size_t length, int timeoutMs) = 0;
  virtual long WriteOutput(const uint8_t* buffer, size_t length, int timeoutMs) = 0;

  // Tells the device behind this handle apart from every other, the same for every handle on
  // it in any process: locks that span several reports are named after it. Empty where the
  // interface path does that already (the operating systems' own devices).
  virtual std::wstring DeviceIdentity() const { return {}; }

 protected:
  void NoteError(std::string reason) {
    std::lock_guard lock(errorMutex_);
    lastError_ = std::move(reason);
  }

 private:
  mutable std::mutex errorMutex_;
  std::string lastError_;
};

// Why the latest Open on this thread returned nullptr, for the caller to pass on: a transport
// that refuses a path of its own says why here ("open /dev/hidraw3: Permission denied"); empty
// when no transport had the path. Per thread, so that opens on other threads never mix in.
inline std::string& LastOpenErrorSlot() {
  static thread_local std::string reason;
  return reason;
}
inline std::string LastOpenError() { return LastOpenErrorSlot(); }
inline void SetLastOpenError(std::string reason) { LastOpenErrorSlot() = std::move(reason); }

class HidTransport {
 public:
  virtual ~HidTransport() = default;

  // Every present HID top-level collection, in a stable enumeration order.
  virtual std::vector<HidInterface> Enumerate() = 0;

  // Opens the interface named by path with the given access word; an access word without
  // rights opens for queries only. nullptr when no present interface has this path.
  virtual std::unique_ptr<HidConnection> Open(const std::wstring& path, uint32_t accessMode) = 0;
};

}  // namespace kestrava::platform

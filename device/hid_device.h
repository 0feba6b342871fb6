// One opened HID interface of the keyboard, exchanging 8-byte feature reports. Every operation
// holds a system-wide named lock of its kind, shared with the updater process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid_transport.h"

namespace kestrava::device {

// Read and write access, shared for reading and writing: what both programs open with.
inline constexpr uint32_t kDefaultAccessMode = 0xC0000003u;

// The configuration program retries each feature call itself; the updater repeats reports in
// its own loop and so gives every call a single attempt.
inline constexpr int kConfigAttempts = 4;
inline constexpr int kUpdaterAttempts = 1;

// Whether the enumeration behind Open by match reads each interface's serial number,
// manufacturer and product strings. The updater has no use for them and skips the reads.
enum class DeviceStrings { kRead, kSkip };

inline constexpr uint8_t kFeatureReportId = 7;
inline constexpr size_t kFeatureReportSize = 8;
inline constexpr size_t kFeaturePayloadSize = 7;

using FeatureReport = std::array<uint8_t, kFeatureReportSize>;    // byte 0 is the report id
using FeaturePayload = std::array<uint8_t, kFeaturePayloadSize>;  // bytes 1..7 of report 7

// Handle values shown in the diagnostic lines: 0 is "no handle", kInvalidHandle a failed open.
inline constexpr uint32_t kNoHandle = 0;
inline constexpr uint32_t kInvalidHandle = 0xFFFFFFFFu;

// Names of the system-wide locks, one per kind of operation; the updater uses the same names.
namespace lock_name {
inline constexpr const char* kOpen = "HidDevice::Open";
inline constexpr const char* kClose = "HidDevice::Close";
inline constexpr const char* kRead = "HidDevice::Read";
inline constexpr const char* kWrite = "HidDevice::Write";
inline constexpr const char* kGetFeature = "HidDevice::GetFeature";
inline constexpr const char* kSetFeature = "HidDevice::SetFeature";
inline constexpr const char* kSetOutputReport = "HidDevice::SetOutputReport";
inline constexpr const char* kGetInputReport = "HidDevice::GetInputReport";
// Held across a whole exchange with the keyboard (ExchangeLock), around the locks above. One per
// device: the open device's lock carries its identity after this name (HidDevice::
// ExchangeLockName), so that two keyboards never wait for each other.
inline constexpr const char* kExchange = "HidDevice::Exchange";
}  // namespace lock_name

// A handle-like number for a fresh connection, unique in the process; used for the
// "open dev" diagnostic line by the device and by the enumeration.
uint32_t NextHandleValue();

// The exchange lock's name for the device with this identity (its interface path where the
// transport gives none): lock_name::kExchange and a hash of the identity, so that the name has
// the same short form on every system whatever the identity holds.
std::string ExchangeLockNameFor(const std::wstring& identity);

class HidDevice {
 public:
  // `transport` null means the process transport (device::SystemHidTransport()), looked up
  // at each open so that a transport installed later is seen.
  explicit HidDevice(int attempts = kConfigAttempts,
                     std::shared_ptr<platform::HidTransport> transport = nullptr,
                     DeviceStrings strings = DeviceStrings::kRead);
  // Neither program closes the device on destruction on purpose; dropping the connection
  // object here only releases what the process holds.
  ~HidDevice() = default;
  HidDevice(const HidDevice&) = delete;
  HidDevice& operator=(const HidDevice&) = delete;

  // Opens the interface at `path`, closing the connection this object had first. An empty
  // path fails without touching anything.
  bool Open(const std::wstring& path, uint32_t accessMode = kDefaultAccessMode);

  // Opens the first present interface that passes the filters of EnumerateHidDevices; stores
  // its 16-bit version number through `versionNumber` when given. False when nothing matches.
  bool Open(int vid, const std::vector<int>& pids, int interfaceNumber, int subdevice,
            uint32_t accessMode = kDefaultAccessMode, uint16_t* versionNumber = nullptr);

  void Close();

  bool IsOpen() const;
  // kNoHandle, kInvalidHandle after a failed open, or the value printed for the open.
  uint32_t Handle() const;
  // Capabilities read at the last successful open; all zero when they could not be read.
  platform::HidCaps Caps() const;
  int Attempts() const { return attempts_; }
  // The name of the lock every exchange with this device holds (ExchangeLock): the same for
  // every HidDevice, in any process, open on the same keyboard. lock_name::kExchange alone
  // while nothing is open.
  std::string ExchangeLockName() const;

  // What this device last failed at, and why: the operation with its report and the system's
  // reason, behind the context the callers added ("QueryVersion: SetFeature 07 f2 00 00 00 00 00
  // 00: HIDIOCSFEATURE(8) on /dev/hidraw3: Broken pipe, 4 attempts"). Empty until something fails;
  // each failure replaces it. A keyboard that is simply not there (Open by match finding
  // nothing) is no failure.
  std::string LastError() const;
  // How many failures this device has had: a caller that noted the count before its work knows
  // whether LastError tells of that work.
  uint64_t Failures() const;
  // Puts what the caller was doing in front of the last error: "ReadKeyTables: ...".
  void AddErrorContext(std::string_view context);
  // Puts back an earlier error that still stands, after a retried call that got through
  // replaced it; counts as no new failure.
  void RestoreLastError(std::string text);

  // Raw form: all 8 bytes; for GetFeature the caller presets byte 0 to the report id.
  bool GetFeature(FeatureReport& report);
  bool SetFeature(const FeatureReport& report);
  // Payload form: report id 7 is added here. After a failed GetFeature the payload is unset.
  bool GetFeature(FeaturePayload& payload);
  bool SetFeature(const FeaturePayload& payload);

  // Interrupt-pipe reports; neither program uses them. Return the bytes moved, 0 on failure,
  // time-out, or a timeout of 0 or less for Read (0 exactly for Write).
  long Read(uint8_t* buffer, size_t length, int timeoutMs);
  long Write(const uint8_t* buffer, size_t length, int timeoutMs);
  // With a report id: byte 0 of the wire report is the id, the caller's buffer holds the rest;
  // the count returned is of the caller's bytes.
  long Read(uint8_t reportId, uint8_t* buffer, size_t length, int timeoutMs);
  long Write(uint8_t reportId, const uint8_t* buffer, size_t length, int timeoutMs);

  // Not offered by this device: they take their lock and fail.
  bool SetOutputReport(uint8_t reportId, const uint8_t* buffer, size_t length);
  bool GetInputReport(uint8_t reportId, uint8_t* buffer, size_t length);

 private:
  std::shared_ptr<platform::HidTransport> Transport() const;
  std::shared_ptr<platform::HidConnection> Connection() const;
  bool GetFeatureLocked(uint8_t* report);
  bool SetFeatureLocked(const uint8_t* report);
  void NoteFailure(std::string text);
  // After a feature call that failed all its attempts: notes it with the connection's reason.
  void NoteFeatureFailure(const char* operation, const uint8_t* report,
                          const platform::HidConnection* connection);

  const int attempts_;
  const std::shared_ptr<platform::HidTransport> transport_;
  const DeviceStrings strings_;

  // Operations of different kinds may run on different threads at once (an updater thread
  // sends while the window reopens); the connection is swapped under this mutex and every
  // call works on its own reference, so a reopen never frees a connection in use.
  mutable std::mutex mutex_;
  std::shared_ptr<platform::HidConnection> connection_;
  uint32_t handle_ = kNoHandle;
  platform::HidCaps caps_;
  std::string exchangeLockName_ = lock_name::kExchange;
  std::string lastError_;
  uint64_t failures_ = 0;
};

// "07 f2 00 00 00 00 00 00": a report as failure texts show it.
std::string ReportHex(const uint8_t* report, size_t length = kFeatureReportSize);

}  // namespace kestrava::device

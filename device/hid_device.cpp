#include "device/hid_device.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/diagnostics.h"
#include "core/text.h"
#include "device/hid_discovery.h"
#include "device/system_hid.h"
#include "platform/named_lock.h"

namespace kestrava::device {

namespace {

// The second open that reads the capabilities asks for no access rights, only sharing.
constexpr uint32_t kShareMask = platform::kShareRead | platform::kShareWrite;

}  // namespace

uint32_t NextHandleValue() {
  // Looks like the small multiples of four that handles are, and never 0 or kInvalidHandle.
  static std::atomic<uint32_t> next{0x100};
  // The first calls give 0x100, 0x104, 0x108. The counter wraps at 32 bits, so a value equal to
  // one of the two reserved ones is skipped by drawing again.
  uint32_t value = next.fetch_add(4, std::memory_order_relaxed);
  return (value == kNoHandle || value == kInvalidHandle) ? NextHandleValue() : value;
}

std::string ReportHex(const uint8_t* report, size_t length) {
  std::string text;
  for (size_t i = 0; report && i < length; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : " %02x", report[i]);
    text += byte;
  }
  return text;
}

std::string ExchangeLockNameFor(const std::wstring& identity) {
  // FNV-1a, 64 bits: stable across builds and processes, unlike std::hash.
  uint64_t hash = 0xcbf29ce484222325ull;
  // The unsigned type matters: a UTF-8 byte above 0x7F held in a signed char would be
  // sign-extended and flip the upper bits of the hash too.
  for (unsigned char c : Utf8FromWide(identity)) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  // Needs 18 bytes: "#", 16 hexadecimal digits and the terminating null.
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "#%016llx", static_cast<unsigned long long>(hash));
  return std::string(lock_name::kExchange) + suffix;
}

HidDevice::HidDevice(int attempts, std::shared_ptr<platform::HidTransport> transport,
                     DeviceStrings strings)
    : attempts_(attempts), transport_(std::move(transport)), strings_(strings) {}

std::shared_ptr<platform::HidTransport> HidDevice::Transport() const {
  return transport_ ? transport_ : SystemHidTransport();
}

// The copy shares ownership, so a Close or reopen on another thread cannot destroy the connection
// in the middle of a transfer.
std::shared_ptr<platform::HidConnection> HidDevice::Connection() const {
  std::lock_guard lock(mutex_);
  return connection_;
}

bool HidDevice::Open(const std::wstring& path, uint32_t accessMode) {
  platform::NamedLock lock(lock_name::kOpen);
  if (path.empty()) return false;

  // A reopen after a removal needs no Close: the old connection goes first.
  {
    std::shared_ptr<platform::HidConnection> old;
    std::lock_guard guard(mutex_);
    old = std::exchange(connection_, nullptr);
    if (old) handle_ = kNoHandle;
  }

  std::shared_ptr<platform::HidTransport> transport = Transport();
  std::shared_ptr<platform::HidConnection> connection;
  platform::SetLastOpenError({});
  if (transport) connection = transport->Open(path, accessMode);
  const uint32_t handle = connection ? NextHandleValue() : kInvalidHandle;
  DiagPrint(L"open dev: %08x\n", handle);
  if (!connection) {
    std::string reason = platform::LastOpenError();
    if (reason.empty()) reason = transport ? "no present interface has this path" : "no transport";
    NoteFailure("open " + Utf8FromWide(path) + ": " + reason);
  }

  platform::HidCaps caps;
  if (connection) {
    // Capabilities come from a query-only open of their own; failing here does not fail Open.
    if (std::unique_ptr<platform::HidConnection> query = transport->Open(path, kShareMask)) {
      platform::HidAttributes attributes;
      query->GetAttributes(attributes);
      platform::HidCaps read;
      if (query->GetCaps(read)) caps = read;
    }
  }

  std::string exchangeLockName;
  if (connection) {
    const std::wstring identity = connection->DeviceIdentity();
    exchangeLockName = ExchangeLockNameFor(identity.empty() ? path : identity);
  }

  std::lock_guard guard(mutex_);
  connection_ = std::move(connection);
  handle_ = handle;
  if (connection_) {
    caps_ = caps;
    exchangeLockName_ = std::move(exchangeLockName);
  }
  return connection_ != nullptr;
}

bool HidDevice::Open(int vid, const std::vector<int>& pids, int interfaceNumber, int subdevice,
                     uint32_t accessMode, uint16_t* versionNumber) {
  // Held across the enumeration too, so that the interface found is the one opened.
  platform::NamedLock lock(lock_name::kOpen);
  std::shared_ptr<platform::HidTransport> transport = transport_;
  const std::vector<HidDeviceInfo> found = EnumerateHidDevices(
      vid, pids, interfaceNumber, subdevice, transport.get(), strings_ == DeviceStrings::kRead);
  if (found.empty()) return false;
  const bool opened = Open(found.front().path, accessMode);
  if (versionNumber) *versionNumber = found.front().versionNumber;
  return opened;
}

void HidDevice::Close() {
  platform::NamedLock lock(lock_name::kClose);
  std::shared_ptr<platform::HidConnection> old;
  std::lock_guard guard(mutex_);
  old = std::exchange(connection_, nullptr);
  // A failed open's invalid handle cannot be closed and stays as it is.
  if (old) handle_ = kNoHandle;
}

bool HidDevice::IsOpen() const {
  std::lock_guard lock(mutex_);
  return connection_ != nullptr;
}

uint32_t HidDevice::Handle() const {
  std::lock_guard lock(mutex_);
  return handle_;
}

std::string HidDevice::ExchangeLockName() const {
  std::lock_guard lock(mutex_);
  return connection_ ? exchangeLockName_ : std::string(lock_name::kExchange);
}

platform::HidCaps HidDevice::Caps() const {
  std::lock_guard lock(mutex_);
  return caps_;
}

std::string HidDevice::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

uint64_t HidDevice::Failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

void HidDevice::AddErrorContext(std::string_view context) {
  std::lock_guard lock(mutex_);
  lastError_ = std::string(context) + (lastError_.empty() ? "" : ": ") + lastError_;
}

void HidDevice::RestoreLastError(std::string text) {
  std::lock_guard lock(mutex_);
  lastError_ = std::move(text);
}

void HidDevice::NoteFailure(std::string text) {
  std::lock_guard lock(mutex_);
  lastError_ = std::move(text);
  ++failures_;
}

void HidDevice::NoteFeatureFailure(const char* operation, const uint8_t* report,
                                   const platform::HidConnection* connection) {
  std::string text = operation;
  // What a get asks for is only its report id; a set's bytes say which command it was.
  text += std::string_view(operation) == "GetFeature" ? " of report " + ReportHex(report, 1)
                                                      : " " + ReportHex(report);
  if (!connection) {
    text += ": the device is not open";
  } else {
    const std::string reason = connection->LastError();
    text += ": " + (reason.empty() ? std::string("refused by the device") : reason);
    text += ", " + std::to_string(attempts_) + (attempts_ == 1 ? " attempt" : " attempts");
  }
  NoteFailure(std::move(text));
}

bool HidDevice::GetFeatureLocked(uint8_t* report) {
  std::shared_ptr<platform::HidConnection> connection = Connection();
  const uint8_t reportId = report[0];
  bool ok = false;
  for (int attempt = 0; attempt < attempts_ && !ok; ++attempt) {
    ok = connection && connection->GetFeature(report, kFeatureReportSize);
  }
  if (!ok) {
    const uint8_t asked[1] = {reportId};
    NoteFeatureFailure("GetFeature", asked, connection.get());
  }
  return ok;
}

bool HidDevice::SetFeatureLocked(const uint8_t* report) {
  std::shared_ptr<platform::HidConnection> connection = Connection();
  bool ok = false;
  for (int attempt = 0; attempt < attempts_ && !ok; ++attempt) {
    ok = connection && connection->SetFeature(report, kFeatureReportSize);
  }
  if (!ok) NoteFeatureFailure("SetFeature", report, connection.get());
  return ok;
}

bool HidDevice::GetFeature(FeatureReport& report) {
  platform::NamedLock lock(lock_name::kGetFeature);
  return GetFeatureLocked(report.data());
}

bool HidDevice::SetFeature(const FeatureReport& report) {
  platform::NamedLock lock(lock_name::kSetFeature);
  return SetFeatureLocked(report.data());
}

bool HidDevice::GetFeature(FeaturePayload& payload) {
  platform::NamedLock lock(lock_name::kGetFeature);
  FeatureReport report{kFeatureReportId};
  const bool ok = GetFeatureLocked(report.data());
  // Copied on failure too: the payload then holds zeros or whatever the failed attempts left in
  // the report, so only the result tells whether it is valid.
  std::copy(report.begin() + 1, report.end(), payload.begin());
  return ok;
}

bool HidDevice::SetFeature(const FeaturePayload& payload) {
  platform::NamedLock lock(lock_name::kSetFeature);
  FeatureReport report{kFeatureReportId};
  std::copy(payload.begin(), payload.end(), report.begin() + 1);
  return SetFeatureLocked(report.data());
}

long HidDevice::Read(uint8_t* buffer, size_t length, int timeoutMs) {
  platform::NamedLock lock(lock_name::kRead);
  std::shared_ptr<platform::HidConnection> connection = Connection();
  if (!connection || !buffer || length == 0) return 0;
  const uint16_t inputLength = Caps().inputReportByteLength;
  // A request for 65 bytes on a device with 64-byte input reports becomes 64; a length of 0 in the
  // capabilities sets no limit.
  if (inputLength != 0 && inputLength < length) length = inputLength;
  // Reads are overlapped: there is no waiting without a limit.
  if (timeoutMs <= 0) return 0;
  // A negative result becomes 0, so callers cannot tell a failure from a read that brought
  // nothing.
  return std::max(0L, connection->ReadInput(buffer, length, timeoutMs));
}

long HidDevice::Write(const uint8_t* buffer, size_t length, int timeoutMs) {
  platform::NamedLock lock(lock_name::kWrite);
  std::shared_ptr<platform::HidConnection> connection = Connection();
  if (!connection || !buffer || length == 0) return 0;
  const uint16_t outputLength = Caps().outputReportByteLength;
  if (outputLength != 0 && outputLength < length) length = outputLength;
  // Only zero is refused here; a negative timeout, which Read turns away, is handed on to
  // WriteOutput.
  if (timeoutMs == 0) return 0;
  return std::max(0L, connection->WriteOutput(buffer, length, timeoutMs));
}

long HidDevice::Read(uint8_t reportId, uint8_t* buffer, size_t length, int timeoutMs) {
  platform::NamedLock lock(lock_name::kRead);
  if (!buffer || length == 0) return 0;
  // One byte more than the caller's data, for the report ID in front. With length 64 and 64-byte
  // input reports, 65 is cut to 64 and at most 63 data bytes come back.
  std::vector<uint8_t> report(length + 1);
  report[0] = reportId;
  const long read = Read(report.data(), report.size(), timeoutMs);
  if (read <= 1) return 0;
  std::memcpy(buffer, report.data() + 1, static_cast<size_t>(read) - 1);
  return read - 1;
}

long HidDevice::Write(uint8_t reportId, const uint8_t* buffer, size_t length, int timeoutMs) {
  platform::NamedLock lock(lock_name::kWrite);
  if (!buffer || length == 0) return 0;
  std::vector<uint8_t> report(length + 1);
  report[0] = reportId;
  std::memcpy(report.data() + 1, buffer, length);
  const long written = Write(report.data(), report.size(), timeoutMs);
  // The ID byte is not counted: 65 bytes written give 64, and a write of the ID alone gives 0.
  return written > 1 ? written - 1 : 0;
}

bool HidDevice::SetOutputReport(uint8_t, const uint8_t*, size_t) {
  platform::NamedLock lock(lock_name::kSetOutputReport);
  return false;
}

bool HidDevice::GetInputReport(uint8_t, uint8_t*, size_t) {
  platform::NamedLock lock(lock_name::kGetInputReport);
  return false;
}

}  // namespace kestrava::device

#include "platform/windows/win_hid_connection.h"

#include <climits>

#include "platform/windows/hid_api.h"
#include "platform/windows/system_error_text.h"

namespace kestrava::platform {

namespace {

// The size of the buffer each identity string is read into.
constexpr size_t kStringBufferBytes = 1024;

using StringQuery = BOOLEAN(__stdcall*)(HANDLE, PVOID, ULONG);

// Nullopt means that the query failed; a device that answers with an empty string gives an empty
// string instead. With 1024 bytes and 2-byte characters the buffer holds 512, of which at most 511
// are returned.
std::optional<std::wstring> ReadString(HANDLE handle, StringQuery query) {
  wchar_t buffer[kStringBufferBytes / sizeof(wchar_t)] = {};
  if (!query(handle, buffer, sizeof(buffer))) return std::nullopt;
  // A string that fills the buffer comes without its terminator.
  buffer[std::size(buffer) - 1] = L'\0';
  return std::wstring(buffer);
}

}  // namespace

WinHidConnection::WinHidConnection(UniqueHandle handle) : handle_(std::move(handle)) {}

bool WinHidConnection::GetFeature(uint8_t* report, size_t length) {
  if (!report || length == 0 || length > ULONG_MAX) {
    NoteError("HidD_GetFeature: no report or a report of " + std::to_string(length) + " bytes");
    return false;
  }
  if (HidD_GetFeature(handle_.get(), report, static_cast<ULONG>(length))) return true;
  NoteError(LastSystemError("HidD_GetFeature"));
  return false;
}

bool WinHidConnection::SetFeature(const uint8_t* report, size_t length) {
  if (!report || length == 0 || length > ULONG_MAX) {
    NoteError("HidD_SetFeature: no report or a report of " + std::to_string(length) + " bytes");
    return false;
  }
  // hid.dll does not write through the buffer; its prototype just lacks the const.
  if (HidD_SetFeature(handle_.get(), const_cast<uint8_t*>(report), static_cast<ULONG>(length))) {
    return true;
  }
  NoteError(LastSystemError("HidD_SetFeature"));
  return false;
}

// The structure's Size must be set before the call, which uses it to recognise the layout. On
// failure out is left as it was.
bool WinHidConnection::GetAttributes(HidAttributes& out) {
  HIDD_ATTRIBUTES attributes = {};
  attributes.Size = sizeof(attributes);
  if (!HidD_GetAttributes(handle_.get(), &attributes)) return false;
  out.vendorId = attributes.VendorID;
  out.productId = attributes.ProductID;
  out.versionNumber = attributes.VersionNumber;
  return true;
}

bool WinHidConnection::GetCaps(HidCaps& out) {
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!HidD_GetPreparsedData(handle_.get(), &preparsed)) return false;
  HIDP_CAPS caps = {};
  const bool ok = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
  // Freed before the result is checked, so that both outcomes release it. The values in caps are
  // copies and stay usable afterwards.
  HidD_FreePreparsedData(preparsed);
  if (!ok) return false;
  out.usage = caps.Usage;
  out.usagePage = caps.UsagePage;
  out.inputReportByteLength = caps.InputReportByteLength;
  out.outputReportByteLength = caps.OutputReportByteLength;
  out.featureReportByteLength = caps.FeatureReportByteLength;
  return true;
}

std::optional<std::wstring> WinHidConnection::SerialNumber() {
  return ReadString(handle_.get(), HidD_GetSerialNumberString);
}

std::optional<std::wstring> WinHidConnection::Manufacturer() {
  return ReadString(handle_.get(), HidD_GetManufacturerString);
}

std::optional<std::wstring> WinHidConnection::Product() {
  return ReadString(handle_.get(), HidD_GetProductString);
}

long WinHidConnection::ReadInput(uint8_t* buffer, size_t length, int timeoutMs) {
  // The limit is LONG_MAX rather than the DWORD range because the byte count comes back as a long.
  if (!buffer || length == 0 || length > LONG_MAX) return 0;
  return Transfer(true, buffer, static_cast<DWORD>(length), timeoutMs);
}

long WinHidConnection::WriteOutput(const uint8_t* buffer, size_t length, int timeoutMs) {
  if (!buffer || length == 0 || length > LONG_MAX) return 0;
  return Transfer(false, const_cast<uint8_t*>(buffer), static_cast<DWORD>(length), timeoutMs);
}

// Returns the bytes moved, or 0 on failure; a caller cannot tell a timeout from an error by the
// result.
long WinHidConnection::Transfer(bool read, void* buffer, DWORD length, int timeoutMs) {
  // An event of its own per request, so that concurrent requests never complete each other.
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return 0;
  OVERLAPPED overlapped = {};
  overlapped.hEvent = event.get();
  const BOOL started = read ? ReadFile(handle_.get(), buffer, length, nullptr, &overlapped)
                            : WriteFile(handle_.get(), buffer, length, nullptr, &overlapped);
  // ERROR_IO_PENDING is the usual answer of an overlapped request under way. Any other error means
  // that nothing was started, so there is nothing to wait for or cancel.
  if (!started && GetLastError() != ERROR_IO_PENDING) return 0;
  const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  // With a timeout of 0 this just polls: a request not finished at once is cancelled.
  if (WaitForSingleObject(event.get(), wait) != WAIT_OBJECT_0) {
    CancelIoEx(handle_.get(), &overlapped);
  }
  // Waits for the cancellation too: the request must be over before its buffer goes.
  DWORD moved = 0;
  // A request may complete just before the cancellation reaches it. It then counts as a success
  // and its bytes are returned, although the wait had timed out.
  if (!GetOverlappedResult(handle_.get(), &overlapped, &moved, TRUE)) return 0;
  return static_cast<long>(moved);
}

}  // namespace kestrava::platform

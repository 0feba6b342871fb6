// The hidraw node's file descriptor does the device work; sysfs facts read at open time answer
// the identity questions, so they work on a query-only connection too.
#include "platform/linux/hidraw_connection.h"

#include <errno.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/text.h"

namespace kestrava::platform {

namespace {

// The kernel's limit for one HID report (HID_MAX_BUFFER_SIZE).
constexpr size_t kMaxReportBytes = 16384;

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline for poll(), rounded up so that a wait never ends early.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Waits for events on fd; true when they are there. timeoutMs below 0 waits without limit.
bool WaitFor(int fd, short events, int timeoutMs, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int rc = poll(&entry, 1, timeoutMs < 0 ? -1 : RemainingMs(deadline));
    if (rc > 0) return (entry.revents & events) != 0;
    if (rc == 0 || errno != EINTR) return false;
  }
}

std::optional<std::wstring> Wide(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return WideFromUtf8(*text);
}

std::optional<std::string> NonEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

HidrawConnection::HidrawConnection(int fd, std::string file, HidrawNode node,
                                   std::optional<size_t> collection)
    : fd_(fd), file_(std::move(file)), node_(std::move(node)), collection_(collection) {}

HidrawConnection::~HidrawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool HidrawConnection::RefusesFeatureCall(const char* call, const uint8_t* report, size_t length) {
  if (fd_ < 0) {
    NoteError(std::string(call) + ": opened for queries only");
  } else if (report == nullptr || length == 0 || length > kMaxReportBytes) {
    NoteError(std::string(call) + ": no report or a report of " + std::to_string(length) +
              " bytes");
  } else {
    return false;
  }
  return true;
}

void HidrawConnection::NoteCallFailed(const char* call, size_t length, int error) {
  NoteError(std::string(call) + "(" + std::to_string(length) + ") on " + file_ + ": " +
            std::strerror(error));
}

bool HidrawConnection::GetFeature(uint8_t* report, size_t length) {
  if (RefusesFeatureCall("HIDIOCGFEATURE", report, length)) return false;
  if (ioctl(fd_, HIDIOCGFEATURE(length), report) >= 0) return true;
  NoteCallFailed("HIDIOCGFEATURE", length, errno);
  return false;
}

bool HidrawConnection::SetFeature(const uint8_t* report, size_t length) {
  if (RefusesFeatureCall("HIDIOCSFEATURE", report, length)) return false;
  // The ioctl only reads the buffer; its prototype is simply not const.
  if (ioctl(fd_, HIDIOCSFEATURE(length), const_cast<uint8_t*>(report)) >= 0) return true;
  NoteCallFailed("HIDIOCSFEATURE", length, errno);
  return false;
}

bool HidrawConnection::GetAttributes(HidAttributes& out) {
  out.vendorId = node_.vendorId;
  out.productId = node_.productId;
  hidraw_devinfo info{};
  if (fd_ >= 0 && ioctl(fd_, HIDIOCGRAWINFO, &info) == 0) {
    out.vendorId = static_cast<uint16_t>(info.vendor);
    out.productId = static_cast<uint16_t>(info.product);
  }
  out.versionNumber = node_.version.value_or(0);
  return true;
}

bool HidrawConnection::GetCaps(HidCaps& out) {
  if (!collection_) return false;
  const TopLevelCollection& collection = node_.descriptor.collections[*collection_];
  out.usage = collection.usage;
  out.usagePage = collection.usagePage;
  out.inputReportByteLength = collection.inputReportByteLength;
  out.outputReportByteLength = collection.outputReportByteLength;
  out.featureReportByteLength = collection.featureReportByteLength;
  return true;
}

std::optional<std::wstring> HidrawConnection::SerialNumber() {
  return Wide(node_.serial ? node_.serial : NonEmpty(node_.hidUniq));
}

std::optional<std::wstring> HidrawConnection::Manufacturer() { return Wide(node_.manufacturer); }

std::optional<std::wstring> HidrawConnection::Product() {
  // HID_NAME joins manufacturer and product for USB devices; the USB product string is the
  // product alone, so it goes first.
  return Wide(node_.product ? node_.product : NonEmpty(node_.hidName));
}

bool HidrawConnection::IsOurInputReport(uint8_t reportId) const {
  if (!collection_ || !node_.descriptor.usesReportIds) return true;
  const auto& ids = node_.descriptor.collections[*collection_].inputReportIds;
  return std::binary_search(ids.begin(), ids.end(), reportId);
}

long HidrawConnection::ReadInput(uint8_t* buffer, size_t length, int timeoutMs) {
  if (fd_ < 0 || buffer == nullptr || length == 0) return 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  // Room for a leading 0 in front of reports of devices that number none.
  std::vector<uint8_t> report(kMaxReportBytes + 1);
  for (;;) {
    if (!WaitFor(fd_, POLLIN, timeoutMs, deadline)) return 0;
    const ssize_t got = read(fd_, report.data() + 1, report.size() - 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return 0;
    const uint8_t* start = report.data() + 1;
    size_t total = static_cast<size_t>(got);
    if (!node_.descriptor.usesReportIds) {
      report[0] = 0;
      start = report.data();
      ++total;
    } else if (!IsOurInputReport(start[0])) {
      continue;  // another collection's report on the same node
    }
    const size_t moved = std::min(total, length);
    std::memcpy(buffer, start, moved);
    return static_cast<long>(moved);
  }
}

long HidrawConnection::WriteOutput(const uint8_t* buffer, size_t length, int timeoutMs) {
  if (fd_ < 0 || buffer == nullptr || length == 0) return 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (!WaitFor(fd_, POLLOUT, timeoutMs, deadline)) return 0;
    const ssize_t put = write(fd_, buffer, length);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return put > 0 ? static_cast<long>(put) : 0;
  }
}

}  // namespace kestrava::platform

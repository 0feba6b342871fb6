// Enumeration walks sysfs afresh each time; opening re-reads the named node and accepts the path
// only if that node, as it is now, still presents exactly this path.
#include "platform/linux/hidraw_transport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/text.h"
#include "platform/linux/hidraw_access_report.h"
#include "platform/linux/hidraw_connection.h"

namespace kestrava::platform {

namespace {

// Set for every interface we list: they are all present.
constexpr uint32_t kInterfaceActive = 1;

constexpr std::wstring_view kPathPrefix = L"\\\\?\\hid#";

bool EqualsIgnoreAsciiCase(std::wstring_view a, std::wstring_view b) {
  auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](wchar_t x, wchar_t y) { return lower(x) == lower(y); });
}

int OpenFlags(uint32_t accessMode) {
  const bool read = (accessMode & kGenericRead) != 0;
  const bool write = (accessMode & kGenericWrite) != 0;
  if (read && write) return O_RDWR;
  if (write) return O_WRONLY;
  return O_RDONLY;  // read access, or a query-only open
}

}  // namespace

HidrawTransport::HidrawTransport(HidrawRoots roots) : roots_(std::move(roots)) {}

std::vector<HidInterface> HidrawTransport::Enumerate() {
  std::vector<HidInterface> interfaces;
  for (const HidrawNode& node : HidrawNode::ListAll(roots_.sys)) {
    for (std::wstring& path : node.InterfacePaths(roots_.dev)) {
      interfaces.push_back(HidInterface{std::move(path), kInterfaceActive});
    }
  }
  return interfaces;
}

std::optional<std::string> HidrawTransport::NodeOfPath(const std::wstring& path) const {
  if (path.size() < kPathPrefix.size() ||
      !EqualsIgnoreAsciiCase(std::wstring_view(path).substr(0, kPathPrefix.size()), kPathPrefix)) {
    return std::nullopt;
  }
  const size_t hash = path.rfind(L'#');
  std::wstring_view node = std::wstring_view(path).substr(hash + 1);
  const std::wstring devPrefix = WideFromUtf8((roots_.dev / "").string());
  if (node.substr(0, devPrefix.size()) != devPrefix) return std::nullopt;
  node.remove_prefix(devPrefix.size());
  std::string name;
  for (wchar_t c : node) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    name.push_back(static_cast<char>(c));
  }
  if (!HidrawNumber(name)) return std::nullopt;
  return name;
}

std::unique_ptr<HidConnection> HidrawTransport::Open(const std::wstring& path,
                                                     uint32_t accessMode) {
  const auto name = NodeOfPath(path);
  if (!name) return nullptr;  // not a path of ours: another transport may have it
  auto node = HidrawNode::Read(roots_.sys, *name);
  if (!node) {
    SetLastOpenError((roots_.dev / *name).string() + " is gone");
    return nullptr;
  }
  const std::vector<std::wstring> paths = node->InterfacePaths(roots_.dev);
  auto match = std::find_if(paths.begin(), paths.end(),
                            [&](const std::wstring& p) { return EqualsIgnoreAsciiCase(p, path); });
  if (match == paths.end()) {
    SetLastOpenError((roots_.dev / *name).string() + " is another device now");
    return nullptr;
  }
  std::optional<size_t> collection;
  if (!node->descriptor.collections.empty()) collection = match - paths.begin();

  // Non-blocking for the open itself only, so that nothing but a HID node can hold us up there.
  const std::string file = (roots_.dev / *name).string();
  const bool wantsAccess = (accessMode & (kGenericRead | kGenericWrite)) != 0;
  int fd = open(file.c_str(), OpenFlags(accessMode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (wantsAccess) HidrawAccessReport::Instance().Opened(file);
  } else if (wantsAccess) {
    const int error = errno;
    SetLastOpenError("open " + file + ": " + std::strerror(error));
    HidrawAccessReport::Instance().OpenFailed(*node, file, error);
    return nullptr;
  }
  // A query-only open that the node refuses still answers from sysfs.
  return std::make_unique<HidrawConnection>(fd, file, std::move(*node), collection);
}

}  // namespace kestrava::platform

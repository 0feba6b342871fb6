// The operating system's HID interfaces on Linux: every top-level collection of every hidraw
// node, named by a Windows-form path that ends with the node ("...&col07#/dev/hidraw3").
#pragma once

#include <optional>
#include <string>

#include "platform/hid_transport.h"
#include "platform/linux/hidraw_node.h"

namespace kestrava::platform {

class HidrawTransport : public HidTransport {
 public:
  explicit HidrawTransport(HidrawRoots roots = {});

  std::vector<HidInterface> Enumerate() override;
  std::unique_ptr<HidConnection> Open(const std::wstring& path, uint32_t accessMode) override;

  // The node ("hidraw3") a path names below this transport's device root; nullopt when the
  // path ends in anything but <dev>/hidraw<N>.
  std::optional<std::string> NodeOfPath(const std::wstring& path) const;

 private:
  HidrawRoots roots_;
};

}  // namespace kestrava::platform

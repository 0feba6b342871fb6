// Several HID transports seen as one: the operating system's devices and the emulated keyboard
// side by side.
#pragma once

#include <memory>
#include <vector>

#include "platform/hid_transport.h"

namespace kestrava::platform {

class CompositeHidTransport : public HidTransport {
 public:
  explicit CompositeHidTransport(std::vector<std::shared_ptr<HidTransport>> parts);

  // The parts' interfaces, part after part, each in its own order.
  std::vector<HidInterface> Enumerate() override;

  // Opened by the first part that has the path; each part refuses paths that are not its own.
  std::unique_ptr<HidConnection> Open(const std::wstring& path, uint32_t accessMode) override;

 private:
  std::vector<std::shared_ptr<HidTransport>> parts_;
};

}  // namespace kestrava::platform

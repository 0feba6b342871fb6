// Joining transports: enumeration concatenates, opening asks each part in turn.
#include "platform/composite_hid_transport.h"

namespace kestrava::platform {

// The order of the parts matters: it sets the order of the listed interfaces and which part Open
// asks first.
CompositeHidTransport::CompositeHidTransport(std::vector<std::shared_ptr<HidTransport>> parts)
    : parts_(std::move(parts)) {}

std::vector<HidInterface> CompositeHidTransport::Enumerate() {
  std::vector<HidInterface> all;
  for (const auto& part : parts_) {
    std::vector<HidInterface> some = part->Enumerate();
    all.insert(all.end(), std::make_move_iterator(some.begin()),
               std::make_move_iterator(some.end()));
  }
  return all;
}

// The first connection obtained ends the search, and later parts are not asked. With no parts, or
// none that opens the path, the result is nullptr.
std::unique_ptr<HidConnection> CompositeHidTransport::Open(const std::wstring& path,
                                                           uint32_t accessMode) {
  for (const auto& part : parts_) {
    if (auto connection = part->Open(path, accessMode)) return connection;
  }
  return nullptr;
}

}  // namespace kestrava::platform

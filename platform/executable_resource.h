// The running executable's own embedded resources, found by type and number (the updater's
// firmware image is "BIN" 115). Put into a program with kestrava_embed_resource() in CMake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrava::platform {

enum class ResourceStatus {
  kLoaded,
  kNotFound,     // the executable has no resource of this type and number
  kNotLoadable,  // found, but the system could not load it
  kEmpty,        // loaded, but it holds no bytes
};

struct ExecutableResource {
  ResourceStatus status = ResourceStatus::kNotFound;
  std::vector<uint8_t> bytes;  // a copy, valid after the module's resource is released
};

// `type` is matched without regard to letter case.
ExecutableResource LoadExecutableResource(const std::string& type, unsigned id);

}  // namespace kestrava::platform

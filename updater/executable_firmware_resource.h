// The firmware image the running updater carries in its own executable (resource BIN 115, put
// there with kestrava_embed_resource), reached through the platform's resource lookup.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/executable_resource.h"
#include "updater/firmware_resource.h"

namespace kestrava::updater {

// The image's resource type and number.
inline constexpr const char* kFirmwareResourceType = "bin";
inline constexpr unsigned kFirmwareResourceId = 115;

class ExecutableFirmwareResource : public FirmwareResource {
 public:
  bool Find() override;
  bool Load() override;
  const uint8_t* Lock() override;
  size_t Size() override;
  void Release() override;

 private:
  // Looked up afresh by every Find, so an upgrade never runs on a copy another one left.
  std::optional<platform::ExecutableResource> resource_;
  bool loaded_ = false;
};

}  // namespace kestrava::updater

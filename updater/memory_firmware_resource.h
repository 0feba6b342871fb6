// A firmware image held in memory: the bytes a program embeds by other means than Windows
// resources (a Qt resource on Linux), or an image a test builds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "updater/firmware_resource.h"

namespace kestrava::updater {

class MemoryFirmwareResource : public FirmwareResource {
 public:
  // nullopt: the program carries no image, and Find fails.
  explicit MemoryFirmwareResource(std::optional<std::vector<uint8_t>> image);

  bool Find() override;
  bool Load() override;
  const uint8_t* Lock() override;
  size_t Size() override;
  void Release() override;

 private:
  std::optional<std::vector<uint8_t>> image_;
  bool loaded_ = false;
};

}  // namespace kestrava::updater

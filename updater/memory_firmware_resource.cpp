/*
 * Serves an optional byte vector in resource steps: Lock gives a pointer only between a successful
 * Load and Release.
 */
#include "updater/memory_firmware_resource.h"

#include <utility>

namespace kestrava::updater {

MemoryFirmwareResource::MemoryFirmwareResource(std::optional<std::vector<uint8_t>> image)
    : image_(std::move(image)) {}

bool MemoryFirmwareResource::Find() { return image_.has_value(); }

bool MemoryFirmwareResource::Load() {
  loaded_ = image_.has_value();
  return loaded_;
}

const uint8_t* MemoryFirmwareResource::Lock() {
  // An empty image has no first byte.
  return loaded_ && !image_->empty() ? image_->data() : nullptr;
}

// Needs no Load; a missing image and an empty one both give 0.
size_t MemoryFirmwareResource::Size() { return image_ ? image_->size() : 0; }

// Keeps the bytes, so Load can succeed again.
void MemoryFirmwareResource::Release() { loaded_ = false; }

}  // namespace kestrava::updater

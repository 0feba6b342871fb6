#include "updater/executable_firmware_resource.h"

namespace kestrava::updater {

using platform::ResourceStatus;

bool ExecutableFirmwareResource::Find() {
  resource_ = platform::LoadExecutableResource(kFirmwareResourceType, kFirmwareResourceId);
  loaded_ = false;
  return resource_->status != ResourceStatus::kNotFound;
}

bool ExecutableFirmwareResource::Load() {
  loaded_ = resource_ && (resource_->status == ResourceStatus::kLoaded ||
                          resource_->status == ResourceStatus::kEmpty);
  return loaded_;
}

const uint8_t* ExecutableFirmwareResource::Lock() {
  return loaded_ && !resource_->bytes.empty() ? resource_->bytes.data() : nullptr;
}

size_t ExecutableFirmwareResource::Size() { return resource_ ? resource_->bytes.size() : 0; }

void ExecutableFirmwareResource::Release() {
  // The copy goes with the load: 32 KiB the idle updater has no use for.
  resource_.reset();
  loaded_ = false;
}

}  // namespace kestrava::updater

// The firmware image the updater carries, reached in the steps of an executable resource: find,
// load, lock (the bytes), size, release. Windows serves it from the executable's resources
// (BIN 115); elsewhere the program hands over the bytes it embeds (MemoryFirmwareResource).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrava::updater {

class FirmwareResource {
 public:
  virtual ~FirmwareResource() = default;

  // False when the program carries no image.
  virtual bool Find() = 0;
  // After a successful Find; false when the image cannot be brought into memory.
  virtual bool Load() = 0;
  // After a successful Load: the image's first byte, or null when it is not available.
  virtual const uint8_t* Lock() = 0;
  // After a successful Find: the image's size in bytes, 0 when it cannot be read.
  virtual size_t Size() = 0;
  // Gives back what Load took; called once after every successful Load.
  virtual void Release() = 0;
};

}  // namespace kestrava::updater

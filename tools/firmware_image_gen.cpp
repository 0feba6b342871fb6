// firmware-image-gen: writes the firmware image the updater carries, at build time, so that no
// opaque binary lives in the tree. The layout (sent range, version word, checksum) is the
// loader's, from emulator/firmware_image.h.
//
//   firmware-image-gen OUTPUT VERSION_HEX
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "emulator/firmware_image.h"

namespace {

using kestrava::emulator::kImageEnd;
using kestrava::emulator::kImageFileSize;
using kestrava::emulator::kImageStart;

// Erased flash reads as all ones: the loader's own area and the unused end of the chip.
constexpr uint8_t kErasedFlash = 0xFF;
// Fixed, so that every build writes the same image.
constexpr uint32_t kApplicationSeed = 0x4B455354;

// Stands in for the application's code: varied bytes, so that a byte lost, doubled or moved in
// a transfer changes the checksum.
void FillApplication(std::vector<uint8_t>& image) {
  uint32_t x = kApplicationSeed;
  for (size_t i = kImageStart; i < kImageEnd; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    image[i] = static_cast<uint8_t>(x >> 24);
  }
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "firmware-image-gen: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: firmware-image-gen OUTPUT VERSION_HEX");
  char* end = nullptr;
  errno = 0;
  const unsigned long version = std::strtoul(argv[2], &end, 16);
  if (errno != 0 || end == argv[2] || *end != '\0' || version > 0xFFFF) {
    return Fail(std::string("not a 16-bit hexadecimal version: ") + argv[2]);
  }

  std::vector<uint8_t> image(kImageFileSize, kErasedFlash);
  FillApplication(image);
  if (!kestrava::emulator::SealImage(image, static_cast<uint16_t>(version))) {
    return Fail("image too short to seal");
  }

  // Written beside the target and renamed over it, so that an interrupted build never leaves
  // a short image for the next one to embed.
  const std::filesystem::path target = argv[1];
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    if (!out.flush()) return Fail("cannot write " + temporary.string());
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) return Fail("cannot rename to " + target.string() + ": " + error.message());
  return 0;
}

// The layout of a firmware image as the keyboard's loader reads it: the range the host sends,
// the version word and the checksum inside it. The build's image generator (tools/) writes
// images by these rules and the emulated loader checks them; the updater sees only bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrava::emulator {

// The loader itself lives in the first 4 KiB of the chip's flash, so an image file carries the
// application from offset 0x1000 and the host sends only offsets 0x1000 to 0x5EFF.
inline constexpr size_t kImageStart = 0x1000;
inline constexpr size_t kImageEnd = 0x5F00;
inline constexpr size_t kImageLength = kImageEnd - kImageStart;
// The size of the image file the updater ships: the chip's whole 32 KiB of flash.
inline constexpr size_t kImageFileSize = 0x8000;

// The application keeps its version word in the last two bytes of the range, high byte first
// (major in the high byte, minor in the low byte).
inline constexpr size_t kImageVersionOffset = 0x5EFE;
// Just before it, a CRC-32 (the IEEE 802.3 one: reflected polynomial 0xEDB88320, initial value
// and final XOR 0xFFFFFFFF) over every byte of the range except these four, stored high byte
// first. The loader checks it once the last byte is in.
inline constexpr size_t kImageChecksumOffset = 0x5EFA;
inline constexpr size_t kImageChecksumLength = 4;

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// Offsets below are relative to the start of the range (what the loader receives).
// The checksum the range should carry, computed from its bytes.
uint32_t ComputeRangeChecksum(std::span<const uint8_t> range);
// The checksum the range carries; 0 for a range of the wrong length.
uint32_t StoredRangeChecksum(std::span<const uint8_t> range);
// True when the range has the right length and carries its own checksum.
bool RangeChecksumMatches(std::span<const uint8_t> range);
uint16_t RangeVersion(std::span<const uint8_t> range);

// Writes the version word and then the checksum into a whole image file (at least kImageEnd
// bytes). False, with nothing written, when the file is too short.
bool SealImage(std::span<uint8_t> imageFile, uint16_t version);

}  // namespace kestrava::emulator

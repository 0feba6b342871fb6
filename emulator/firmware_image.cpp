/*
 * Computes, checks and writes the CRC-32 and the version word that a firmware range carries inside
 * itself. Sealing and checking both go through ComputeRangeChecksum, which leaves out the four
 * stored bytes, so writing the result does not change it. The reading functions take the bare
 * range, while SealImage takes the whole file and cuts the range out of it.
 */
#include "emulator/firmware_image.h"

#include <array>

namespace kestrava::emulator {
namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
constexpr uint32_t kCrcInvert = 0xFFFFFFFFu;
// Relative to the range: 0x5EFA - 0x1000 = 0x4EFA, with the version word at 0x4EFE, the last two
// of 0x4F00 bytes.
constexpr size_t kChecksumAt = kImageChecksumOffset - kImageStart;
constexpr size_t kVersionAt = kImageVersionOffset - kImageStart;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  // Undoes the final inversion of an earlier call, so its result can be passed in to continue over
  // more bytes; 0 starts afresh.
  crc ^= kCrcInvert;
  for (uint8_t b : bytes) crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ kCrcInvert;
}

uint32_t ComputeRangeChecksum(std::span<const uint8_t> range) {
  if (range.size() != kImageLength) return 0;
  // Continuing the CRC across the gap keeps the version word under it too.
  const uint32_t head = Crc32(range.first(kChecksumAt));
  return Crc32(range.subspan(kChecksumAt + kImageChecksumLength), head);
}

uint32_t StoredRangeChecksum(std::span<const uint8_t> range) {
  if (range.size() != kImageLength) return 0;
  uint32_t value = 0;
  for (size_t i = 0; i < kImageChecksumLength; ++i) value = value << 8 | range[kChecksumAt + i];
  return value;
}

bool RangeChecksumMatches(std::span<const uint8_t> range) {
  // The length test is needed here: for a wrong length both functions return 0 and would agree.
  return range.size() == kImageLength && ComputeRangeChecksum(range) == StoredRangeChecksum(range);
}

uint16_t RangeVersion(std::span<const uint8_t> range) {
  if (range.size() != kImageLength) return 0;
  return static_cast<uint16_t>(range[kVersionAt] << 8 | range[kVersionAt + 1]);
}

bool SealImage(std::span<uint8_t> imageFile, uint16_t version) {
  if (imageFile.size() < kImageEnd) return false;
  // The version goes in before the checksum is computed, because the checksum covers it.
  imageFile[kImageVersionOffset] = static_cast<uint8_t>(version >> 8);
  imageFile[kImageVersionOffset + 1] = static_cast<uint8_t>(version & 0xFF);
  const auto range = imageFile.subspan(kImageStart, kImageLength);
  const uint32_t crc = ComputeRangeChecksum(range);
  for (size_t i = 0; i < kImageChecksumLength; ++i) {
    // Shifts of 24, 16, 8 and 0 put the high byte first, the order StoredRangeChecksum reads.
    range[kChecksumAt + i] = static_cast<uint8_t>(crc >> (8 * (kImageChecksumLength - 1 - i)));
  }
  return true;
}

}  // namespace kestrava::emulator

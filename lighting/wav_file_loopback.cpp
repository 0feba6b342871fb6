#include "lighting/wav_file_loopback.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

namespace kestrava::lighting {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Beyond what any output plays (sound servers carry at most 32 channels); a header claiming more
// is broken, and a stalled reader's second of it would run into gigabytes.
constexpr uint32_t kMaxSampleRate = 768000;
constexpr uint16_t kMaxChannels = 32;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Full scale is 32768, so -1.0 becomes -32768 exactly, while 1.0 gives 32768 and is cut to 32767.
// The clamp comes before the cast because casting an out-of-range double is undefined.
int16_t Clamp16(double v) {
  if (std::isnan(v)) return 0;  // no sound; a cast of it would be undefined
  v = std::round(v * 32768.0);
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// One sample in the file's encoding to 16 bits; nullopt for an encoding we do not read.
std::optional<int16_t> ToPcm16(const uint8_t* p, uint16_t kind, uint16_t bits) {
  if (kind == kFormatPcm) {
    switch (bits) {
      case 8:
        return static_cast<int16_t>((p[0] - 128) * 256);
      case 16:
        return static_cast<int16_t>(U16(p));
      case 24:
        return static_cast<int16_t>(U16(p + 1));
      case 32:
        return static_cast<int16_t>(U16(p + 2));
      default:
        return std::nullopt;
    }
  }
  if (kind == kFormatFloat) {
    if (bits == 32) {
      float f;
      uint32_t raw = U32(p);
      std::memcpy(&f, &raw, sizeof f);
      return Clamp16(f);
    }
    if (bits == 64) {
      uint64_t raw = U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32);
      double d;
      std::memcpy(&d, &raw, sizeof d);
      return Clamp16(d);
    }
  }
  return std::nullopt;
}

}  // namespace

// Members initialise in declaration order, so frames_ counts the already moved-in samples_ and
// start_ calls the stored clock_. Channels must not be zero here, nor frames_ later in Read's
// modulo; Open rules out both.
WavFileLoopback::WavFileLoopback(platform::AudioFormat format, std::vector<int16_t> samples,
                                 Clock clock)
    : format_(format),
      samples_(std::move(samples)),
      frames_(samples_.size() / format.channels),
      clock_(std::move(clock)),
      start_(clock_()) {}

std::unique_ptr<WavFileLoopback> WavFileLoopback::Open(const std::filesystem::path& file,
                                                       Clock clock) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return nullptr;
  }

  uint16_t kind = 0, channels = 0, blockAlign = 0, bits = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const std::string_view id(reinterpret_cast<const char*>(bytes.data() + pos), 4);
    const size_t size = U32(bytes.data() + pos + 4);
    const size_t body = pos + 8;
    const size_t available = std::min(size, bytes.size() - body);
    if (id == "fmt " && available >= 16) {
      const uint8_t* f = bytes.data() + body;
      kind = U16(f);
      channels = U16(f + 2);
      rate = U32(f + 4);
      blockAlign = U16(f + 12);
      bits = U16(f + 14);
      if (kind == kFormatExtensible && available >= 26) kind = U16(f + 24);  // the sub-format
    } else if (id == "data") {
      data = bytes.data() + body;
      dataSize = available;  // a writer that never fixed the size up still plays
    }
    pos = body + size + (size & 1);  // chunks are padded to even length
  }
  if (!data || channels == 0 || channels > kMaxChannels || rate == 0 || rate > kMaxSampleRate ||
      bits == 0 || bits % 8 != 0 || blockAlign != channels * (bits / 8)) {
    return nullptr;
  }

  const size_t frames = dataSize / blockAlign;
  if (frames == 0) return nullptr;
  std::vector<int16_t> samples;
  samples.reserve(frames * channels);
  for (size_t i = 0; i < frames * channels; ++i) {
    std::optional<int16_t> s = ToPcm16(data + i * (bits / 8), kind, bits);
    if (!s) return nullptr;
    samples.push_back(*s);
  }
  platform::AudioFormat format;
  format.sampleRate = rate;
  format.channels = channels;
  format.bitsPerSample = 16;
  return std::unique_ptr<WavFileLoopback>(
      new WavFileLoopback(format, std::move(samples), std::move(clock)));
}

bool WavFileLoopback::Read(std::vector<int16_t>& samples) {
  const auto elapsed = clock_() - start_;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  if (micros <= 0) return true;
  const uint64_t due = static_cast<uint64_t>(micros) * format_.sampleRate / 1000000;
  if (due <= delivered_) return true;
  // A reader that stalled gets the last second, as a sound server would keep no more.
  const uint64_t first =
      std::max(delivered_, due > format_.sampleRate ? due - format_.sampleRate : 0);
  for (uint64_t f = first; f < due;) {
    const size_t offset = static_cast<size_t>(f % frames_);
    const size_t run = static_cast<size_t>(std::min<uint64_t>(due - f, frames_ - offset));
    const int16_t* from = samples_.data() + offset * format_.channels;
    samples.insert(samples.end(), from, from + run * format_.channels);
    f += run;
  }
  delivered_ = due;
  return true;
}

}  // namespace kestrava::lighting

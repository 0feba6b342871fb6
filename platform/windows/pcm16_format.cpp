#include "platform/windows/pcm16_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrava::platform {

namespace {

// The sub-format identifiers of KSDATAFORMAT_SUBTYPE_PCM and KSDATAFORMAT_SUBTYPE_IEEE_FLOAT.
constexpr GUID kSubtypePcm = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kSubtypeFloat = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

constexpr uint16_t kPcm16Bits = 16;
constexpr uint16_t kPcm16Bytes = 2;
constexpr uint16_t kFloatBits = 32;
// The extensible record's size beyond WAVEFORMATEX, which cbSize announces.
constexpr WORD kExtensibleExtra = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The tag alone does not permit the cast to the larger record; cbSize must also announce the 22
// bytes beyond WAVEFORMATEX.
bool IsExtensible(const WAVEFORMATEX& format) {
  return format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= kExtensibleExtra;
}

}  // namespace

bool ConvertToPcm16(WAVEFORMATEX* format) {
  if (format == nullptr) return false;
  if (format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    format->wFormatTag = WAVE_FORMAT_PCM;
  } else if (IsExtensible(*format)) {
    auto* extensible = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(format);
    if (SameGuid(extensible->SubFormat, kSubtypeFloat)) extensible->SubFormat = kSubtypePcm;
    // More valid bits than the new 16-bit container would make the format invalid.
    if (SameGuid(extensible->SubFormat, kSubtypePcm)) {
      extensible->Samples.wValidBitsPerSample = kPcm16Bits;
    }
  } else {
    return false;
  }
  // Channel count and sample rate stay; the sizes derived from them must follow the new width,
  // block size first. Stereo at 48000 Hz gives 4 bytes a block and 192000 bytes a second.
  format->nBlockAlign = static_cast<WORD>(format->nChannels * kPcm16Bytes);
  format->wBitsPerSample = kPcm16Bits;
  format->nAvgBytesPerSec = format->nBlockAlign * format->nSamplesPerSec;
  return true;
}

std::optional<SampleLayout> LayoutOf(const WAVEFORMATEX& format) {
  bool isFloat = false;
  uint16_t validBits = format.wBitsPerSample;
  if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    isFloat = true;
  } else if (format.wFormatTag == WAVE_FORMAT_PCM) {
    isFloat = false;
  } else if (IsExtensible(format)) {
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
    if (SameGuid(extensible.SubFormat, kSubtypeFloat)) {
      isFloat = true;
    } else if (!SameGuid(extensible.SubFormat, kSubtypePcm)) {
      return std::nullopt;
    }
    // Zero keeps the container's width as the number of valid bits.
    if (extensible.Samples.wValidBitsPerSample != 0) {
      validBits = extensible.Samples.wValidBitsPerSample;
    }
  } else {
    return std::nullopt;
  }
  if (format.nChannels == 0 || format.wBitsPerSample % 8 != 0) return std::nullopt;
  SampleLayout layout;
  layout.kind = isFloat ? SampleLayout::Kind::kFloat : SampleLayout::Kind::kInteger;
  layout.containerBytes = static_cast<uint16_t>(format.wBitsPerSample / 8);
  layout.validBits = std::min(validBits, format.wBitsPerSample);
  layout.channels = format.nChannels;
  layout.blockAlign = format.nBlockAlign;
  if (isFloat ? format.wBitsPerSample != kFloatBits
              : layout.containerBytes < 1 || layout.containerBytes > 4) {
    return std::nullopt;
  }
  // A block may exceed its samples, as padding is stepped over, but with a smaller one the last
  // frame's samples would run past the data.
  if (layout.blockAlign < layout.channels * layout.containerBytes) return std::nullopt;
  return layout;
}

void AppendAsPcm16(const SampleLayout& layout, const uint8_t* data, size_t frames,
                   std::vector<int16_t>& out) {
  out.reserve(out.size() + frames * layout.channels);
  for (size_t frame = 0; frame < frames; ++frame) {
    const uint8_t* sample = data + frame * layout.blockAlign;
    for (uint16_t channel = 0; channel < layout.channels;
         ++channel, sample += layout.containerBytes) {
      if (layout.kind == SampleLayout::Kind::kFloat) {
        float value;
        std::memcpy(&value, sample, sizeof(value));
        if (std::isnan(value)) value = 0;
        const float scaled = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
        out.push_back(static_cast<int16_t>(std::lrint(scaled)));
        continue;
      }
      if (layout.containerBytes == 1) {
        // 8-bit samples are unsigned around 128.
        out.push_back(static_cast<int16_t>((sample[0] - 128) * 256));
        continue;
      }
      // Little-endian, left-aligned in the container: the top two bytes are the top 16 bits.
      const uint8_t* top = sample + layout.containerBytes - 2;
      out.push_back(static_cast<int16_t>(static_cast<uint16_t>(top[0] | (top[1] << 8))));
    }
  }
}

}  // namespace kestrava::platform

// Stream formats of the system's audio engine and their 16-bit integer form: the loopback
// capture asks the engine for 16-bit samples, or, where the engine refuses, converts the mix
// format's samples itself.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrava::platform {

// Rewrites an IEEE-float or extensible format in place to 16-bit integer samples at the same
// rate and channel count, and returns true: the float tag becomes PCM; in the extensible form
// a float sub-format becomes PCM, and a float or PCM sub-format gets 16 valid bits; block
// alignment, bits per sample and bytes per second follow. Any other format (plain PCM among
// them) is left as it is, and the answer is false.
bool ConvertToPcm16(WAVEFORMATEX* format);

// How the samples of a format are stored, for converting them to 16 bits ourselves.
struct SampleLayout {
  enum class Kind { kFloat, kInteger };
  Kind kind = Kind::kInteger;
  uint16_t containerBytes = 2;  // bytes per sample: 4 for float; 1 to 4 for integers
  uint16_t validBits = 16;      // integer samples: the significant bits, left-aligned
  uint16_t channels = 0;
  uint16_t blockAlign = 0;
};

// The layout of a float (32-bit) or integer PCM format, plain or extensible; nullopt for
// anything else (compressed formats, 64-bit float).
std::optional<SampleLayout> LayoutOf(const WAVEFORMATEX& format);

// Appends the samples of `frames` frames at `data` as 16-bit signed samples: floats scaled
// and clipped, integers keeping their top 16 bits (8-bit samples are unsigned and widened).
void AppendAsPcm16(const SampleLayout& layout, const uint8_t* data, size_t frames,
                   std::vector<int16_t>& out);

}  // namespace kestrava::platform

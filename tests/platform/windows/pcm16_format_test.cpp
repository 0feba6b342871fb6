// The 16-bit form of the audio engine's mix formats (float, extensible float, extensible 24-
// and 32-bit integer), formats left alone, and our own conversion of captured samples.
#include "platform/windows/pcm16_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace kestrava::platform {
namespace {

// The three subtypes differ only in their first field, which holds the matching wave format tag.
constexpr GUID kSubtypePcm = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kSubtypeFloat = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kSubtypeAdpcm = {
    0x00000002, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// An extensible header states in cbSize how many bytes follow the basic one: 40 - 18 = 22.
constexpr WORD kExtensibleExtra = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Builds a consistent header, deriving the block and byte rates: stereo 32-bit at 48000 Hz gives 2
// * 32 / 8 = 8 bytes a frame and 384000 bytes a second. For a plain tag cbSize and the extensible
// fields stay zero. A `validBits` of 0 means that every container bit is used.
WAVEFORMATEXTENSIBLE Format(WORD tag, WORD channels, DWORD rate, WORD bits, WORD validBits = 0,
                            GUID subFormat = kSubtypePcm) {
  WAVEFORMATEXTENSIBLE f = {};
  f.Format.wFormatTag = tag;
  f.Format.nChannels = channels;
  f.Format.nSamplesPerSec = rate;
  f.Format.wBitsPerSample = bits;
  f.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * rate;
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    f.Format.cbSize = kExtensibleExtra;
    f.Samples.wValidBitsPerSample = validBits ? validBits : bits;
    // Only stereo gets a speaker mask; other channel counts, the 5.1 case among them, leave it 0.
    f.dwChannelMask = channels == 2 ? (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT) : 0;
    f.SubFormat = subFormat;
  }
  return f;
}

// Rate and channels must survive while the sizes derived from the sample width are recomputed. For
// 5.1 at 44100 Hz a frame becomes 6 * 2 = 12 bytes, and a second 529200. A plain float tag turns
// into plain PCM, whereas an extensible format keeps its tag and changes its subformat.
TEST(ConvertToPcm16Test, RewritesFloatAndExtensibleFormatsTo16Bits) {
  const struct {
    const char* what;
    WAVEFORMATEXTENSIBLE in;
    WORD tag;
    GUID subFormat;
  } cases[] = {
      {"float stereo 48 kHz", Format(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32), WAVE_FORMAT_PCM, {}},
      {"extensible float 5.1 44.1 kHz",
       Format(WAVE_FORMAT_EXTENSIBLE, 6, 44100, 32, 32, kSubtypeFloat), WAVE_FORMAT_EXTENSIBLE,
       kSubtypePcm},
      {"extensible 24 bits in 32", Format(WAVE_FORMAT_EXTENSIBLE, 2, 96000, 32, 24),
       WAVE_FORMAT_EXTENSIBLE, kSubtypePcm},
      {"extensible 32-bit integer", Format(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32),
       WAVE_FORMAT_EXTENSIBLE, kSubtypePcm},
      {"extensible packed 24-bit", Format(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 24),
       WAVE_FORMAT_EXTENSIBLE, kSubtypePcm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Works on a copy, as the conversion is in place and the input is needed for comparison.
    WAVEFORMATEXTENSIBLE f = c.in;
    ASSERT_TRUE(ConvertToPcm16(&f.Format));
    EXPECT_EQ(f.Format.wFormatTag, c.tag);
    EXPECT_EQ(f.Format.nChannels, c.in.Format.nChannels);
    EXPECT_EQ(f.Format.nSamplesPerSec, c.in.Format.nSamplesPerSec);
    EXPECT_EQ(f.Format.wBitsPerSample, 16);
    EXPECT_EQ(f.Format.nBlockAlign, c.in.Format.nChannels * 2);
    EXPECT_EQ(f.Format.nAvgBytesPerSec, c.in.Format.nSamplesPerSec * c.in.Format.nChannels * 2u);
    // A plain header has no subformat, valid bits or mask to check.
    if (c.tag == WAVE_FORMAT_EXTENSIBLE) {
      EXPECT_TRUE(SameGuid(f.SubFormat, c.subFormat));
      EXPECT_EQ(f.Samples.wValidBitsPerSample, 16);
      EXPECT_EQ(f.dwChannelMask, c.in.dwChannelMask);
    }
  }
}

// The container and frame sizes change for an unknown subformat too, 2 * 2 = 4 bytes a frame, but
// its subformat and valid bits stay as they were. The call still returns true.
TEST(ConvertToPcm16Test, ExtensibleFormatOfAnotherKindKeepsItsSubFormat) {
  WAVEFORMATEXTENSIBLE f = Format(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32, 32, kSubtypeAdpcm);
  ASSERT_TRUE(ConvertToPcm16(&f.Format));
  EXPECT_TRUE(SameGuid(f.SubFormat, kSubtypeAdpcm));
  EXPECT_EQ(f.Samples.wValidBitsPerSample, 32);
  EXPECT_EQ(f.Format.wBitsPerSample, 16);
  EXPECT_EQ(f.Format.nBlockAlign, 4);
}

// Plain PCM is refused even at 24 bits, unlike extensible 24-bit above.
TEST(ConvertToPcm16Test, LeavesOtherFormatsAlone) {
  const WAVEFORMATEXTENSIBLE cases[] = {
      Format(WAVE_FORMAT_PCM, 2, 44100, 16),
      Format(WAVE_FORMAT_PCM, 2, 44100, 24),
      Format(WAVE_FORMAT_ADPCM, 1, 8000, 4),
  };
  for (const auto& in : cases) {
    SCOPED_TRACE(in.Format.wFormatTag);
    WAVEFORMATEXTENSIBLE f = in;
    EXPECT_FALSE(ConvertToPcm16(&f.Format));
    // Compares the entire structure, so a refused format must not be even partly rewritten.
    EXPECT_EQ(std::memcmp(&f, &in, sizeof(f)), 0);
  }
  EXPECT_FALSE(ConvertToPcm16(nullptr));
}

// A layout separates the container from the bits used in it: 24 valid bits in 32 give 4 container
// bytes, and two channels make 8 bytes a frame. 64-bit floats, compressed or unknown subformats
// and zero channels give no layout, so callers must check before dereferencing.
TEST(SampleConversionTest, LayoutsOfCapturableFormats) {
  auto layout = LayoutOf(Format(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32, 24).Format);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->kind, SampleLayout::Kind::kInteger);
  EXPECT_EQ(layout->containerBytes, 4);
  EXPECT_EQ(layout->validBits, 24);
  EXPECT_EQ(layout->blockAlign, 8);

  layout = LayoutOf(Format(WAVE_FORMAT_IEEE_FLOAT, 1, 48000, 32).Format);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->kind, SampleLayout::Kind::kFloat);

  EXPECT_FALSE(LayoutOf(Format(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 64).Format));
  EXPECT_FALSE(LayoutOf(Format(WAVE_FORMAT_ADPCM, 1, 8000, 4).Format));
  EXPECT_FALSE(LayoutOf(Format(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32, 32, kSubtypeAdpcm).Format));
  EXPECT_FALSE(LayoutOf(Format(WAVE_FORMAT_PCM, 0, 48000, 16).Format));
}

TEST(SampleConversionTest, ConvertsSamplesTo16Bits) {
  const float floats[] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -3.0f, NAN};
  std::vector<uint8_t> floatBytes(sizeof(floats));
  std::memcpy(floatBytes.data(), floats, sizeof(floats));
  std::vector<int16_t> out;
  AppendAsPcm16(*LayoutOf(Format(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32).Format), floatBytes.data(),
                4, out);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 16384, -16384, 32767, -32768, 32767, -32768, 0}));

  // 24 valid bits in 32: 0x123456 and -2 (0xFFFFFE), left-aligned.
  const uint8_t int32s[] = {0x00, 0x56, 0x34, 0x12, 0x00, 0xFE, 0xFF, 0xFF};
  out.clear();
  AppendAsPcm16(*LayoutOf(Format(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32, 24).Format), int32s, 1, out);
  EXPECT_EQ(out, (std::vector<int16_t>{0x1234, -1}));

  const uint8_t packed24[] = {0x56, 0x34, 0x12, 0x00, 0x00, 0x80};
  out.clear();
  AppendAsPcm16(*LayoutOf(Format(WAVE_FORMAT_PCM, 2, 48000, 24).Format), packed24, 1, out);
  EXPECT_EQ(out, (std::vector<int16_t>{0x1234, -32768}));

  const uint8_t int16s[] = {0x34, 0x12, 0x00, 0x80};
  out.clear();
  AppendAsPcm16(*LayoutOf(Format(WAVE_FORMAT_PCM, 1, 48000, 16).Format), int16s, 2, out);
  EXPECT_EQ(out, (std::vector<int16_t>{0x1234, -32768}));

  const uint8_t int8s[] = {128, 255, 0};
  out = {7};  // appended, not replaced
  AppendAsPcm16(*LayoutOf(Format(WAVE_FORMAT_PCM, 1, 8000, 8).Format), int8s, 3, out);
  EXPECT_EQ(out, (std::vector<int16_t>{7, 0, 127 * 256, -128 * 256}));
}

}  // namespace
}  // namespace kestrava::platform

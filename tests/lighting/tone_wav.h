// A 16-bit PCM WAV file for the real-audio tests: a loud 50 Hz square wave (every sample at
// +-30000), then silence; and how its end shows in the music frames of the emulator's log.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/keyboard.h"
#include "platform/audio_loopback.h"

namespace kestrava::testing {

inline void WriteToneThenSilence(const std::string& file, const platform::AudioFormat& format,
                                 int toneMs, int silenceMs) {
  auto put = [](std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const uint32_t rate = format.sampleRate;
  const uint32_t channels = format.channels;
  const uint32_t toneFrames = rate * static_cast<uint32_t>(toneMs) / 1000;
  const uint32_t frames = toneFrames + rate * static_cast<uint32_t>(silenceMs) / 1000;
  const uint32_t dataBytes = frames * channels * 2;
  std::ofstream out(file, std::ios::binary);
  out.write("RIFF", 4);
  put(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  put(out, 16, 4);
  put(out, 1, 2);
  put(out, channels, 2);
  put(out, rate, 4);
  put(out, rate * channels * 2, 4);
  put(out, channels * 2, 2);
  put(out, 16, 2);
  out.write("data", 4);
  put(out, dataBytes, 4);
  const uint32_t halfPeriod = rate / 100;
  for (uint32_t f = 0; f < frames; ++f) {
    const int16_t v = f >= toneFrames ? 0 : ((f / halfPeriod) % 2 == 0 ? 30000 : -30000);
    for (uint32_t c = 0; c < channels; ++c) put(out, static_cast<uint16_t>(v), 2);
  }
}

// The music level of the tone's samples, and the byte of a music frame that carries the level.
inline constexpr uint8_t kToneLevel = 5;
inline constexpr size_t kFrameLevelByte = 3;

// Frames of level 0 since the last one at the tone's level; 0 before the tone has been seen.
inline size_t QuietFramesAfterTheTone(const std::vector<emulator::ReportLogEntry>& log) {
  size_t quiet = 0;
  bool toneSeen = false;
  for (const emulator::ReportLogEntry& e : log) {
    if (e.bytes[kFrameLevelByte] == kToneLevel) {
      toneSeen = true;
      quiet = 0;
    } else if (toneSeen && e.bytes[kFrameLevelByte] == 0) {
      ++quiet;
    }
  }
  return quiet;
}

}  // namespace kestrava::testing

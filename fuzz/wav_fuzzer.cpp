// libFuzzer target for the WAV-file source: any file either is refused or opens into a stream
// whose reads follow the clock with whole frames and at most one second of sound per read.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_temp_file.h"
#include "lighting/wav_file_loopback.h"

namespace {

std::chrono::steady_clock::time_point now;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrava::lighting::WavFileLoopback;
  const std::filesystem::path file = kestrava::fuzz::ScratchFolder() / "input.wav";
  kestrava::fuzz::WriteBytes(file, data, size);
  now = std::chrono::steady_clock::time_point{};
  auto wav = WavFileLoopback::Open(file, [] { return now; });
  if (!wav) return 0;

  const kestrava::platform::AudioFormat format = wav->Format();
  if (format.channels == 0 || format.sampleRate == 0 || wav->FrameCount() == 0) std::abort();
  // A read as the capture makes it every 100 ms, then one after a reader that stalled.
  for (auto step : {std::chrono::milliseconds(100), std::chrono::milliseconds(5000)}) {
    now += step;
    std::vector<int16_t> samples;
    if (!wav->Read(samples)) std::abort();
    if (samples.size() % format.channels != 0) std::abort();
    if (samples.size() / format.channels > format.sampleRate) std::abort();
  }
  return 0;
}

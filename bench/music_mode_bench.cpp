// The music mode running for a while against the in-process emulated keyboard: CPU time of the
// capture thread and of the whole process, and music frames per second. The sound comes from a
// PulseAudio daemon of our own playing into a null sink (the real loopback path), or from a WAV
// file when pulseaudio is not installed or --wav is given.
//
// Usage: music_mode_bench [--seconds N] [--wav]
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/profile_model.h"
#include "device/hid_device.h"
#include "emulator/keyboard.h"
#include "emulator/sim_transport.h"
#include "lighting/audio_loopback_capture.h"
#include "lighting/music_step.h"
#include "lighting/wav_file_loopback.h"
#include "tests/lighting/pulse_daemon.h"

namespace {

using namespace kestrava;

double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU of another process (the sound server) from /proc, in milliseconds.
double ProcessCpuMs(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // Fields after the command: state is field 3; utime and stime are fields 14 and 15.
  std::string rest = stat.substr(close + 2);
  unsigned long utime = 0, stime = 0;
  int field = 3;
  size_t pos = 0;
  while (field < 14 && pos != std::string::npos) {
    pos = rest.find(' ', pos);
    if (pos != std::string::npos) ++pos;
    ++field;
  }
  if (pos == std::string::npos) return 0;
  std::sscanf(rest.c_str() + pos, "%lu %lu", &utime, &stime);
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A 16-bit stereo WAV file of a tone whose loudness changes every 250 ms, so frames vary.
void WriteMusic(const std::string& file, uint32_t rate, int seconds) {
  const uint32_t frames = rate * static_cast<uint32_t>(seconds);
  auto put = [](std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::ofstream out(file, std::ios::binary);
  out.write("RIFF", 4);
  put(out, 36 + frames * 4, 4);
  out.write("WAVEfmt ", 8);
  put(out, 16, 4);
  put(out, 1, 2);
  put(out, 2, 2);
  put(out, rate, 4);
  put(out, rate * 4, 4);
  put(out, 4, 2);
  put(out, 16, 2);
  out.write("data", 4);
  put(out, frames * 4, 4);
  for (uint32_t f = 0; f < frames; ++f) {
    const int step = static_cast<int>((f / (rate / 4)) % 6);
    const int amplitude = step * 6000;
    const int v = (f / (rate / 200)) % 2 == 0 ? amplitude : -amplitude;
    put(out, static_cast<uint16_t>(v), 2);
    put(out, static_cast<uint16_t>(v), 2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  bool wav = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--wav") == 0) {
      wav = true;
    }  // other arguments (a benchmark filter from scripts/bench) do not apply here
  }

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kestrava-music-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string music = (folder / "music.wav").string();

  std::unique_ptr<testing::PulseDaemon> daemon;
  if (!wav && testing::PulseDaemon::Installed()) {
    daemon = std::make_unique<testing::PulseDaemon>();
    if (!daemon->Ready()) {
      std::fprintf(stderr, "the sound server did not start:\n%s\n", daemon->Log().c_str());
      return 1;
    }
    setenv("PULSE_SERVER", daemon->Server().c_str(), 1);
    unsetenv(lighting::WavFileLoopback::kEnvironmentVariable);
  } else {
    wav = true;
    setenv(lighting::WavFileLoopback::kEnvironmentVariable, music.c_str(), 1);
  }
  WriteMusic(music, 44100, seconds + 5);

  auto keyboard = std::make_shared<emulator::Keyboard>();
  device::HidDevice hid(device::kConfigAttempts, emulator::InProcessSimTransport(keyboard));
  if (!hid.Open(0x1A2C, {0x8B03}, 1, 7)) {
    std::fprintf(stderr, "the emulated keyboard did not open\n");
    return 1;
  }
  ProfileModel model(false);
  const int profile = 2;
  model.modeGpSel.Assign(&profile, 1, false);
  lighting::MusicStep step(hid, model);

  std::atomic<bool> formatSeen{false};
  std::atomic<uint32_t> rate{0}, channels{0};
  clockid_t captureClock{};
  lighting::AudioLoopbackCapture capture;
  lighting::AudioLoopbackCapture::Callbacks callbacks;
  callbacks.onFormat = [&](const platform::AudioFormat& f) {
    pthread_getcpuclockid(pthread_self(), &captureClock);
    rate = f.sampleRate;
    channels = f.channels;
    formatSeen = true;  // published after the clock id
  };
  callbacks.onSamples = [&](const int16_t* samples, size_t count, int, int, int) {
    step.OnSamples(samples, count);
  };
  capture.SetCallbacks(callbacks);

  // Play before capturing, so that the measured window has sound throughout.
  std::thread player;
  if (daemon) {
    player = std::thread([&] { daemon->RunClient({"paplay", music}); });
  }

  // Measure the steady state: from the first frame on (a fresh null sink starts late).
  capture.Start();
  const auto setupLimit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((!formatSeen || keyboard->Log().empty()) &&
         std::chrono::steady_clock::now() < setupLimit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!formatSeen || keyboard->Log().empty()) {
    std::fprintf(stderr, "no frames: the capture did not start\n");
    return 1;
  }
  keyboard->ClearLog();
  const double captureStart = CpuMs(captureClock);
  const double processStart = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
  const double serverStart = daemon ? ProcessCpuMs(daemon->Pid()) : 0;
  const auto wallStart = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double captureMs = CpuMs(captureClock) - captureStart;
  const double processMs = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
  const double serverMs = daemon ? ProcessCpuMs(daemon->Pid()) - serverStart : 0;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  capture.StopAndWait();

  const auto log = keyboard->Log();
  size_t loud = 0;
  for (const auto& e : log) loud += e.bytes[3] > 0 ? 1 : 0;
  const double frames = static_cast<double>(log.size());

  std::printf("music mode for %.2f s, source %s (%u Hz, %u channels)\n", wall,
              wav ? "WAV file" : "PulseAudio null-sink monitor", rate.load(), channels.load());
  std::printf("frames: %zu (%.2f per second, %zu with sound)\n", log.size(), frames / wall, loud);
  std::printf("capture thread CPU: %.1f ms (%.3f%% of one core)\n", captureMs,
              captureMs / (wall * 10.0));
  std::printf("process CPU: %.1f ms (%.3f%% of one core)\n", processMs, processMs / (wall * 10.0));
  if (daemon) {
    std::printf("sound server CPU (for reference): %.1f ms (%.3f%% of one core)\n", serverMs,
                serverMs / (wall * 10.0));
  }
  const bool met = processMs / (wall * 10.0) < 0.5;
  std::printf("goal, process under 0.5%% of one core: %s\n", met ? "met" : "NOT met");

  if (daemon) {
    daemon->Kill();
    if (player.joinable()) player.join();
  }
  std::filesystem::remove_all(folder);
  return 0;
}

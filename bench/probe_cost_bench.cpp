// What the configuration program's non-window half costs while it sits connected to the
// keyboard: kestrava-probe against a kbsim daemon, first idle, then in profile 3's music mode
// with a tone playing into a private PulseAudio null sink. Per thread CPU, context switches
// and wake-ups, the whole process's CPU and resident memory, measured from /proc.
//
// Usage: probe_cost_bench [--seconds N]   (default 20 per phase; other arguments are ignored)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_meter.h"
#include "bench/spawned_program.h"
#include "tests/emulator/kbsim_process.h"
#include "tests/lighting/pulse_daemon.h"
#include "tests/lighting/tone_wav.h"

namespace {

using namespace kestrava;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Goals for a program left running all day: idle costs next to nothing, and the music mode
// stays well below a percent.
constexpr double kIdleCpuGoalPercent = 0.05;
constexpr uint64_t kIdleSwitchesGoalPer20s = 40;
constexpr double kMusicCpuGoalPercent = 0.5;

// Time the probe gets to connect, and the music to reach the keyboard, before measuring.
constexpr seconds kStartLimit{15};
// After the version the connection sequence goes on for about 400 ms (queries, key tables);
// then come the last deliveries and the first capture blocks.
constexpr milliseconds kSettle{1500};
// Music frames carry the lighting-mode command; the level is its brightness byte.
constexpr const char* kLightingSet = " set 07f7";
constexpr size_t kLevelHexOffset = 6;

// The probe is measured on the real loopback path, never on a file standing in for it.
class Child : public bench::SpawnedProgram {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& output)
      : SpawnedProgram(argv, env, output, {"KESTRAVA_AUDIO_WAV"}) {}
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

struct Frames {
  size_t all = 0;
  size_t loud = 0;
};

// Lighting-mode commands in kbsim's log: with the music mode on, the music frames.
Frames CountFrames(const emulator::testing::KbsimProcess& sim) {
  Frames f;
  std::istringstream log(sim.Ctl({"log"}).out);
  for (std::string line; std::getline(log, line);) {
    const size_t at = line.find(kLightingSet);
    if (at == std::string::npos) continue;
    ++f.all;
    const size_t level = at + std::strlen(" set ") + kLevelHexOffset;
    if (line.compare(level, 2, "00") != 0) ++f.loud;
  }
  return f;
}

struct Setup {
  std::string bin;  // kestrava-probe's folder (with config.xml)
  std::string folder;
  emulator::testing::KbsimProcess* sim = nullptr;
  std::vector<std::string> env;
};

// Starts the probe and waits for its connection sequence to reach the window's model.
std::unique_ptr<Child> StartProbe(const Setup& setup, const std::vector<std::string>& args,
                                  const std::string& output) {
  std::vector<std::string> argv = {setup.bin + "/kestrava-probe"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto probe = std::make_unique<Child>(argv, setup.env, output);
  if (probe->pid() <= 0) {
    std::fprintf(stderr, "kestrava-probe did not start\n");
    return nullptr;
  }
  // The version is the first thing the connection reads; the rest follows within the settling.
  if (!WaitUntil([&] { return ReadFile(output).find("keyboard.version") != std::string::npos; },
                 kStartLimit)) {
    std::fprintf(stderr, "kestrava-probe did not connect:\n%s\n", ReadFile(output).c_str());
    return nullptr;
  }
  return probe;
}

bool MeasureIdle(const Setup& setup, seconds span) {
  auto probe = StartProbe(setup, {}, setup.folder + "/idle.out");
  if (!probe) return false;
  std::this_thread::sleep_for(kSettle);
  const auto cost = bench::MeasureProcess(probe->pid(), span);
  if (!cost) {
    std::fprintf(stderr, "kestrava-probe ended while measured\n");
    return false;
  }
  bench::PrintCost(stdout, "kestrava-probe connected to kbsim, idle", *cost);
  const double switchesPer20s = static_cast<double>(cost->Switches()) * 20.0 / cost->seconds;
  const bool met = cost->CpuPercent() < kIdleCpuGoalPercent &&
                   switchesPer20s < static_cast<double>(kIdleSwitchesGoalPer20s);
  std::printf("  goal, under %.2f%% of a core and %llu switches per 20 s (%.0f here): %s\n\n",
              kIdleCpuGoalPercent, static_cast<unsigned long long>(kIdleSwitchesGoalPer20s),
              switchesPer20s, met ? "met" : "NOT met");
  return true;
}

bool MeasureMusic(const Setup& setup, seconds span) {
  emulator::testing::KbsimProcess& sim = *setup.sim;
  // Profile 3's last mode is its music mode.
  auto probe = StartProbe(setup, {"--mode", "2", "25"}, setup.folder + "/music.out");
  if (!probe) return false;
  sim.Ctl({"clearlog"});
  if (!WaitUntil([&] { return CountFrames(sim).loud > 0; }, kStartLimit)) {
    std::fprintf(stderr, "no music frames with sound reached the keyboard\n");
    return false;
  }
  std::this_thread::sleep_for(kSettle);
  sim.Ctl({"clearlog"});
  const auto cost = bench::MeasureProcess(probe->pid(), span);
  if (!cost) {
    std::fprintf(stderr, "kestrava-probe ended while measured\n");
    return false;
  }
  const Frames frames = CountFrames(sim);
  bench::PrintCost(stdout, "kestrava-probe in the music mode, a tone playing", *cost);
  std::printf("  music frames: %.2f per second (%zu of %zu with sound)\n",
              static_cast<double>(frames.all) / cost->seconds, frames.loud, frames.all);
  const bool met = cost->CpuPercent() < kMusicCpuGoalPercent;
  std::printf("  goal, under %.1f%% of a core: %s\n", kMusicCpuGoalPercent,
              met ? "met" : "NOT met");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  seconds span{20};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
      span = seconds(std::atoi(argv[++i]));
  }
  emulator::testing::TempDir folder;
  if (folder.path().empty()) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  auto sim = emulator::testing::KbsimProcess::Start(folder.path() + "/kbsim.sock");
  if (!sim) {
    std::fprintf(stderr, "kbsim did not start\n");
    return 1;
  }
  Setup setup;
  setup.bin = std::filesystem::path(PROBE_EXECUTABLE).parent_path().string();
  setup.folder = folder.path();
  setup.sim = sim.get();
  setup.env = {"KESTRAVA_SIM=" + sim->socket()};

  if (!MeasureIdle(setup, span)) return 1;

  if (!testing::PulseDaemon::Installed()) {
    std::printf("music mode: skipped, pulseaudio is not installed\n");
    return 0;
  }
  auto daemon = std::make_unique<testing::PulseDaemon>();
  if (!daemon->Ready()) {
    std::fprintf(stderr, "the sound server did not start:\n%s\n", daemon->Log().c_str());
    return 1;
  }
  // Long enough to outlast start-up, settling and the measurement.
  const std::string tone = folder.path() + "/tone.wav";
  const auto toneMs = static_cast<int>(
      std::chrono::duration_cast<milliseconds>(span + 2 * kStartLimit + kSettle).count());
  testing::WriteToneThenSilence(tone, platform::AudioFormat{44100, 2, 16}, toneMs, 0);
  std::thread player([&] { daemon->RunClient({"paplay", tone}); });
  setup.env.push_back("PULSE_SERVER=" + daemon->Server());
  setup.env.push_back("XDG_RUNTIME_DIR=" + daemon->Folder() + "/run");
  setup.env.push_back("HOME=" + daemon->Folder() + "/home");
  const bool ok = MeasureMusic(setup, span);
  daemon->Kill();  // the player ends with its server
  player.join();
  return ok ? 0 : 1;
}

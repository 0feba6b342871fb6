// A whole firmware upgrade against the in-process emulated keyboard with no latency and the
// real sleeper, next to its floor: 10 s of countdown, 101 x 130 ms of erase wait and a 3 ms
// pause after each of the 2,890 image reports (31.8 s). What is left is the cost of the
// reports, the events and the timer's lateness on each of the 3,001 pauses.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "emulator/keyboard.h"
#include "tests/support/updater_rig.h"
#include "updater/firmware_updater.h"
#include "updater/upgrade_texts.h"

namespace {

using kestrava::emulator::Keyboard;
using kestrava::emulator::ReportLogEntry;
using kestrava::testing::TimelineEntry;
using kestrava::testing::UpdaterRig;
namespace updater = kestrava::updater;

constexpr double kCountdownFloorMs = 10 * 1000.0;
constexpr double kEraseFloorMs = 101 * 130.0;
constexpr double kTransferFloorMs = 2890 * 3.0;
constexpr double kFloorMs = kCountdownFloorMs + kEraseFloorMs + kTransferFloorMs;

// 50 reports take at least 150 ms: more than a coarse step.
constexpr size_t kFinePollBytes = 50 * 7;
constexpr std::chrono::milliseconds kCoarsePoll{50};
constexpr std::chrono::microseconds kFinePoll{100};
using kestrava::emulator::kImageLength;

double Ms(int64_t micros) { return static_cast<double>(micros) / 1000.0; }

void BM_WholeUpgrade(benchmark::State& state) {
  UpdaterRig rig(
      std::make_unique<updater::MemoryFirmwareResource>(kestrava::testing::ShippedImage()),
      UpdaterRig::Sleep::kReal);
  rig.updater->Initialise();
  rig.WaitIdle();
  double runMs = 0, countdownMs = 0, eraseMs = 0, transferMs = 0, gapUs = 0, cpuMs = 0;
  for (auto _ : state) {
    // Back to the old firmware so that every run is a real upgrade.
    rig.WaitForFirmware(rig.keyboard->FirmwareVersion());
    rig.keyboard->SetFirmwareVersion(0x0025);
    rig.keyboard->ClearLog();
    rig.events.Clear();

    const int upgradesBefore = rig.keyboard->State().upgrades;
    const std::clock_t cpuStart = std::clock();
    const int64_t start = Keyboard::NowMicros();
    rig.updater->QueueJob(updater::kJobUpgrade);
    // The job has ended when the worker is idle. Polled coarsely until the last 50 or so
    // reports, then finely, so that the poll neither adds to the time nor takes the CPU the
    // worker needs to wake on time.
    auto nearTheEnd = [&] {
      const kestrava::emulator::KeyboardState s = rig.keyboard->State();
      return s.upgrades > upgradesBefore || (s.mode == kestrava::emulator::KeyboardMode::kLoader &&
                                             s.imageBytesReceived >= kImageLength - kFinePollBytes);
    };
    while (rig.updater->IsBusy() && !nearTheEnd()) std::this_thread::sleep_for(kCoarsePoll);
    while (rig.updater->IsBusy()) std::this_thread::sleep_for(kFinePoll);
    const int64_t end = Keyboard::NowMicros();
    cpuMs += 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;

    std::vector<ReportLogEntry> sets;
    for (const ReportLogEntry& e : rig.keyboard->Log()) {
      if (e.direction == kestrava::emulator::ReportDirection::kSet) sets.push_back(e);
    }
    int64_t restartText = start;
    for (const TimelineEntry& e : rig.events.Entries()) {
      if (e.state == updater::kStateText && e.text == updater::text::kRestartingChip) {
        restartText = e.micros;
        break;
      }
    }
    if (sets.size() != 2891 || rig.events.Values(updater::kStateTransfer).back() != 100) {
      state.SkipWithError("the upgrade did not complete");
      return;
    }
    runMs += Ms(end - start);
    countdownMs += Ms(sets.front().micros - restartText);
    eraseMs += Ms(sets[1].micros - sets.front().micros);
    transferMs += Ms(end - sets[1].micros);
    gapUs += static_cast<double>(sets.back().micros - sets[1].micros) / (sets.size() - 2);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["run_ms"] = runMs / n;
  state.counters["floor_ms"] = kFloorMs;
  state.counters["overhead_ms"] = runMs / n - kFloorMs;
  state.counters["overhead_pct"] = 100.0 * (runMs / n - kFloorMs) / kFloorMs;
  state.counters["countdown_over_ms"] = countdownMs / n - kCountdownFloorMs;
  state.counters["erase_over_ms"] = eraseMs / n - kEraseFloorMs;
  state.counters["transfer_over_ms"] = transferMs / n - kTransferFloorMs;
  // From one image report to the next: the 3 ms pause and whatever the system adds to it.
  state.counters["report_gap_us"] = gapUs / n;
  // All threads of the process: what the upgrade itself costs, apart from waiting.
  state.counters["process_cpu_ms"] = cpuMs / n;
}
BENCHMARK(BM_WholeUpgrade)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

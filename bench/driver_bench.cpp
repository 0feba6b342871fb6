// What the driver service adds on top of the protocol's own pauses, against the emulated
// keyboard with no latency: the connection sequence (400 ms of pauses) and one reading of the
// key tables (200 ms of pauses).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "core/diagnostics.h"
#include "core/profile_model.h"
#include "core/shape_notifier.h"
#include "driver/driver_service.h"
#include "emulator/keyboard.h"
#include "emulator/sim_transport.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrava::kAfterUpdate;
using kestrava::kBeforeUpdate;
using kestrava::kForce;
using kestrava::kIfChanged;
using kestrava::kNotifySelf;

// Reads back run_ms, so the caller must set that counter first, and pausesMs must not be zero
// because it is the divisor. A run of 410 ms against 400 ms of pauses gives an overhead of 10 ms,
// or 2.5%.
void Report(benchmark::State& state, double pausesMs) {
  const double perRunMs = state.counters["run_ms"];
  state.counters["pauses_ms"] = pausesMs;
  state.counters["overhead_ms"] = perRunMs - pausesMs;
  state.counters["overhead_pct"] = 100.0 * (perRunMs - pausesMs) / pausesMs;
}

// Members are destroyed in reverse order, so the driver goes first, while the window, the keyboard
// and the folder still exist.
struct Rig {
  kestrava::testing::TempFolder folder;
  std::shared_ptr<kestrava::emulator::Keyboard> keyboard =
      std::make_shared<kestrava::emulator::Keyboard>();
  std::unique_ptr<kestrava::ProfileModel> window;
  std::unique_ptr<kestrava::driver::DriverService> driver;
  Rig() {
    kestrava::SetDiagnosticsEnabled(false);
    // Written before the service is built on this folder, so the file is there from its first
    // look.
    folder.Write("config.xml", R"(<usb vid="1a2c" pid="8b03" interface="1" subdevice="7"/>)");
    window = std::make_unique<kestrava::ProfileModel>(false);
    kestrava::driver::DriverServiceParts parts;
    parts.transport = kestrava::emulator::InProcessSimTransport(keyboard);
    driver = std::make_unique<kestrava::driver::DriverService>(folder.Path(), std::move(parts));
    // Drains what construction queued, so that none of it runs inside a timed stretch.
    kestrava::ShapeNotifier::Instance().WaitIdle();
  }
};

void BM_ConnectionSequence(benchmark::State& state) {
  Rig rig;
  double totalMs = 0;
  for (auto _ : state) {
    // A removal, then the arrival whose handler runs the whole connection sequence.
    rig.window->sysDeviceChanged.NotifyOthers(kBeforeUpdate, kForce);
    // The removal is fully delivered before the clock starts, so run_ms covers the arrival alone.
    kestrava::ShapeNotifier::Instance().WaitIdle();
    const auto start = Clock::now();
    rig.window->sysDeviceChanged.NotifyOthers(kAfterUpdate, kForce);
    // Without this wait the clock could stop before the arrival's handler has finished.
    kestrava::ShapeNotifier::Instance().WaitIdle();
    totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  state.counters["run_ms"] = totalMs / static_cast<double>(state.iterations());
  Report(state, 400);
}
// The pauses are slept, not computed, hence real time. The library's own figure also includes the
// removal, which run_ms leaves out.
BENCHMARK(BM_ConnectionSequence)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadKeyTables(benchmark::State& state) {
  Rig rig;
  rig.window->sysInit.Set(1, 0, kNotifySelf, kIfChanged);
  kestrava::ShapeNotifier::Instance().WaitIdle();
  double totalMs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(rig.driver->ReadKeyTablesIntoModel());
    totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  // Deliveries still queued by the readings finish here, outside the timing and before the rig is
  // destroyed.
  kestrava::ShapeNotifier::Instance().WaitIdle();
  state.counters["run_ms"] = totalMs / static_cast<double>(state.iterations());
  Report(state, 200);
}
// Twenty readings spend about 4 s in pauses, as do the ten connections above.
BENCHMARK(BM_ReadKeyTables)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

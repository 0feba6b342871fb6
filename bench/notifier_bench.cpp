// Property notifier against a Qt queued signal between two threads: deliveries per second to a
// peer with a trivial handler, and the time from Set to the peer's handler (median and p99).
// Each runs twice: free to use every CPU, and with all threads pinned to one CPU (as on a
// single-core machine, or a busy one), where a thread that spins takes the time of the other.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench/process_meter.h"
#include "core/shape_type.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrava::kIfChanged;
using kestrava::kPeersOnly;
constexpr int kZero = 0;

std::atomic<long> g_delivered{0};
std::atomic<long> g_lastStamp{0};

long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

struct Sink {
  void Handle(int, const int*, int, int) { g_delivered.fetch_add(1, std::memory_order_release); }
  void Stamp(int, const int*, int, int) {
    g_lastStamp.store(NowNs(), std::memory_order_release);
    g_delivered.fetch_add(1, std::memory_order_release);
  }
};

// Every thread of the process on one CPU, the first one it may use, while the object lives;
// threads started meanwhile inherit it from their starter.
class PinnedToOneCpu {
 public:
  PinnedToOneCpu() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ApplyToAllThreads(one);
  }
  ~PinnedToOneCpu() { ApplyToAllThreads(saved_); }
  PinnedToOneCpu(const PinnedToOneCpu&) = delete;
  PinnedToOneCpu& operator=(const PinnedToOneCpu&) = delete;

 private:
  static void ApplyToAllThreads(const cpu_set_t& set) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return;
    while (dirent* entry = readdir(tasks)) {
      const long tid = std::strtol(entry->d_name, nullptr, 10);
      if (tid > 0) sched_setaffinity(static_cast<pid_t>(tid), sizeof set, &set);
    }
    closedir(tasks);
  }
  cpu_set_t saved_;
};

// Pinned, the waiting thread hands its CPU over instead of spinning through its time slice.
bool g_pinned = false;

void WaitFor(long count) {
  while (g_delivered.load(std::memory_order_acquire) < count) {
    if (g_pinned) sched_yield();
  }
}

// Runs a benchmark body free or pinned, by the benchmark's "pinned" argument.
struct Placement {
  explicit Placement(bool pinned) {
    if (pinned) pin_ = std::make_unique<PinnedToOneCpu>();
    g_pinned = pinned;
  }
  ~Placement() { g_pinned = false; }
  std::unique_ptr<PinnedToOneCpu> pin_;
};

void ReportLatencies(benchmark::State& state, std::vector<long>& ns) {
  std::sort(ns.begin(), ns.end());
  state.counters["median_us"] = ns[ns.size() / 2] / 1000.0;
  state.counters["p99_us"] = ns[ns.size() * 99 / 100] / 1000.0;
}

void BM_PropertyThroughput(benchmark::State& state) {
  Placement placement(state.range(1) != 0);
  kestrava::ShapeType<int> source(nullptr, L"bench.throughput", &kZero, 1, false);
  kestrava::ShapeType<int> peer(nullptr, L"bench.throughput", &kZero, 1, false);
  Sink sink;
  peer.Bind(&sink, &Sink::Handle);
  const int batch = static_cast<int>(state.range(0));
  int value = 0;
  for (auto _ : state) {
    g_delivered = 0;
    for (int i = 0; i < batch; ++i) source.Set(++value, 0, kPeersOnly, kIfChanged);
    WaitFor(batch);
  }
  state.SetItemsProcessed(state.iterations() * batch);
  kestrava::ShapeNotifier::Instance().WaitIdle();
}
BENCHMARK(BM_PropertyThroughput)
    ->ArgNames({"batch", "pinned"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->UseRealTime();

void BM_PropertyLatency(benchmark::State& state) {
  Placement placement(state.range(0) != 0);
  kestrava::ShapeType<int> source(nullptr, L"bench.latency", &kZero, 1, false);
  kestrava::ShapeType<int> peer(nullptr, L"bench.latency", &kZero, 1, false);
  Sink sink;
  peer.Bind(&sink, &Sink::Stamp);
  std::vector<long> ns;
  int value = 0;
  for (auto _ : state) {
    g_delivered = 0;
    const long start = NowNs();
    source.Set(++value, 0, kPeersOnly, kIfChanged);
    WaitFor(1);
    ns.push_back(g_lastStamp.load(std::memory_order_acquire) - start);
  }
  ReportLatencies(state, ns);
  kestrava::ShapeNotifier::Instance().WaitIdle();
}
BENCHMARK(BM_PropertyLatency)->ArgName("pinned")->Arg(0)->Arg(1)->Iterations(20000)->UseRealTime();

// A program's usual rate: a few writes a second. What the notifier thread spends per write,
// and in all at ten a second, from its own CPU clock.
void BM_PropertyLowRate(benchmark::State& state) {
  constexpr int kWrites = 20;
  constexpr std::chrono::milliseconds kInterval{100};
  constexpr double kWritesPerSecond = 10;
  kestrava::ShapeType<int> source(nullptr, L"bench.lowrate", &kZero, 1, false);
  kestrava::ShapeType<int> peer(nullptr, L"bench.lowrate", &kZero, 1, false);
  Sink sink;
  peer.Bind(&sink, &Sink::Handle);
  int value = 0;
  source.Set(++value, 0, false, false);  // the notifier thread exists from here on
  kestrava::ShapeNotifier::Instance().WaitIdle();
  auto notifierCpuNs = [] {
    uint64_t ns = 0;
    if (auto snapshot = kestrava::bench::SnapshotProcess(getpid())) {
      for (const auto& t : snapshot->threads) {
        if (t.name == "notifier") ns += t.cpuNs;
      }
    }
    return ns;
  };
  for (auto _ : state) {
    const uint64_t before = notifierCpuNs();
    for (int i = 0; i < kWrites; ++i) {
      source.Set(++value, 0, false, false);
      std::this_thread::sleep_for(kInterval);
    }
    const double perWriteUs = static_cast<double>(notifierCpuNs() - before) / kWrites / 1000.0;
    state.counters["notifier_us_per_write"] = perWriteUs;
    constexpr double kMicrosecondsPerSecond = 1e6;
    state.counters["core_percent_at_10_per_s"] =
        100.0 * perWriteUs * kWritesPerSecond / kMicrosecondsPerSecond;
  }
  kestrava::ShapeNotifier::Instance().WaitIdle();
}
BENCHMARK(BM_PropertyLowRate)->Iterations(1)->UseRealTime();

// The Qt reference: a queued connection into an object living on a second thread.
class Receiver : public QObject {
 public:
  void Receive(int) {
    g_lastStamp.store(NowNs(), std::memory_order_release);
    g_delivered.fetch_add(1, std::memory_order_release);
  }
};

class Sender : public QObject {
  Q_OBJECT
 signals:
  void Value(int v);
};

struct QtPair {
  QThread thread;
  Receiver receiver;
  Sender sender;
  QtPair() {
    receiver.moveToThread(&thread);
    QObject::connect(&sender, &Sender::Value, &receiver, &Receiver::Receive, Qt::QueuedConnection);
    thread.start();
  }
  ~QtPair() {
    thread.quit();
    thread.wait();
  }
};

void BM_QtQueuedThroughput(benchmark::State& state) {
  Placement placement(state.range(1) != 0);
  QtPair pair;
  const int batch = static_cast<int>(state.range(0));
  int value = 0;
  for (auto _ : state) {
    g_delivered = 0;
    for (int i = 0; i < batch; ++i) emit pair.sender.Value(++value);
    WaitFor(batch);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_QtQueuedThroughput)
    ->ArgNames({"batch", "pinned"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->UseRealTime();

void BM_QtQueuedLatency(benchmark::State& state) {
  Placement placement(state.range(0) != 0);
  QtPair pair;
  std::vector<long> ns;
  int value = 0;
  for (auto _ : state) {
    g_delivered = 0;
    const long start = NowNs();
    emit pair.sender.Value(++value);
    WaitFor(1);
    ns.push_back(g_lastStamp.load(std::memory_order_acquire) - start);
  }
  ReportLatencies(state, ns);
}
BENCHMARK(BM_QtQueuedLatency)->ArgName("pinned")->Arg(0)->Arg(1)->Iterations(20000)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#include "notifier_bench.moc"

// Property notifier against a Qt queued signal between two threads: deliveries per second to a
// peer with a trivial handler, and the time from Set to the peer's handler (median and p99).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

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

void WaitFor(long count) {
  while (g_delivered.load(std::memory_order_acquire) < count) {
  }
}

void ReportLatencies(benchmark::State& state, std::vector<long>& ns) {
  std::sort(ns.begin(), ns.end());
  state.counters["median_us"] = ns[ns.size() / 2] / 1000.0;
  state.counters["p99_us"] = ns[ns.size() * 99 / 100] / 1000.0;
}

void BM_PropertyThroughput(benchmark::State& state) {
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
BENCHMARK(BM_PropertyThroughput)->Arg(1000)->UseRealTime();

void BM_PropertyLatency(benchmark::State& state) {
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
BENCHMARK(BM_PropertyLatency)->Iterations(20000)->UseRealTime();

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
BENCHMARK(BM_QtQueuedThroughput)->Arg(1000)->UseRealTime();

void BM_QtQueuedLatency(benchmark::State& state) {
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
BENCHMARK(BM_QtQueuedLatency)->Iterations(20000)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#include "notifier_bench.moc"

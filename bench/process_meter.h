// What a running process costs, read from /proc: CPU time, context switches and wake-ups of
// each of its threads, its whole CPU time and its resident memory. Two snapshots taken some
// seconds apart give the cost of that stretch; any process of ours can be measured by its pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::bench {

struct ThreadCounters {
  pid_t tid = 0;
  std::string name;  // as `top -H` shows it (the thread's comm)
  uint64_t cpuNs = 0;
  uint64_t runs = 0;  // times the scheduler gave it the CPU: its wake-ups and resumptions
  uint64_t voluntarySwitches = 0;
  uint64_t involuntarySwitches = 0;
};

struct ProcessSnapshot {
  std::chrono::steady_clock::time_point taken;
  uint64_t processCpuNs = 0;  // every thread the process ever had, ended ones included
  uint64_t residentKb = 0;
  uint64_t peakResidentKb = 0;
  std::vector<ThreadCounters> threads;
};

// nullopt when the process is gone or its /proc entries cannot be read.
std::optional<ProcessSnapshot> SnapshotProcess(pid_t pid);

struct ProcessCost {
  double seconds = 0;
  uint64_t processCpuNs = 0;
  uint64_t endedThreadsCpuNs = 0;  // CPU of threads that ended between the snapshots
  uint64_t residentKb = 0;         // at the second snapshot
  uint64_t peakResidentKb = 0;
  std::vector<ThreadCounters> threads;  // differences; threads alive at the second snapshot

  uint64_t Switches() const;
  uint64_t Runs() const;
  // Share of one core, in percent.
  double CpuPercent() const;
  double CpuPercent(const ThreadCounters& thread) const;
};

// The cost between two snapshots of the same process; a thread that started in between counts
// from zero.
ProcessCost CostBetween(const ProcessSnapshot& before, const ProcessSnapshot& after);

// Measures for `duration`; nullopt when the process went away.
std::optional<ProcessCost> MeasureProcess(pid_t pid, std::chrono::milliseconds duration);

// One line per thread, then the totals.
void PrintCost(std::FILE* out, const std::string& title, const ProcessCost& cost);

}  // namespace kestrava::bench

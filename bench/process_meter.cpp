/*
 * Charges a process for a stretch of time by reading its running counters twice and subtracting.
 * SnapshotProcess takes one reading: the process CPU clock, the memory figures, then the counters
 * of each thread listed under /proc. MeasureProcess takes two of them around a sleep and hands
 * them to CostBetween, which pairs threads by tid. PrintCost turns the result into a table. The
 * counters run from the start of each thread, so one snapshot alone says nothing about a stretch.
 */
#include "bench/process_meter.h"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace kestrava::bench {

namespace {

constexpr double kNsPerMs = 1e6;

// A file that cannot be opened reads as an empty string; callers notice it when parsing finds no
// number.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number after "key:" at the start of a line of a /proc status file; 0 when it is missing.
uint64_t StatusField(const std::string& status, const std::string& key) {
  const std::string label = key + ":";
  // A hit counts only at a line start, because "voluntary_ctxt_switches:" is also the tail of
  // "nonvoluntary_ctxt_switches:".
  for (size_t at = status.find(label); at != std::string::npos; at = status.find(label, at + 1)) {
    if (at == 0 || status[at - 1] == '\n') {
      // strtoull skips the blanks after the colon and stops at a unit, so "VmRSS:   5120 kB" gives
      // 5120.
      return std::strtoull(status.c_str() + at + label.size(), nullptr, 10);
    }
  }
  return 0;
}

std::optional<ThreadCounters> ReadThread(const std::string& taskDir, pid_t tid) {
  const std::string dir = taskDir + "/" + std::to_string(tid);
  // schedstat: nanoseconds on the CPU, nanoseconds waiting for it, times run. Exact, where the
  // stat file's clock ticks would round a whole idle stretch to zero.
  std::istringstream schedstat(ReadFile(dir + "/schedstat"));
  ThreadCounters t;
  uint64_t waitedNs = 0;
  // This read decides whether the thread is still there; without all three numbers it yields no
  // entry.
  if (!(schedstat >> t.cpuNs >> waitedNs >> t.runs)) return std::nullopt;
  const std::string status = ReadFile(dir + "/status");
  t.voluntarySwitches = StatusField(status, "voluntary_ctxt_switches");
  t.involuntarySwitches = StatusField(status, "nonvoluntary_ctxt_switches");
  t.tid = tid;
  t.name = ReadFile(dir + "/comm");
  // comm ends in a newline, which would split the thread's row in PrintCost.
  if (!t.name.empty() && t.name.back() == '\n') t.name.pop_back();
  return t;
}

}  // namespace

std::optional<ProcessSnapshot> SnapshotProcess(pid_t pid) {
  ProcessSnapshot s;
  clockid_t clock;
  timespec cpu{};
  // This clock also covers threads that have ended, which the task listing below cannot show. It
  // fails for a pid that does not exist.
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &cpu) != 0) return std::nullopt;
  // Taken right after the CPU clock and before the slower /proc reads, so that the time span and
  // the CPU time cover the same stretch.
  s.taken = std::chrono::steady_clock::now();
  s.processCpuNs =
      static_cast<uint64_t>(cpu.tv_sec) * 1000000000ull + static_cast<uint64_t>(cpu.tv_nsec);

  const std::string procDir = "/proc/" + std::to_string(pid);
  const std::string status = ReadFile(procDir + "/status");
  s.residentKb = StatusField(status, "VmRSS");
  s.peakResidentKb = StatusField(status, "VmHWM");

  const std::string taskDir = procDir + "/task";
  DIR* tasks = opendir(taskDir.c_str());
  if (!tasks) return std::nullopt;
  while (dirent* entry = readdir(tasks)) {
    char* end = nullptr;
    const long tid = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", whose names are not wholly a number.
    if (end == entry->d_name || *end != '\0') continue;
    // A thread may end between the listing and the read; it is simply left out.
    if (auto t = ReadThread(taskDir, static_cast<pid_t>(tid))) s.threads.push_back(std::move(*t));
  }
  closedir(tasks);
  std::sort(s.threads.begin(), s.threads.end(),
            [](const ThreadCounters& a, const ThreadCounters& b) { return a.tid < b.tid; });
  return s;
}

// Sums only the threads listed in the cost, so switches of threads that ended in between are not
// in it, unlike their CPU time in processCpuNs.
uint64_t ProcessCost::Switches() const {
  uint64_t sum = 0;
  for (const ThreadCounters& t : threads) sum += t.voluntarySwitches + t.involuntarySwitches;
  return sum;
}

uint64_t ProcessCost::Runs() const {
  uint64_t sum = 0;
  for (const ThreadCounters& t : threads) sum += t.runs;
  return sum;
}

double ProcessCost::CpuPercent() const {
  // Nanoseconds over seconds * 1e9, times 100, shortened to one divisor: 10 ms of CPU in 20 s is
  // 1e7 / 2e8 = 0.05. Several busy threads can take the process above 100.
  return seconds > 0 ? static_cast<double>(processCpuNs) / (seconds * 1e7) : 0;
}

double ProcessCost::CpuPercent(const ThreadCounters& thread) const {
  return seconds > 0 ? static_cast<double>(thread.cpuNs) / (seconds * 1e7) : 0;
}

ProcessCost CostBetween(const ProcessSnapshot& before, const ProcessSnapshot& after) {
  ProcessCost cost;
  cost.seconds = std::chrono::duration<double>(after.taken - before.taken).count();
  // Subtracting the smaller of the two stops at 0, where a plain unsigned difference would wrap to
  // a huge number.
  cost.processCpuNs = after.processCpuNs - std::min(before.processCpuNs, after.processCpuNs);
  cost.residentKb = after.residentKb;
  cost.peakResidentKb = after.peakResidentKb;
  std::map<pid_t, const ThreadCounters*> earlier;
  // The map points into before.threads, which stays unchanged while it is used.
  for (const ThreadCounters& t : before.threads) earlier[t.tid] = &t;
  uint64_t livingCpuNs = 0;
  for (const ThreadCounters& t : after.threads) {
    ThreadCounters d = t;
    // A thread without an earlier entry keeps its full counters, since all of them arose within
    // the stretch.
    if (auto it = earlier.find(t.tid); it != earlier.end()) {
      const ThreadCounters& b = *it->second;
      d.cpuNs -= std::min(b.cpuNs, d.cpuNs);
      d.runs -= std::min(b.runs, d.runs);
      d.voluntarySwitches -= std::min(b.voluntarySwitches, d.voluntarySwitches);
      d.involuntarySwitches -= std::min(b.involuntarySwitches, d.involuntarySwitches);
    }
    livingCpuNs += d.cpuNs;
    cost.threads.push_back(std::move(d));
  }
  // What the living threads do not account for: 30 ms for the process and 10 + 15 ms for its
  // threads leave 5 ms. Thread counters are read slightly after the process clock, so their sum
  // can be the larger one; the clamp then gives 0.
  cost.endedThreadsCpuNs = cost.processCpuNs - std::min(livingCpuNs, cost.processCpuNs);
  return cost;
}

// Blocks the caller for the duration. The cost is divided by the time between the snapshots, not
// by the requested duration, so a late wake-up does not distort the rates.
std::optional<ProcessCost> MeasureProcess(pid_t pid, std::chrono::milliseconds duration) {
  const std::optional<ProcessSnapshot> before = SnapshotProcess(pid);
  if (!before) return std::nullopt;
  std::this_thread::sleep_for(duration);
  const std::optional<ProcessSnapshot> after = SnapshotProcess(pid);
  if (!after) return std::nullopt;
  return CostBetween(*before, *after);
}

void PrintCost(std::FILE* out, const std::string& title, const ProcessCost& cost) {
  std::fprintf(out, "%s: %.2f s\n", title.c_str(), cost.seconds);
  std::fprintf(out, "  %-16s %8s %10s %9s %9s %8s %10s\n", "thread", "tid", "CPU ms", "% core",
               "switches", "(invol.)", "wake-ups/s");
  for (const ThreadCounters& t : cost.threads) {
    std::fprintf(out, "  %-16s %8d %10.3f %9.4f %9llu %8llu %10.1f\n", t.name.c_str(), t.tid,
                 static_cast<double>(t.cpuNs) / kNsPerMs, cost.CpuPercent(t),
                 static_cast<unsigned long long>(t.voluntarySwitches + t.involuntarySwitches),
                 static_cast<unsigned long long>(t.involuntarySwitches),
                 cost.seconds > 0 ? static_cast<double>(t.runs) / cost.seconds : 0.0);
  }
  if (cost.endedThreadsCpuNs > 0) {
    std::fprintf(out, "  %-16s %8s %10.3f\n", "(ended threads)", "",
                 static_cast<double>(cost.endedThreadsCpuNs) / kNsPerMs);
  }
  std::fprintf(out,
               "  process: %.3f ms CPU = %.4f%% of one core; %llu context switches; "
               "%.1f wake-ups/s; resident %llu kB (peak %llu kB)\n",
               static_cast<double>(cost.processCpuNs) / kNsPerMs, cost.CpuPercent(),
               static_cast<unsigned long long>(cost.Switches()),
               cost.seconds > 0 ? static_cast<double>(cost.Runs()) / cost.seconds : 0.0,
               static_cast<unsigned long long>(cost.residentKb),
               static_cast<unsigned long long>(cost.peakResidentKb));
}

}  // namespace kestrava::bench

// process_cost: what a running process costs over a stretch of time, per thread (CPU, context
// switches, wake-ups) and in total, with its resident memory. For measuring any of our programs
// by hand, e.g. `process_cost $(pidof kestrava) 20`.
//
//   process_cost PID [SECONDS]   (default 20 s)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/process_meter.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: process_cost PID [SECONDS]\n");
    return 2;
  }
  const long pid = std::strtol(argv[1], nullptr, 10);
  const long seconds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 20;
  if (pid <= 0 || seconds <= 0) {
    std::fprintf(stderr, "process_cost: PID and SECONDS must be positive numbers\n");
    return 2;
  }
  const auto cost =
      kestrava::bench::MeasureProcess(static_cast<pid_t>(pid), std::chrono::seconds(seconds));
  if (!cost) {
    std::fprintf(stderr, "process_cost: process %ld cannot be read (gone, or not ours)\n", pid);
    return 1;
  }
  kestrava::bench::PrintCost(stdout, "process " + std::to_string(pid), *cost);
  return 0;
}

// What kestrava costs as a whole program on a display, next to a minimal Qt Widgets window
// measured in the same run on the same virtual display (Xvfb): the time from process start to
// its window being mapped (median of several starts), resident memory once settled (kestrava
// connected to a kbsim daemon), and CPU time and context switches over a stretch of idling.
//
// Usage: kestrava_window_bench [--seconds N] [--runs N]   (defaults 20 and 5)
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_meter.h"
#include "bench/spawned_program.h"
#include "tests/emulator/kbsim_process.h"

namespace {

using namespace kestrava;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// Goals: start-up and memory within 1.3 times the floor; idle next to nothing.
constexpr double kFloorFactorGoal = 1.3;
constexpr double kIdleCpuGoalPercent = 0.05;
constexpr double kIdleSwitchesGoalPer20s = 40;
constexpr double kSwitchesSpanSeconds = 20;

constexpr seconds kStartLimit{20};
// After the window is mapped (and kestrava has connected): the first paints and the last
// deliveries.
constexpr milliseconds kSettle{2000};
constexpr milliseconds kLook{20};
// kbsim's version: new enough that kestrava asks no question at connection.
constexpr const char* kCurrentFirmware = "0102";
// The connection sequence's last query.
constexpr const char* kLastConnectionQuery = " set 07fb";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitUntil(const std::function<bool()>& done, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(kLook);
  }
  return true;
}

// The display number among what Xvfb wrote: its standard error comes into the same file, with
// a line for each display it found taken by another server before it took a free one.
std::string DisplayNumber(const std::string& written) {
  std::istringstream lines(written);
  std::string line;
  while (std::getline(lines, line)) {
    if (lines.eof()) break;  // not ended yet
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return line;
  }
  return {};
}

// Watches the display's top-level windows being mapped.
class MapWatch {
 public:
  explicit MapWatch(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    const char* name = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    if (atom) pidAtom_ = atom->atom;
    free(atom);
    xcb_flush(connection_);
    ok_ = pidAtom_ != XCB_NONE;
  }
  ~MapWatch() { xcb_disconnect(connection_); }
  bool Ok() const { return ok_; }

  // The moment a window of process pid was mapped; nullopt after the limit.
  std::optional<Clock::time_point> WaitForMap(pid_t pid, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const auto at = Clock::now();
        const bool mapped = (event->response_type & ~0x80) == XCB_MAP_NOTIFY;
        const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
        free(event);
        if (mapped && PidOf(window) == pid) return at;
      }
      pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(kLook.count()));
    }
    return std::nullopt;
  }

 private:
  pid_t PidOf(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    pid_t pid = -1;
    if (reply && xcb_get_property_value_length(reply) >= 4) {
      pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
    }
    free(reply);
    return pid;
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t pidAtom_ = XCB_NONE;
  bool ok_ = false;
};

struct Subject {
  std::string title;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::function<bool()> settled;  // beyond the window being mapped
};

struct Figures {
  double startMs = 0;
  uint64_t residentKb = 0;
  bench::ProcessCost idle;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::optional<double> StartOnce(const Subject& subject, MapWatch& watch, const std::string& out) {
  const auto started = Clock::now();
  bench::SpawnedProgram program(subject.argv, subject.env, out);
  if (program.pid() <= 0) return std::nullopt;
  const auto mapped = watch.WaitForMap(program.pid(), kStartLimit);
  if (!mapped) {
    std::fprintf(stderr, "%s showed no window:\n%s\n", subject.title.c_str(),
                 ReadFile(out).c_str());
    return std::nullopt;
  }
  return std::chrono::duration<double, std::milli>(*mapped - started).count();
}

// Resident memory once settled, and the cost of idling for span; startMs is left to the caller.
std::optional<Figures> MeasureSettled(const Subject& subject, MapWatch& watch,
                                      const std::string& out, seconds span) {
  Figures figures;
  bench::SpawnedProgram program(subject.argv, subject.env, out);
  if (program.pid() <= 0 || !watch.WaitForMap(program.pid(), kStartLimit)) return std::nullopt;
  if (subject.settled && !WaitUntil(subject.settled, kStartLimit)) {
    std::fprintf(stderr, "%s did not settle:\n%s\n", subject.title.c_str(), ReadFile(out).c_str());
    return std::nullopt;
  }
  std::this_thread::sleep_for(kSettle);
  const auto snapshot = bench::SnapshotProcess(program.pid());
  if (!snapshot) return std::nullopt;
  figures.residentKb = snapshot->residentKb;
  const auto cost = bench::MeasureProcess(program.pid(), span);
  if (!cost) return std::nullopt;
  figures.idle = *cost;
  return figures;
}

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

}  // namespace

int main(int argc, char** argv) {
  seconds span{20};
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
      span = seconds(std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
  }
  emulator::testing::TempDir folder;
  if (folder.path().empty()) return 1;

  // A display of our own; Xvfb writes the number it took to its standard output.
  const std::string displayFile = folder.path() + "/display";
  bench::SpawnedProgram xvfb(
      {XVFB_EXECUTABLE, "-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp"}, {},
      displayFile);
  if (!WaitUntil([&] { return !DisplayNumber(ReadFile(displayFile)).empty(); }, kStartLimit)) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  // Appended, not concatenated: GCC 12 warns falsely about `":" + std::string` at -O3.
  std::string display(":");
  display += DisplayNumber(ReadFile(displayFile));
  MapWatch watch(display);
  if (!watch.Ok()) {
    std::fprintf(stderr, "cannot watch the display %s\n", display.c_str());
    return 1;
  }

  auto sim = emulator::testing::KbsimProcess::Start(folder.path() + "/kbsim.sock",
                                                    {"--version", kCurrentFirmware});
  if (!sim) {
    std::fprintf(stderr, "kbsim did not start\n");
    return 1;
  }
  const std::vector<std::string> onDisplay = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                              "XDG_RUNTIME_DIR=" + folder.path()};
  Subject floor{"minimal Qt Widgets window", {MINIMAL_WINDOW_EXECUTABLE}, onDisplay, nullptr};
  Subject kestrava{"kestrava connected to kbsim", {KESTRAVA_EXECUTABLE}, onDisplay, nullptr};
  kestrava.env.push_back("KESTRAVA_SIM=" + sim->socket());
  // Connected: the connection sequence's last query has reached the keyboard since the start.
  kestrava.settled = [&] {
    return sim->Ctl({"log"}).out.find(kLastConnectionQuery) != std::string::npos;
  };

  // The two start in turn, each first every other time, so that whatever else the machine does
  // meanwhile weighs on both alike.
  std::vector<double> floorStarts;
  std::vector<double> kestravaStarts;
  for (int i = 0; i < runs; ++i) {
    for (const bool isFloor : {i % 2 == 0, i % 2 != 0}) {
      const std::optional<double> ms =
          isFloor ? StartOnce(floor, watch, folder.path() + "/floor.out")
                  : StartOnce(kestrava, watch, folder.path() + "/kestrava.out");
      if (!ms) return 1;
      (isFloor ? floorStarts : kestravaStarts).push_back(*ms);
    }
  }
  auto floorFigures = MeasureSettled(floor, watch, folder.path() + "/floor.out", span);
  if (!floorFigures) return 1;
  floorFigures->startMs = Median(floorStarts);
  // Cleared, so that "settled" waits for this start's own connection.
  sim->Ctl({"clearlog"});
  auto kestravaFigures = MeasureSettled(kestrava, watch, folder.path() + "/kestrava.out", span);
  if (!kestravaFigures) return 1;
  kestravaFigures->startMs = Median(kestravaStarts);

  bench::PrintCost(stdout, floor.title + ", idle", floorFigures->idle);
  bench::PrintCost(stdout, kestrava.title + ", idle", kestravaFigures->idle);
  const auto switches = [&](const bench::ProcessCost& cost) {
    return static_cast<double>(cost.Switches()) * kSwitchesSpanSeconds / cost.seconds;
  };
  const double startRatio = kestravaFigures->startMs / floorFigures->startMs;
  const double memoryRatio = static_cast<double>(kestravaFigures->residentKb) /
                             static_cast<double>(floorFigures->residentKb);
  std::printf("\n%-34s %14s %14s %8s\n", "", "kestrava", "floor", "ratio");
  std::printf("%-34s %12.0f ms %12.0f ms %8.2f  goal under %.1f: %s\n",
              "start to window mapped (median)", kestravaFigures->startMs, floorFigures->startMs,
              startRatio, kFloorFactorGoal, Verdict(startRatio < kFloorFactorGoal));
  std::printf("%-34s %11llu KiB %11llu KiB %8.2f  goal under %.1f: %s\n", "resident memory",
              static_cast<unsigned long long>(kestravaFigures->residentKb),
              static_cast<unsigned long long>(floorFigures->residentKb), memoryRatio,
              kFloorFactorGoal, Verdict(memoryRatio < kFloorFactorGoal));
  const double cpu = kestravaFigures->idle.CpuPercent();
  std::printf("%-34s %12.3f %% %12.3f %%           goal under %.2f%%: %s\n",
              "idle CPU, share of a core", cpu, floorFigures->idle.CpuPercent(),
              kIdleCpuGoalPercent, Verdict(cpu < kIdleCpuGoalPercent));
  const double perSpan = switches(kestravaFigures->idle);
  std::printf("%-34s %14.0f %14.0f           goal under %.0f: %s\n",
              "idle context switches per 20 s", perSpan, switches(floorFigures->idle),
              kIdleSwitchesGoalPer20s, Verdict(perSpan < kIdleSwitchesGoalPer20s));
  return 0;
}

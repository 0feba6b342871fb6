// kestrava-probe: the configuration program without its windows. It builds the window's model
// and the driver service as the program does, forwards device arrivals and removals, connects,
// and prints what reaches the window's model. Used by scripts/run and the end-to-end tests
// until the windows exist.
//
//   kestrava-probe [--once] [--mode PROFILE MODE] [--seconds N]
//
// --once ends after the connection (and the optional mode change) has been delivered;
// otherwise it runs for N seconds (default: until interrupted).
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diagnostics.h"
#include "core/profile_model.h"
#include "core/shape_notifier.h"
#include "core/standard_options.h"
#include "core/text.h"
#include "device/system_hid.h"
#include "driver/driver_service.h"
#include "lighting/lighting_files.h"
#include "platform/device_watch.h"
#include "platform/program_folder.h"

namespace {

void Print(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Waits for SIGINT or SIGTERM, for at most `seconds` when that is not negative. The signals
// are blocked in every thread and taken here, so the wait costs no wake-up until one comes.
void WaitForStop(const sigset_t& stopSignals, int seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int taken;
    if (seconds < 0) {
      taken = sigwaitinfo(&stopSignals, nullptr);
    } else {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - Clock::now());
      if (left.count() <= 0) return;
      const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
      const timespec wait{static_cast<time_t>(whole.count()),
                          static_cast<long>((left - whole).count())};
      taken = sigtimedwait(&stopSignals, nullptr, &wait);
    }
    if (taken >= 0 || errno != EINTR) return;  // a stop signal, or the time is up
  }
}

std::string Join(const int* values, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += ' ';
    s += std::to_string(values[i]);
  }
  return s;
}

// Prints every value the driver service hands to the window.
struct Printer {
  void Connected(int, const bool* v, int n, int) {
    Print(std::string("hid.inserted ") + (n && v[0] ? "true" : "false"));
  }
  void Version(int, const int* v, int n, int) { Print("keyboard.version " + Join(v, n)); }
  void Profile(int, const int* v, int n, int) { Print("profile.sel " + Join(v, n)); }
  void Recorded(int, const int* v, int n, int) { Print("recorded.keys " + Join(v, n)); }
  void Single(int, const int* v, int n, int) { Print("single.keys " + Join(v, n)); }
};

constexpr kestrava::ProgramDescription kProbe{
    .name = "kestrava-probe",
    .synopsis = "[--once] [--mode PROFILE MODE] [--seconds N]",
    .purpose =
        "Run the configuration program's non-window half: connect to the keyboard and print\n"
        "what reaches the window's model.",
    .options =
        "      --once          end once connected (and the mode change delivered)\n"
        "      --mode PROFILE MODE\n"
        "                      select mode MODE of profile PROFILE (0 to 2)\n"
        "      --seconds N     run for N seconds (default: until interrupted)\n"
        "      --diagnostics   print the diagnostic lines (device enumeration, arrivals and\n"
        "                      removals) on standard output; so does KESTRAVA_DIAGNOSTICS=1",
    .epilog = "Exit status is 0 when the keyboard was connected at the end, 1 otherwise.",
};

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrava;
  if (auto status = HandleStandardOptions(argc, argv, kProbe)) return *status;
  EnableDiagnosticsIfAsked(argc, argv);
  bool once = false;
  int profile = -1, mode = -1, seconds = -1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--once")) {
      once = true;
    } else if (!std::strcmp(argv[i], "--mode") && i + 2 < argc) {
      profile = std::atoi(argv[++i]);
      mode = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--mode") || !std::strcmp(argv[i], "--seconds")) {
      return ReportMissingValue(InvokedName(argc, argv, kProbe.name), argv[i]);
    } else if (LooksLikeOption(argv[i])) {
      return ReportUnknownOption(InvokedName(argc, argv, kProbe.name), argv[i]);
    } else {
      return ReportUsageError(InvokedName(argc, argv, kProbe.name),
                              std::string("extra operand '") + argv[i] + "'");
    }
  }
  // Before any thread starts, so that every thread inherits the mask and none takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const auto folder = platform::ProgramFolder();
  // As the program's start-up does, before the main window and its driver service exist.
  lighting::LoadLightingFiles(folder);
  ProfileModel window(false);
  driver::DriverService driver(folder);
  ShapeNotifier::Instance().WaitIdle();

  Printer printer;
  window.hidInserted.Bind(&printer, &Printer::Connected);
  window.keyboardVersion.Bind(&printer, &Printer::Version);
  window.profileSel.Bind(&printer, &Printer::Profile);
  window.recordedKeys.Bind(&printer, &Printer::Recorded);
  window.singleKeys.Bind(&printer, &Printer::Single);

  // As the main window does: every interface arrival and removal goes to the driver service.
  auto watch = device::WatchHidDevices([&](platform::DeviceEvent event, const std::wstring& path) {
    const bool arrived = event == platform::DeviceEvent::kArrival;
    Print(std::string(arrived ? "arrival " : "removal ") + Utf8FromWide(path));
    window.sysDeviceChanged.Set(path, arrived ? kDeviceArrived : kDeviceRemoved, kPeersOnly,
                                kForce);
  });

  window.sysInit.Set(1, 0, kNotifySelf, kIfChanged);
  ShapeNotifier::Instance().WaitIdle();
  if (ProfileModel::ProfileGroup* group = window.Profile(profile)) {
    group->modeSel.Set(mode, 0, kNotifySelf, kIfChanged);
    ShapeNotifier::Instance().WaitIdle();
  }
  if (!once) WaitForStop(stopSignals, seconds);
  watch.reset();
  ShapeNotifier::Instance().WaitIdle();
  return window.hidInserted.At(0) ? 0 : 1;
}

// kestrava-probe: the configuration program without its windows. It builds the window's model
// and the driver service as the program does, forwards device arrivals and removals, connects,
// and prints what reaches the window's model. Used by scripts/run and the end-to-end tests
// until the windows exist.
//
//   kestrava-probe [--once] [--mode PROFILE MODE] [--seconds N]
//
// --once ends after the connection (and the optional mode change) has been delivered;
// otherwise it runs for N seconds (default: until interrupted).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/profile_model.h"
#include "core/shape_notifier.h"
#include "core/text.h"
#include "driver/driver_service.h"
#include "platform/device_watch.h"
#include "platform/program_folder.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void Print(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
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
  void Connected(int, const bool* v, int n, int) { Print(std::string("hid.inserted ") + (n && v[0] ? "true" : "false")); }
  void Version(int, const int* v, int n, int) { Print("keyboard.version " + Join(v, n)); }
  void Profile(int, const int* v, int n, int) { Print("profile.sel " + Join(v, n)); }
  void Recorded(int, const int* v, int n, int) { Print("recorded.keys " + Join(v, n)); }
  void Single(int, const int* v, int n, int) { Print("single.keys " + Join(v, n)); }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrava;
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
    } else {
      std::fprintf(stderr, "usage: kestrava-probe [--once] [--mode PROFILE MODE] [--seconds N]\n");
      return 2;
    }
  }
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });

  const auto folder = platform::ProgramFolder();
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
  auto watch = platform::WatchHidDevices([&](platform::DeviceEvent event, const std::wstring& path) {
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
  if (!once) {
    for (int tenths = 0; !g_stop && (seconds < 0 || tenths < seconds * 10); ++tenths) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  watch.reset();
  ShapeNotifier::Instance().WaitIdle();
  return window.hidInserted.At(0) ? 0 : 1;
}

// kestrava, the configuration program of the keyboard.
#include "core/diagnostics.h"
#include "core/standard_options.h"
#include "ui/kestrava_startup.h"

namespace {

// Starts the program in three steps: the standard options, then the diagnostics switch, then the
// window program, whose result becomes the exit code. The constant below carries the name and help
// texts handed to the option step.
constexpr kestrava::ProgramDescription kKestrava{
    .name = "kestrava",
    .synopsis = "[OPTION]...",
    .purpose = "Configure the USB gaming keyboard: the lighting of its three profiles, the music\n"
               "mode, key assignments and macros, factory reset, and its firmware update.",
    .options = "      --diagnostics   print the diagnostic lines (device enumeration, arrivals and\n"
               "                      removals) on standard output; so does KESTRAVA_DIAGNOSTICS=1",
    .epilog = "Only one instance runs per user: a second start brings the first one's window\n"
              "forward. With KESTRAVA_SIM naming the socket of a running kbsim, the emulated\n"
              "keyboard is found as well.",
};

}  // namespace

int main(int argc, char** argv) {
  // The test asks whether there is a status, not whether it is nonzero: a status of 0 also ends
  // the program here.
  if (auto status = kestrava::HandleStandardOptions(argc, argv, kKestrava)) return *status;
  kestrava::EnableDiagnosticsIfAsked(argc, argv);
  return kestrava::ui::RunKestrava(argc, argv);
}

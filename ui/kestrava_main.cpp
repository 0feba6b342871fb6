// kestrava, the configuration program of the keyboard.
#include "core/diagnostics.h"
#include "core/standard_options.h"
#include "ui/kestrava_startup.h"
#include "ui/script_main.h"

namespace {

// Adjacent literals join without a separator, so within a field each line but the last carries its
// own \n.
constexpr kestrava::ProgramDescription kKestrava{
    .name = "kestrava",
    .synopsis =
        "[OPTION]...\n"
        "COMMAND [ARGUMENT]...",
    .purpose =
        "Configure the USB gaming keyboard: the lighting of its three profiles, the music\n"
        "mode, key assignments and macros, factory reset, and its firmware update.",
    .options =
        "      --diagnostics   print the diagnostic lines (device enumeration, arrivals and\n"
        "                      removals) on standard output; so does KESTRAVA_DIAGNOSTICS=1",
    .epilog =
        "Commands (kestrava COMMAND --help says more of each):\n"
        "  status [--json] [--all-profiles]\n"
        "  profile N\n"
        "  lighting [--profile N] --mode NAME|INDEX [--speed S] [--brightness B] [--color C]\n"
        "  assign KEY --macro GROUP | --key KEY | --media NAME | --combo NAME\n"
        "  unassign KEY\n"
        "  macros list | export FILE [GROUP]... | import FILE\n"
        "  reset --yes\n"
        "A command goes to the kestrava window of this user when one runs, which shows the\n"
        "change; otherwise it opens the keyboard itself. Exit status: 0 done, 1 failed, 2\n"
        "command line not understood.\n"
        "\n"
        "Only one instance runs per user: a second start brings the first one's window\n"
        "forward. With KESTRAVA_SIM naming the socket of a running kbsim, the emulated\n"
        "keyboard is found as well.",
};

}  // namespace

int main(int argc, char** argv) {
  // The optional is tested for holding a value, not for being nonzero, so a status of 0 ends the
  // program here too.
  if (auto status = kestrava::HandleStandardOptions(argc, argv, kKestrava)) return *status;
  // Done before the branch below, so it applies to script commands and to the window alike.
  kestrava::EnableDiagnosticsIfAsked(argc, argv);
  // A script command returns from here without entering RunKestrava, so the QApplication and main
  // window built there are not created for it.
  if (kestrava::ui::IsScriptCommandLine(argc, argv))
    return kestrava::ui::RunScriptCommand(argc, argv);
  // Takes argc by reference because QApplication strips the options it recognises; what remains is
  // then checked for options to reject.
  return kestrava::ui::RunKestrava(argc, argv);
}

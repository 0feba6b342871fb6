// kbsim: serves the emulated keyboard on a local socket, or a named pipe on Windows (`kbsim
// serve`), and sends it commands (`kbsim ctl`): hot plug, faults, its state as JSON and its
// report log.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/standard_options.h"
#include "emulator/keyboard.h"
#include "emulator/sim_daemon.h"
#include "emulator/sim_transport.h"

namespace {

using kestrava::emulator::DefaultSimSocketPath;
using kestrava::emulator::Keyboard;
using kestrava::emulator::KeyboardOptions;

constexpr kestrava::ProgramDescription kKbsim{
    .name = "kbsim",
    .synopsis =
        "serve [--socket PATH] [--version HEX] [--erase-ms N]\n"
        "ctl [--socket PATH] plug|unplug|state|log|clearlog|quit\n"
        "ctl [--socket PATH] fail set|get N|latency US|version HEX|erase-ms N|profile N",
    .purpose =
        "Serve the emulated keyboard (firmware and loader) on a local socket, or send\n"
        "a command to the one that serves there.",
    .options =
        "      --socket PATH   the daemon's socket (default: $XDG_RUNTIME_DIR/kbsim.sock,\n"
        "                      else /tmp/kbsim-UID/kbsim.sock); only a socket and a\n"
        "                      daemon of the same user (or root) are talked to\n"
        "      --version HEX   serve: the emulated firmware's version (e.g. 0025)\n"
        "      --erase-ms N    serve: how long the loader takes to erase",
    .epilog =
        "Programs see the emulated keyboard when KESTRAVA_SIM names its socket.\n"
        "'ctl profile N' presses the keyboard's profile key: profile N (1 to 3) becomes\n"
        "active, and nothing is sent to the host.\n"
        "'ctl log' prints one line per report: <microseconds> <set|get> <16 hex digits>.\n"
        "On Windows the socket is a named pipe, \\\\.\\pipe\\NAME (default\n"
        "\\\\.\\pipe\\kbsim-<the user's security identifier>).",
};

// The name this process was started by, for its messages.
std::string g_invoked = "kbsim";

int UsageError(const std::string& problem) {
  return kestrava::ReportUsageError(g_invoked, problem);
}

// "kbsim serve --help" and "kbsim ctl --help" answer as "kbsim --help" does.
int Help() {
  // Hands a made-up two-word command line to the common option code. The result is dereferenced
  // unchecked, so this relies on --help always yielding a status.
  const char* argv[] = {g_invoked.c_str(), "--help"};
  return *kestrava::HandleStandardOptions(2, argv, kKbsim);
}

// Accepts a number only if the whole text is used and it is at most max. For base 16 and max
// 0xFFFF, "0025" gives 37, while "10000" is too large and "25x" leaves a tail.
bool ParseUnsigned(const char* text, int base, unsigned long max, unsigned long& out) {
  // strtoul would take a minus sign and wrap the value round, so a leading sign is refused first.
  if (!text || !*text || *text == '-' || *text == '+') return false;
  char* end = nullptr;
  // strtoul reports overflow only through errno and never clears it, so an old error must be wiped
  // before the call.
  errno = 0;
  out = std::strtoul(text, &end, base);
  return errno == 0 && *end == '\0' && out <= max;
}

int Serve(const std::vector<std::string>& args) {
  const std::string defaultSocket = DefaultSimSocketPath();
  std::string socket = defaultSocket;
  KeyboardOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    unsigned long n = 0;
    if (args[i] == "--help") {
      return Help();
    } else if (args[i] == "--socket" && hasValue) {
      socket = args[++i];
    } else if ((args[i] == "--version" || args[i] == "--erase-ms") && hasValue) {
      const std::string& option = args[i];
      const std::string& value = args[++i];
      const bool version = option == "--version";
      if (!ParseUnsigned(value.c_str(), version ? 16 : 10, version ? 0xFFFF : 3600000, n)) {
        return UsageError("serve: invalid value '" + value + "' for " + option);
      }
      if (version) {
        options.firmwareVersion = static_cast<uint16_t>(n);
      } else {
        options.eraseTime = std::chrono::milliseconds(n);
      }
    } else if (!hasValue &&
               (args[i] == "--socket" || args[i] == "--version" || args[i] == "--erase-ms")) {
      return kestrava::ReportMissingValue(g_invoked, args[i]);
    } else if (kestrava::LooksLikeOption(args[i])) {
      return kestrava::ReportUnknownOption(g_invoked, args[i]);
    } else {
      return UsageError("serve: extra operand '" + args[i] + "'");
    }
  }
  // The default place outside a runtime folder is a folder of our own, which nobody else may
  // have made first.
  if (socket == defaultSocket) {
    std::string error;
    if (!kestrava::emulator::PrepareDefaultSimEndpoint(socket, &error)) {
      kestrava::WarnPrint("kbsim: %s\n", error.c_str());
      return 1;
    }
  }
  auto keyboard = std::make_shared<Keyboard>(options);
  const std::unique_ptr<kestrava::emulator::SimDaemon> server =
      kestrava::emulator::MakeSimDaemon(keyboard, socket);
  std::string error;
  if (!server->Start(&error)) {
    kestrava::WarnPrint("kbsim: %s\n", error.c_str());
    return 1;
  }
  kestrava::emulator::StopSimDaemonOnSignals(server.get());
  std::printf("%s\n", socket.c_str());
  std::fflush(stdout);
  server->Run();
  kestrava::emulator::StopSimDaemonOnSignals(nullptr);
  return 0;
}

int Control(const std::vector<std::string>& args) {
  std::string socket = DefaultSimSocketPath();
  size_t i = 0;
  if (!args.empty() && args[0] == "--help") return Help();
  if (i + 1 < args.size() && args[i] == "--socket") {
    socket = args[i + 1];
    i += 2;
  }
  const std::vector<std::string> cmd(args.begin() + static_cast<long>(i), args.end());
  if (cmd.empty()) return UsageError("ctl: no command");
  if (kestrava::LooksLikeOption(cmd[0])) {
    if (cmd[0] == "--socket") return kestrava::ReportMissingValue(g_invoked, cmd[0]);
    return kestrava::ReportUnknownOption(g_invoked, cmd[0]);
  }
  unsigned long n = 0;
  const std::string& c = cmd[0];
  const bool known =
      (cmd.size() == 1 && (c == "plug" || c == "unplug" || c == "state" || c == "log" ||
                           c == "quit" || c == "clearlog")) ||
      (cmd.size() == 3 && c == "fail" && (cmd[1] == "set" || cmd[1] == "get") &&
       ParseUnsigned(cmd[2].c_str(), 10, 1000000, n)) ||
      (cmd.size() == 2 && c == "latency" && ParseUnsigned(cmd[1].c_str(), 10, 10000000, n)) ||
      (cmd.size() == 2 && c == "version" && ParseUnsigned(cmd[1].c_str(), 16, 0xFFFF, n)) ||
      (cmd.size() == 2 && c == "erase-ms" && ParseUnsigned(cmd[1].c_str(), 10, 3600000, n)) ||
      (cmd.size() == 2 && c == "profile" && ParseUnsigned(cmd[1].c_str(), 10, 3, n) && n >= 1);
  std::string line;
  for (const std::string& word : cmd) line += (line.empty() ? "" : " ") + word;
  if (!known) return UsageError("ctl: unknown command '" + line + "'");
  std::string refused;
  const auto reply = kestrava::emulator::RequestSimDaemon(socket, line, &refused);
  if (!reply) {
    // A refusal was said already, with its reason.
    if (refused.empty()) {
      kestrava::WarnPrint("kbsim: no daemon answers on %s\n", socket.c_str());
    }
    return 1;
  }
  if (!reply->ok) {
    kestrava::WarnPrint("kbsim: %s\n", reply->text.c_str());
    return 1;
  }
  std::fputs(reply->text.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = kestrava::HandleStandardOptions(argc, argv, kKbsim)) return *status;
  g_invoked = kestrava::InvokedName(argc, argv, kKbsim.name);
  if (argc < 2) return UsageError("missing serve or ctl");
  const std::string mode = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (mode == "serve") return Serve(args);
  if (mode == "ctl") return Control(args);
  if (kestrava::LooksLikeOption(mode)) return kestrava::ReportUnknownOption(g_invoked, mode);
  return UsageError("unknown mode '" + mode + "'");
}

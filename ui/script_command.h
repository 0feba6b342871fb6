// kestrava's command line: "kestrava status", "profile", "lighting", "assign", "unassign",
// "macros", "reset". A command is carried out by writing the window's profile model as the
// window's own controls do, so that the driver service sends the very reports the window would;
// it runs in the window when one runs for this user, otherwise on a model and driver service of
// its own. Parsing needs only the skin's facts; carrying out needs the model.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/profile_model.h"

class QObject;
#include "ui/script_skin.h"

namespace kestrava::ui {

// Exit status: done, failed, or a command line not understood.
enum ScriptStatus : int { kScriptDone = 0, kScriptFailed = 1, kScriptUsage = 2 };

struct ScriptResult {
  int status = kScriptDone;
  std::string out;  // for standard output
  std::string err;  // for standard error, each line starting with "kestrava: "
};

class ScriptCommand {
 public:
  // Longest a command waits for the driver service's work (a macro block and its read-back take
  // about a second; a factory reset a little more).
  static constexpr std::chrono::milliseconds kDriverLimit{30000};

  // The subcommands, in the order --help lists them.
  static const std::vector<std::string>& Subcommands();

  // Parses args (the subcommand and what follows it). A request for help, or a command line that
  // is not understood, gives its result at once: nothing is carried out.
  static std::optional<ScriptResult> Check(const std::vector<std::string>& args,
                                           const ScriptSkin& skin);
  // Whether the command needs the keyboard (the macro files do not).
  static bool NeedsKeyboard(const std::vector<std::string>& args);

  // Where a command is carried out.
  struct Place {
    // The window's model: the window's own, or one this run made beside a driver service that
    // has connected.
    ProfileModel& model;
    // In the window, which shows the change: its page of the changed profile is brought up.
    bool inWindow = false;
    // Waits, for at most the limit, until the driver service's work and the model's deliveries
    // are done; false when they were not. Empty: the notifier's queue is waited for.
    std::function<bool(std::chrono::milliseconds limit)> settle = {};
  };

  static ScriptResult Run(const std::vector<std::string>& args, const ScriptSkin& skin,
                          const Place& place);

  // A Place's settle in the window: the window's model takes the values of properties its
  // handlers watch on the UI thread, in the order they were posted, so this waits for the
  // notifier and then for a call posted to window after them. Never blocks on the UI thread,
  // which may itself be waiting for the command; call it on another thread.
  static bool SettleWindow(QObject& window, std::chrono::milliseconds limit);

  // One request line and one answer line on the instance channel.
  static std::string EncodeRequest(const std::vector<std::string>& args);
  static std::optional<std::vector<std::string>> DecodeRequest(const std::string& line);
  static std::string EncodeAnswer(const ScriptResult& result);
  static std::optional<ScriptResult> DecodeAnswer(const std::string& line);
};

}  // namespace kestrava::ui

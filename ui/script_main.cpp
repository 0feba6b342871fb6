#include "ui/script_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/shape_notifier.h"
#include "driver/driver_service.h"
#include "kit/single_instance.h"
#include "lighting/lighting_files.h"
#include "platform/instance_channel.h"
#include "platform/parent_console.h"
#include "platform/program_folder.h"
#include "ui/kestrava_kit.h"
#include "ui/script_command.h"

namespace kestrava::ui {

namespace {

// Beyond the longest command's own wait: the window answers once the work is done.
constexpr std::chrono::milliseconds kWindowAnswerLimit =
    ScriptCommand::kDriverLimit + std::chrono::milliseconds(5000);
constexpr int kInitValue = 1;

int Emit(const ScriptResult& result) {
  if (!result.out.empty()) std::fputs(result.out.c_str(), stdout);
  if (!result.err.empty()) WarnPrint("%s", result.err.c_str());
  if (std::fflush(stdout) != 0 && result.status == kScriptDone) {
    WarnPrint("kestrava: standard output could not be written\n");
    return kScriptFailed;
  }
  return result.status;
}

// A file named on the command line is the one in the folder the command was given in, also when
// the window, which works in its program's folder, opens it.
void MakeFileOperandAbsolute(std::vector<std::string>& args) {
  if (args.size() < 3 || args[0] != "macros" || (args[1] != "export" && args[1] != "import"))
    return;
  const QString file = QString::fromStdString(args[2]);
  args[2] = QFileInfo(file).absoluteFilePath().toStdString();
}

}  // namespace

bool IsScriptCommandLine(int argc, char** argv) {
  // Any first operand: the window takes none, so an unknown one is a mistyped command, said as
  // such, rather than a window that opens instead.
  return argc > 1 && argv[1][0] != '-' && argv[1][0] != '\0';
}

int RunScriptCommand(int argc, char** argv) {
  platform::UseParentConsole();
  QCoreApplication app(argc, argv);
  const std::filesystem::path folder = platform::ProgramFolder();
  const ScriptSkin skin =
      ScriptSkin::Read(QString::fromStdString((folder / KestravaKit::kSkinFolder).string()),
                       QString::fromStdString(folder.string()));
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<ScriptResult> early = ScriptCommand::Check(args, skin)) return Emit(*early);
  for (const QString& problem : skin.Problems()) {
    WarnPrint("kestrava: %s\n", qUtf8Printable(problem));
  }
  MakeFileOperandAbsolute(args);

  // The window of this user, when one runs, carries it out and shows it: then only one program
  // talks to the keyboard.
  const std::string channel = kit::SingleInstance::ChannelName(skin.InstanceName()).toStdString();
  std::string answer;
  switch (platform::InstanceChannel::Ask(channel, ScriptCommand::EncodeRequest(args),
                                         kWindowAnswerLimit, &answer)) {
    case platform::ChannelAnswer::kAnswered: {
      if (answer == kit::SingleInstance::kNotReady) {
        return Emit({kScriptFailed,
                     {},
                     "kestrava: the kestrava window is starting or ending; try again\n"});
      }
      std::optional<ScriptResult> result = ScriptCommand::DecodeAnswer(answer);
      if (!result)
        return Emit(
            {kScriptFailed, {}, "kestrava: the kestrava window gave an answer not understood\n"});
      return Emit(*result);
    }
    case platform::ChannelAnswer::kSilent:
      return Emit({kScriptFailed, {}, "kestrava: a kestrava window runs but did not answer\n"});
    case platform::ChannelAnswer::kNobody:
      break;
  }

  // Alone: as the window builds its model and driver service, without the window.
  lighting::LoadLightingFiles(folder);
  ProfileModel model(false);
  ScriptResult result;
  {
    driver::DriverService driver(folder);
    ShapeNotifier::Instance().WaitIdle();
    if (ScriptCommand::NeedsKeyboard(args)) {
      model.sysInit.Set(kInitValue, 0, kNotifySelf, kIfChanged);
      if (!ShapeNotifier::Instance().WaitIdleFor(ScriptCommand::kDriverLimit)) {
        return Emit({kScriptFailed, {}, "kestrava: the keyboard did not answer in time\n"});
      }
    }
    result = ScriptCommand::Run(args, skin, {.model = model});
    ShapeNotifier::Instance().WaitIdle();
  }
  return Emit(result);
}

}  // namespace kestrava::ui

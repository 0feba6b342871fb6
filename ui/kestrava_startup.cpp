#include "ui/kestrava_startup.h"

#include <QApplication>
#include <QScreen>
#include <QVariant>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/diagnostics.h"
#include "core/settings_file.h"
#include "core/standard_options.h"
#include "kit/single_instance.h"
#include "kit/skin_damage.h"
#include "lighting/lighting_files.h"
#include "platform/program_folder.h"
#include "ui/c_main_dlg.h"
#include "ui/kestrava_kit.h"
#include "ui/script_command.h"
#include "ui/script_skin.h"

namespace kestrava::ui {

namespace {

constexpr const char* kApplicationName = "kestrava";
// The desktop entry's name, so that the desktop shows our icon and name for the window.
constexpr const char* kDesktopFileName = "org.kestrava.Kestrava";

void Centre(QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

}  // namespace

void BringInstanceWindowsForward(const QString& instanceName) {
  const QByteArray property = instanceName.toUtf8();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->property(property.constData()).isValid()) kit::SingleInstance::BringToFront(window);
  }
}

int RunKestrava(int& argc, char** argv) {
  // Everything the program reads lies beside it, whatever folder it was started from.
  const std::filesystem::path folder = platform::ProgramFolder();
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (error) {
    WarnPrint("kestrava: cannot work in the program's folder %s: %s\n", folder.string().c_str(),
              error.message().c_str());
  }

  QApplication app(argc, argv);
  // What is left once Qt has taken its own options.
  if (auto status = RejectRemainingOptions(argc, argv, kApplicationName)) return *status;
  QApplication::setApplicationName(QString::fromUtf8(kApplicationName));
  QGuiApplication::setDesktopFileName(QString::fromUtf8(kDesktopFileName));
  // The window hides to the notification area and message boxes come and go meanwhile; the
  // program ends when the main window closes, not with the last window shown.
  QApplication::setQuitOnLastWindowClosed(false);

  ReadLanguage(folder);
  KestravaKit kit(QString::fromStdString((folder / KestravaKit::kSkinFolder).string()),
                  LanguageSetting());
  lighting::LoadLightingFiles(folder);

  const QString instanceName = kit.InstanceName();
  kit::SingleInstance instance(instanceName);
  if (!instance.Claim()) return 0;
  QObject::connect(&instance, &kit::SingleInstance::activationRequested,
                   [instanceName] { BringInstanceWindowsForward(instanceName); });

  int exitCode = 0;
  {
    CMainDlg window(kit);
    if (!window.HasLayout()) {
      return kit::SkinDamage::Report(kit.Skin().Resources(), QString::fromUtf8(CMainDlg::kLayout),
                                     QString::fromUtf8(CMainDlg::kCaption));
    }
    QObject::connect(&window, &CMainDlg::closed, &app, &QApplication::quit);
    window.InitDialog();
    window.adjustSize();
    Centre(window);
    window.show();
    // The command line's requests are carried out on the channel's thread, on the window's own
    // model: the window shows each change as its controls' own, and its driver service alone
    // talks to the keyboard.
    const ScriptSkin scriptSkin =
        ScriptSkin::Read(QString::fromStdString((folder / KestravaKit::kSkinFolder).string()),
                         QString::fromStdString(folder.string()));
    instance.SetRequestHandler(
        [&window, &scriptSkin](const std::string& request) -> std::optional<std::string> {
          std::optional<std::vector<std::string>> args = ScriptCommand::DecodeRequest(request);
          if (!args) return std::nullopt;
          const KitTransferMessageBox::Quiet toldToTheCaller(window.TransferMessages());
          const ScriptCommand::Place place{.model = window.Model(),
                                           .inWindow = true,
                                           .settle = [&window](std::chrono::milliseconds limit) {
                                             return ScriptCommand::SettleWindow(window, limit);
                                           }};
          return ScriptCommand::EncodeAnswer(ScriptCommand::Run(*args, scriptSkin, place));
        });
    exitCode = QApplication::exec();
    // Before the window and its model go; waits for a command being carried out.
    instance.SetRequestHandler(nullptr);
  }
  return exitCode;
}

}  // namespace kestrava::ui

// update: the keyboard's firmware updater. Shows one small window that waits for the keyboard
// and, when the user asks, writes the firmware image this executable carries (resource BIN 115)
// into it through the keyboard's loader. The configuration program starts it from its own
// folder and waits for it; a user may start it directly. One instance at a time.
#include <QApplication>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/diagnostics.h"
#include "core/settings_file.h"
#include "core/standard_options.h"
#include "kit/single_instance.h"
#include "kit/skin_damage.h"
#include "platform/executable_resource.h"
#include "platform/file_replace.h"
#include "platform/program_folder.h"
#include "updater/auto_press.h"
#include "updater/c_main_dlg.h"
#include "updater/executable_firmware_resource.h"
#include "updater/updater_kit.h"

namespace {

using kestrava::updater::kFirmwareResourceId;
using kestrava::updater::kFirmwareResourceType;

constexpr std::string_view kWriteFirmwareOption = "--write-firmware";
constexpr int kWriteFirmwareArgc = 3;
constexpr int kFailureStatus = 1;

constexpr kestrava::ProgramDescription kUpdate{
    .name = "update",
    .synopsis = "\n--write-firmware FILE",
    .purpose =
        "Write the firmware this program carries into the keyboard, through the keyboard's\n"
        "loader, from a small window: connect the keyboard and press \"Upgrade\".",
    .options =
        "      --write-firmware FILE\n"
        "                      write the firmware image this program carries to FILE,\n"
        "                      byte for byte, and end (for checking a build)\n"
        "      --diagnostics   print the diagnostic lines (device enumeration, arrivals and\n"
        "                      removals) on standard output; so does KESTRAVA_DIAGNOSTICS=1",
    .epilog =
        "The program reads the language from config.xml beside it (<local language=\"cn\"/>\n"
        "for Chinese). It also sees the emulated keyboard when KESTRAVA_SIM names the socket\n"
        "of a running kbsim. For tests and screenshots only, KESTRAVA_UPDATE_AUTOPRESS=upgrade\n"
        "presses \"Upgrade\" once the keyboard is connected, and ...=upgrade,ok also presses\n"
        "\"Ok\" after the upgrade, which ends the program; ...,retry presses \"Upgrade\"\n"
        "again after an upgrade that failed, once the keyboard is back.",
};

// The image exactly as the upgrade would read it, for comparing a build's program with the image
// it was meant to carry.
int WriteFirmware(const char* file) {
  const kestrava::platform::ExecutableResource image =
      kestrava::platform::LoadExecutableResource(kFirmwareResourceType, kFirmwareResourceId);
  if (image.status != kestrava::platform::ResourceStatus::kLoaded) {
    kestrava::WarnPrint("update: this program carries no firmware image\n");
    return kFailureStatus;
  }
  // A new file renamed into place: a link at FILE is not followed, and a device, a FIFO or a
  // folder there is refused rather than written into.
  const kestrava::platform::FileReplaceResult written = kestrava::platform::ReplaceFileContent(
      file,
      std::string_view(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size()));
  if (!written) {
    kestrava::WarnPrint("update: %s\n", written.error.c_str());
    return kFailureStatus;
  }
  return 0;
}

void CentreOnScreen(QWidget& window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  window.move(area.center() - window.rect().center());
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = kestrava::HandleStandardOptions(argc, argv, kUpdate)) return *status;
  kestrava::EnableDiagnosticsIfAsked(argc, argv);
  if (argc >= 2 && argv[1] == kWriteFirmwareOption) {
    const std::string_view invoked = kestrava::InvokedName(argc, argv, kUpdate.name);
    if (argc < kWriteFirmwareArgc) return kestrava::ReportMissingValue(invoked, argv[1]);
    if (argc > kWriteFirmwareArgc) {
      return kestrava::ReportUsageError(
          invoked, std::string("extra operand '") + argv[kWriteFirmwareArgc] + "'");
    }
    return WriteFirmware(argv[2]);
  }

  // Everything the program reads lies beside it, wherever it was started from.
  const std::filesystem::path folder = kestrava::platform::ProgramFolder();
  std::error_code ignored;
  std::filesystem::current_path(folder, ignored);

  QApplication app(argc, argv);
  // What is left once Qt has taken its own options.
  if (auto status = kestrava::RejectRemainingOptions(argc, argv, kUpdate.name)) return *status;
  kestrava::updater::UpdaterKit kit;
  kit.ApplyUiDefinition(app);
  // The updater finds the keyboard by its own constants; of the settings it needs the language.
  const kestrava::Settings settings =
      kestrava::ReadSettingsFile(folder / kestrava::kSettingsFileName);
  kit.ApplyLanguage(settings.language);

  // A second start brings the first one's window forward and ends.
  kestrava::kit::SingleInstance instance(kit.String(kestrava::updater::kTitleString));
  if (!instance.Claim()) return 0;

  kestrava::updater::ExecutableFirmwareResource firmware;
  kestrava::updater::CMainDlg window(kit, firmware);
  if (!window.HasLayout()) {
    return kestrava::kit::SkinDamage::Report(
        kit.Skin().Resources(), QString::fromLatin1(kestrava::updater::kMainLayout),
        QString::fromLatin1(kestrava::updater::kWarningCaption));
  }
  QObject::connect(&instance, &kestrava::kit::SingleInstance::activationRequested, &window,
                   [&window] { kestrava::kit::SingleInstance::BringToFront(&window); });
  kestrava::updater::AutoPress::FromEnvironment(&window);
  window.Initialise();
  CentreOnScreen(window);
  window.show();
  return app.exec();
}

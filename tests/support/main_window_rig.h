// kestrava's main window as start-up builds it, against the in-process emulated keyboard: the
// skin built beside the program (KESTRAVA_TEST_SKIN_DIR), a settings file naming the keyboard,
// a device watch on the emulator, and a music capture that only records. Tests drive the
// window's controls and read what reached the keyboard from the emulator's log.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/shape_notifier.h"
#include "emulator/keyboard.h"
#include "emulator/sim_transport.h"
#include "kit/widget_lookup.h"
#include "tests/support/driver_rig.h"
#include "tests/support/qt_wait.h"
#include "tests/support/recording_injection.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "ui/c_main_dlg.h"
#include "ui/kestrava_kit.h"

namespace kestrava::testing {

// 1.2: new enough that connecting asks nothing.
inline constexpr uint16_t kCurrentFirmware = 0x0102;

struct MainWindowRigOptions {
  uint16_t firmware = kCurrentFirmware;
  bool plugged = true;
  std::wstring language = L"en";
  bool initialise = true;  // run the dialog's initialisation (it connects)
};

struct MainWindowRig {
  explicit MainWindowRig(MainWindowRigOptions options = {})
      : keyboard(std::make_shared<emulator::Keyboard>(KeyboardOptionsWith(options.firmware))) {
    if (!options.plugged) keyboard->Unplug();
    folder.Write("config.xml", kKeyboardSettings);
    kit = std::make_unique<ui::KestravaKit>(QString::fromUtf8(KESTRAVA_TEST_SKIN_DIR),
                                            options.language);
    ui::MainWindowParts parts;
    parts.folder = folder.Path();
    parts.driver.transport = emulator::InProcessSimTransport(keyboard);
    auto recording = std::make_unique<RecordingCapture>();
    capture = recording.get();
    parts.driver.capture = std::move(recording);
    parts.driver.injection = std::make_shared<RecordingInjection>();
    parts.deviceWatch = [kb = keyboard](platform::DeviceEventHandler handler) {
      return emulator::WatchInProcess(kb, std::move(handler));
    };
    window = std::make_unique<ui::CMainDlg>(*kit, std::move(parts));
    if (options.initialise) window->InitDialog();
  }
  ~MainWindowRig() {
    Settle();
    window.reset();
    kit.reset();
  }
  MainWindowRig(const MainWindowRig&) = delete;
  MainWindowRig& operator=(const MainWindowRig&) = delete;

  static emulator::KeyboardOptions KeyboardOptionsWith(uint16_t firmware) {
    emulator::KeyboardOptions options;
    options.firmwareVersion = firmware;
    return options;
  }

  // The notifier has delivered everything queued, and the UI thread has taken what it posted.
  static void Settle() {
    WaitForDeliveries();
    TakePostedEvents();
  }

  // Builds the profile pages the window builds when their tabs first open.
  void BuildAllPages() const {
    for (int p = 0; p < ProfileModel::kProfileCount; ++p) window->BuildProfilePage(p);
  }

  template <class T = QWidget>
  T* Find(const char* name) const {
    return kit::FindChildByName<T>(window.get(), QString::fromUtf8(name));
  }
  QString VersionText() const {
    auto* label = Find<QLabel>("version");
    return label ? label->text() : QString();
  }
  bool WaitForVersionText(const QString& text) const {
    return WaitUntil([&] { return VersionText() == text; });
  }

  // The report sets the keyboard received, as 8 bytes each, in order.
  std::vector<std::array<uint8_t, emulator::kReportLength>> Sets() const {
    std::vector<std::array<uint8_t, emulator::kReportLength>> sets;
    for (const emulator::ReportLogEntry& entry : keyboard->Log()) {
      if (entry.direction == emulator::ReportDirection::kSet) sets.push_back(entry.bytes);
    }
    return sets;
  }

  TempFolder folder;
  std::shared_ptr<emulator::Keyboard> keyboard;
  std::unique_ptr<ui::KestravaKit> kit;
  RecordingCapture* capture = nullptr;
  std::unique_ptr<ui::CMainDlg> window;
};

}  // namespace kestrava::testing

// The updater's window: the layout "LAYOUT:XML_MAINWND" with its state text, progress bar,
// "Upgrade" and "Cancel" buttons and connection indicator, showing what the upgrade reports
// (UpgradeProgressEvent through the notification centre) and following the keyboard's arrival
// and removal. The upgrade itself runs in FirmwareUpdater, on its worker thread.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/event_map.h"
#include "platform/device_watch.h"
#include "platform/hid_transport.h"
#include "updater/firmware_resource.h"
#include "updater/firmware_updater.h"
#include "updater/upgrade_event_sink.h"
#include "updater/warning_box.h"

class QAbstractButton;
class QLabel;
class QProgressBar;

namespace kestrava::updater {

class UpdaterKit;
struct UpgradeProgressEvent;

// Texts the window itself raises, as the procedure's (upgrade_texts.h): English, shown through
// the translator, with static storage so that an event may carry them.
namespace text {
inline constexpr const wchar_t* kDisconnected =
    L"The device is disconnected, please insert the usb device";
inline constexpr const wchar_t* kConnected =
    L"The device is connected, please click the \"Upgrade\" button to start the upgrade.";
inline constexpr const wchar_t* kUpgradeCompleted = L"Upgrade completed";
}  // namespace text

// The window's texts, translated in its context "dlg_main".
inline constexpr const char* kConnectionDisconnected = "Disconnected";
inline constexpr const char* kConnectionConnected = "Connected";
inline constexpr const char* kButtonUpgrade = "Upgrade";
inline constexpr const char* kButtonUpgrading = "Upgrading...";
inline constexpr const char* kButtonOk = "Ok";
inline constexpr const char* kVersionCaption = "Firmware %1";
// Message boxes, in the empty context.
inline constexpr const char* kWarningCaption = "Warning!";
inline constexpr const char* kInsertDevice = "Please insert USB device";
inline constexpr const char* kCannotQuit = "Upgrading, can't quit";
// The detail line under the state text after a failure, in the empty context.
inline constexpr const char* kRestartFailedDetail = "The restart into the loader failed: %1";
inline constexpr const char* kReportFailedDetail = "Image report %1 of %2 failed: %3";

class CMainDlg : public QWidget, public UpgradeEventSink, public WarningBox {
  Q_OBJECT

 public:
  using WatchFactory =
      std::function<std::unique_ptr<platform::DeviceWatch>(platform::DeviceEventHandler)>;

  // Where the keyboard is found; the defaults are the process's own (the system's devices and
  // the emulated keyboard KESTRAVA_SIM names).
  struct Devices {
    std::shared_ptr<platform::HidTransport> transport;
    WatchFactory watch;
  };

  // Loads the layout and makes the worker; nothing touches the keyboard before Initialise.
  // kit and firmware must outlive the window.
  CMainDlg(UpdaterKit& kit, FirmwareResource& firmware, Devices devices = {});
  // Waits for a job in progress (the close rule lets the window close only when none runs).
  ~CMainDlg() override;

  // Finds the controls, opens the keyboard (queuing the connected job, or showing it
  // disconnected) and starts following device changes.
  void Initialise();

  // Whether the skin's layout made the window; without it the window is an empty frame, which
  // start-up does not show.
  bool HasLayout() const { return form_ != nullptr; }

  // Whether the worker runs: an upgrade, or the short job that reports a connection.
  bool IsBusy();

  // UpgradeEventSink: any thread; delivered on the user-interface thread.
  void RaiseProgress(int state, intptr_t data) override;
  void RaiseFailure(const UpgradeFailure& failure) override;
  // WarningBox: asked from the worker, shown on the user-interface thread, owned by the window.
  void ShowWarning(const std::wstring& text) override;

 signals:
  // After the connection indicator changed, and after the upgrade's completion was shown.
  void connectionShown(bool connected);
  void upgradeCompleted();
  // After an upgrade that failed or was refused has offered "Upgrade" again.
  void upgradeFailed();

 protected:
  // The close rule: refused, with a warning, while the worker runs.
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildEventMap();
  void ApplyLayoutAttributes();
  void OnProgress(const UpgradeProgressEvent& event);
  void OnUpgradeClicked();
  void OnDeviceEvent(platform::DeviceEvent event, const std::wstring& path);

  // The text in the interface language: the window's context first, then the empty one.
  QString Translated(const QString& english) const;
  void SetStateText(const wchar_t* english);
  void SetConnection(bool connected);
  // The button's text, and whether it can be pressed (not while an upgrade runs).
  void SetUpgradeButton(const char* english, bool enabled);
  // The line under the state text that says why the last upgrade failed; empty hides it.
  void SetDetail(const QString& detail);

  UpdaterKit& kit_;
  WatchFactory watchFactory_;
  kit::EventMap events_;
  QWidget* form_ = nullptr;
  QString background_;
  int subscription_ = 0;

  // Looked up at initialisation; null when the skin lacks them.
  QProgressBar* progress_ = nullptr;
  QLabel* state_ = nullptr;
  QLabel* connection_ = nullptr;
  QAbstractButton* upgrade_ = nullptr;
  QLabel* caption_ = nullptr;
  QLabel* detail_ = nullptr;  // "txt_detail", found by name

  std::unique_ptr<FirmwareUpdater> updater_;
  std::unique_ptr<platform::DeviceWatch> watch_;
};

}  // namespace kestrava::updater

// kestrava's main window: built from the skin's "LAYOUT:XML_MAINWND" with the three profile pages,
// it owns the window's profile model and the driver service, and reaches the keyboard only by
// writing properties and handling their changes. It shows the connection and the firmware
// version, offers and runs the firmware update, resets the keyboard to its factory settings,
// switches the language, hides to the notification area and follows device arrivals and
// removals.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/profile_model.h"
#include "device/hot_plug_coalescer.h"
#include "driver/driver_service.h"
#include "kit/event_map.h"
#include "platform/device_watch.h"
#include "ui/key_assignment.h"
#include "ui/kit_transfer_message_box.h"
#include "ui/profile_pages.h"
#include "ui/updater_process.h"

class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;

namespace kestrava::kit {
class EventRouter;
}

namespace kestrava::ui {

class KestravaKit;
class SShellNotifyIcon;

// What the window is built with; anything left empty is the system's own.
struct MainWindowParts {
  // The program's folder: "config.xml", the updater, and the user's files when it is writable.
  std::filesystem::path folder;
  // The driver service's keyboard transport, music capture, key injection.
  driver::DriverServiceParts driver;
  // Reports HID interfaces arriving and leaving (device::WatchHidDevices).
  std::function<std::unique_ptr<platform::DeviceWatch>(platform::DeviceEventHandler)> deviceWatch;
};

class CMainDlg : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kLayout = "LAYOUT:XML_MAINWND";
  static constexpr const char* kMoreMenu = "smenuex:menu_more";
  static constexpr const char* kIcon = "ICON:ICON_LOGO";
  // The caption of the program's message boxes, in English; shown through the translator.
  static constexpr const char* kCaption = "Warning";
  // Commands of the more-menu and the notification-area menu.
  static constexpr int kCommandUpdate = 1;
  static constexpr int kCommandExit = 6;
  // 1.0: firmware below it should be updated.
  static constexpr int kFirstCurrentFirmware = 0x0100;
  // The tag of every handler the window binds: run on the UI thread.
  static constexpr int kHandlerTag = UiThreadTag();

  // Loads the layout, builds the model and the driver service and takes property deliveries
  // onto this window's thread.
  explicit CMainDlg(KestravaKit& kit, MainWindowParts parts = {});
  // The driver service goes first (it stops its threads), then the model.
  ~CMainDlg() override;

  // The dialog's initialisation: device notifications, the instance property, control events,
  // colour groups, the keyboard picture, the property handlers; then "sys.init" connects.
  void InitDialog();

  // A command of the more-menu or the notification-area menu.
  void OnCommand(int id);

  // Builds the lighting page of a profile that the layout defers, as opening its tab does; a page
  // built already is left as it is.
  void BuildProfilePage(int profile);

  // Whether the skin's layout made the window; without it the window is an empty frame, which
  // start-up does not show.
  bool HasLayout() const { return hasLayout_; }

  ProfileModel& Model() { return model_; }
  KitTransferMessageBox& TransferMessages() { return transferMessageBox_; }
  const ProfilePages& Pages() const { return pages_; }
  bool IsUpdaterRunning() const { return updater_.IsRunning(); }

 signals:
  // The window was closed: the program ends.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Property handlers, (tag, values, count, param) as every handler.
  void OnKeyboardVersion(int tag, const int* values, int count, int param);
  void OnHidInserted(int tag, const bool* values, int count, int param);
  void OnFuncSelection(int tag, const int* values, int count, int param);
  void OnProfileSel(int tag, const int* values, int count, int param);
  void OnActiveProfile(int tag, const int* values, int count, int param);

  void BuildEventMap();
  void SubscribeControlEvents();
  void Subscribe(const QWidget* root, const char* name, int eventId,
                 std::function<void(const kit::KitEvent&)> action);
  void WireProfilePage(int profile, const QWidget* root);
  void BindHandlers();
  void WatchDevices();
  void OnDeviceEvent(platform::DeviceEvent event, const std::wstring& path);

  void ShowVersionText();
  void OfferUpdate();
  void RunUpdate();
  void OnUpdaterEnded();
  void ShowMoreMenu();
  void AskFactoryReset();
  void HideToTray();
  // The user turns to the window: the driver service makes sure of the keyboard's profile.
  void ConfirmActiveProfile();
  void UpdateMaximiseButtons();
  void RetitleWindow();
  void OnLanguageApplied();
  QString Tr(const char* text) const;

  KestravaKit& kit_;
  const std::filesystem::path folder_;
  std::function<std::unique_ptr<platform::DeviceWatch>(platform::DeviceEventHandler)> watchFactory_;
  const QString instanceName_;

  ProfileModel model_{false};
  KitTransferMessageBox transferMessageBox_;  // outlives the driver service that uses it
  std::unique_ptr<driver::DriverService> driver_;
  ProfilePages pages_{model_};
  KeyAssignment keys_{model_};

  QWidget* form_ = nullptr;
  bool hasLayout_ = false;
  kit::EventMap events_;
  kit::EventRouter* router_ = nullptr;
  QPointer<QLabel> version_;
  QPointer<QTabWidget> funcTabs_;
  QPointer<QTabWidget> profileTabs_;
  QPointer<QComboBox> profileSelector_;
  QPointer<QWidget> title_;
  QPointer<QWidget> maximiseButton_;
  QPointer<QWidget> restoreButton_;
  QPointer<SShellNotifyIcon> tray_;
  QPointer<QMenu> moreMenu_;
  // The places of the profile pages not built yet; null for a page that is.
  std::array<QPointer<QWidget>, ProfileModel::kProfileCount> deferredPages_;
  bool initialised_ = false;

  std::unique_ptr<platform::DeviceWatch> watch_;
  UpdaterProcess updater_;
  // Device notifications wait here until they pause for a moment, then go on as what they
  // amount to: a plug storm connects the keyboard once, when it is over.
  device::HotPlugCoalescer hotPlug_;
  QTimer hotPlugQuiet_;

  // What "version" shows: the connection, or the firmware once it is known.
  bool connected_ = false;
  int firmware_ = -1;
  bool showingFirmware_ = false;
  bool askingForUpdate_ = false;
  // The update question is asked once per connection of the keyboard: a version read again
  // after the updater ended without upgrading asks nothing.
  bool askedForUpdate_ = false;
  QElapsedTimer lastProfileCheck_;
};

}  // namespace kestrava::ui

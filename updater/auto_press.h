// A hook for tests and screenshots that drive the real program without a pointer: it presses
// the window's "btn_upgrade" as a user would, once it applies. Off unless the environment
// variable KESTRAVA_UPDATE_AUTOPRESS lists what to press, comma-separated:
//   upgrade  "Upgrade" once, the first time the keyboard shows as connected
//   ok       "Ok" once the upgrade has completed and the worker is idle, which ends the program
//   retry    "Upgrade" again after an upgrade failed, once the keyboard shows as connected and
//            the worker is idle (each time one fails)
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace kestrava::updater {

class CMainDlg;

class AutoPress : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kVariable = "KESTRAVA_UPDATE_AUTOPRESS";

  // Null when the variable is unset or empty; otherwise a hook owned by the window. Words it
  // does not know are reported on standard error.
  static AutoPress* FromEnvironment(CMainDlg* window);

  AutoPress(CMainDlg* window, bool upgrade, bool ok, bool retry = false);

 private:
  void PressUpgradeButton();

  CMainDlg* window_;
  bool upgrade_;
  bool ok_;
  bool retry_;
  bool connected_ = false;
  bool retryPending_ = false;
  QTimer idleCheck_;
};

}  // namespace kestrava::updater

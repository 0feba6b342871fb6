#include "updater/auto_press.h"

#include <QAbstractButton>
#include <cstdio>

#include "core/diagnostics.h"
#include "kit/widget_lookup.h"
#include "updater/c_main_dlg.h"
#include "updater/updater_kit.h"

namespace kestrava::updater {

namespace {

// How often a completed upgrade is checked for its worker to be done: only while "ok" waits.
constexpr int kIdleCheckMs = 50;

}  // namespace

AutoPress* AutoPress::FromEnvironment(CMainDlg* window) {
  const QString value = qEnvironmentVariable(kVariable);
  if (value.isEmpty()) return nullptr;
  bool upgrade = false;
  bool ok = false;
  bool retry = false;
  for (const QString& word : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString press = word.trimmed().toLower();
    if (press == QLatin1String("upgrade")) {
      upgrade = true;
    } else if (press == QLatin1String("ok")) {
      ok = true;
    } else if (press == QLatin1String("retry")) {
      retry = true;
    } else {
      WarnPrint("update: %s: \"%s\" is not upgrade, ok or retry; ignored\n", kVariable,
                qUtf8Printable(word));
    }
  }
  if (!upgrade && !ok && !retry) return nullptr;
  return new AutoPress(window, upgrade, ok, retry);
}

AutoPress::AutoPress(CMainDlg* window, bool upgrade, bool ok, bool retry)
    : QObject(window), window_(window), upgrade_(upgrade), ok_(ok), retry_(retry) {
  connect(window_, &CMainDlg::connectionShown, this, [this](bool connected) {
    connected_ = connected;
    if (connected && retryPending_) idleCheck_.start();
    if (!connected || !upgrade_) return;
    upgrade_ = false;
    // After the window has finished showing the connection, as a user's click would come.
    QTimer::singleShot(0, this, &AutoPress::PressUpgradeButton);
  });
  idleCheck_.setInterval(kIdleCheckMs);
  connect(&idleCheck_, &QTimer::timeout, this, [this] {
    // The keyboard restarts after the upgrade and its return runs a short job; a press during
    // it would only be answered "Upgrading, can't quit".
    if (window_->IsBusy()) return;
    idleCheck_.stop();
    if (retryPending_) {
      if (!connected_) return;  // pressed once the keyboard is back
      retryPending_ = false;
      WarnPrint("update: %s: pressing \"Upgrade\" again\n", kVariable);
    }
    PressUpgradeButton();
  });
  connect(window_, &CMainDlg::upgradeFailed, this, [this] {
    if (!retry_) return;
    retryPending_ = true;
    if (connected_) idleCheck_.start();
  });
  connect(window_, &CMainDlg::upgradeCompleted, this, [this] {
    if (!ok_) return;
    ok_ = false;
    idleCheck_.start();
  });
}

void AutoPress::PressUpgradeButton() {
  if (auto* button = kit::FindChildById<QAbstractButton>(window_, kIdBtnUpgrade)) button->click();
}

}  // namespace kestrava::updater

#include "ui/s_shell_notify_icon.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <cstdio>

#include "core/diagnostics.h"
#include "ui/attribute_number.h"

namespace kestrava::ui {

namespace {

SShellNotifyIcon::MenuLoader& Loader() {
  static SShellNotifyIcon::MenuLoader loader;
  return loader;
}

}  // namespace

void SShellNotifyIcon::SetMenuLoader(MenuLoader loader) { Loader() = std::move(loader); }

bool SShellNotifyIcon::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

SShellNotifyIcon::SShellNotifyIcon(QWidget* parent) : QWidget(parent) {
  // A widget only so that layouts can hold it; it takes no room and is never drawn.
  setFixedSize(0, 0);
  hide();
  connect(&tray_, &QSystemTrayIcon::activated, this, &SShellNotifyIcon::Activate);
}

SShellNotifyIcon::~SShellNotifyIcon() { tray_.hide(); }

void SShellNotifyIcon::SetIcon(const QString& name) {
  icon_.Load(name, kTag, "ico");
  ApplyIcon();
}

void SShellNotifyIcon::SetIconStates(int states) {
  icon_.SetStates(states);
  ApplyIcon();
}

void SShellNotifyIcon::SetDefaultIconIndex(const QString& text) {
  iconIndex_ = AttributeNumberOr(text, 0, kTag, "deficoidx");
  ApplyIcon();
}

void SShellNotifyIcon::ApplyIcon() {
  if (icon_.IsNull()) return;
  // The system scales it to the tray's size.
  tray_.setIcon(QIcon(icon_.State(iconIndex_)));
  if (TrayAvailable() && !tray_.isVisible()) tray_.show();
}

void SShellNotifyIcon::SetMenuName(const QString& name) {
  menuName_ = name;
  if (name.isEmpty()) return SetMenu(nullptr);
  QMenu* loaded = Loader() ? Loader()(name, window()) : nullptr;
  if (!loaded) {
    WarnPrint("%s: menu \"%s\" could not be made (attribute \"menu\")\n", kTag,
              qUtf8Printable(name));
  }
  SetMenu(loaded);
}

void SShellNotifyIcon::SetMenu(QMenu* menu) {
  if (menu_) disconnect(menu_, nullptr, this, nullptr);
  menu_ = menu;
  tray_.setContextMenu(menu);
  if (!menu) return;
  connect(menu, &QMenu::triggered, this, [this](QAction* action) {
    bool isNumber = false;
    const int id = action->data().toInt(&isNumber);
    if (isNumber) emit command(id);
  });
}

void SShellNotifyIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
  if (reason != QSystemTrayIcon::Trigger) return;  // the context menu opens by itself
  QWidget* host = window();
  if (!host || host == this) return;
  // A minimised window counts as hidden: the click brings it back rather than hiding it.
  if (host->isVisible() && !host->isMinimized()) {
    host->hide();
    return;
  }
  if (host->isMinimized()) {
    host->showNormal();
  } else {
    host->show();
  }
  host->raise();
  host->activateWindow();
}

}  // namespace kestrava::ui

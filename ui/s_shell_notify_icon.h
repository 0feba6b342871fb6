// The main window's icon in the desktop's notification area ("shellnotifyicon"). A left click
// hides the window it sits in, or shows, restores and activates it; a right click opens the
// "menu", whose chosen entry reaches the window as a command id. Where the desktop has no
// notification area, TrayAvailable() says so and the window must close instead of hiding.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>

#include "ui/skin_strip.h"

namespace kestrava::ui {

class SShellNotifyIcon : public QWidget {
  Q_OBJECT
  // The icon, or an icon list (a strip of icons, see skin_strip.h) with "deficoidx" picking one.
  Q_PROPERTY(QString ico READ Icon WRITE SetIcon)
  Q_PROPERTY(int icoStates READ IconStates WRITE SetIconStates)
  Q_PROPERTY(QString deficoidx READ DefaultIconIndex WRITE SetDefaultIconIndex)
  Q_PROPERTY(QString tip READ Tip WRITE SetTip)
  // A menu resource of the skin, e.g. "SMENU:menu_tray", made into a menu by the menu loader.
  Q_PROPERTY(QString menu READ MenuName WRITE SetMenuName)

 public:
  static constexpr char kTag[] = "shellnotifyicon";

  // Builds the menu a "menu" attribute names, owned by `owner`; entries carry their command id
  // as QAction::data(). Installed by the program once its skin is loaded.
  using MenuLoader = std::function<QMenu*(const QString& name, QWidget* owner)>;
  static void SetMenuLoader(MenuLoader loader);

  // Whether the desktop shows notification-area icons at all.
  static bool TrayAvailable();

  explicit SShellNotifyIcon(QWidget* parent = nullptr);
  ~SShellNotifyIcon() override;

  // True while the icon is in the notification area.
  bool IsIconShown() const { return tray_.isVisible(); }
  // What the notification area shows.
  QIcon TrayIcon() const { return tray_.icon(); }
  // A menu in place of the "menu" attribute's; not owned.
  void SetMenu(QMenu* menu);
  QMenu* Menu() const { return menu_; }
  // What a click on the icon does; the icon's own clicks arrive here.
  void Activate(QSystemTrayIcon::ActivationReason reason);

  QString Icon() const { return icon_.Name(); }
  void SetIcon(const QString& name);
  int IconStates() const { return icon_.StatesAttribute(); }
  void SetIconStates(int states);
  QString DefaultIconIndex() const { return QString::number(iconIndex_); }
  void SetDefaultIconIndex(const QString& text);
  QString Tip() const { return tray_.toolTip(); }
  void SetTip(const QString& tip) { tray_.setToolTip(tip); }
  QString MenuName() const { return menuName_; }
  void SetMenuName(const QString& name);

 signals:
  void command(int id);

 private:
  void ApplyIcon();

  SkinStrip icon_;
  int iconIndex_ = 0;
  QString menuName_;
  QPointer<QMenu> menu_;
  QSystemTrayIcon tray_;
};

}  // namespace kestrava::ui

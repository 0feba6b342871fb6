// Menus from the skin ("SMENU:menu_tray", "SMENUEX:menu_more"): each item carries a command id,
// and a chosen item calls the owner's command handler with it (a window passes its EventRouter's
// RaiseMenuCommand, so the command reaches its event map as kEventMenuCommand).
//
// Format (UTF-8 XML):
//     <menu context="menu_more">                 translation context of the texts; default empty
//       <item id="1" text="Firmware update" icon="main:update_png"/>
//       <separator/>
//       <menu text="More">  ...items...  </menu>  a submenu
//       <item id="6" text="Exit"/>
//     </menu>
// "icon" names a skin image (optional). Each item's action carries its command id as its data.
// An item without a whole-number id is shown disabled and reported on standard error. Texts follow
// the language: the menu retranslates on language change.
#pragma once

#include <QString>
#include <functional>

class QMenu;
class QWidget;

namespace kestrava::kit {

class Skin;

class MenuLoader {
 public:
  using CommandHandler = std::function<void(int commandId)>;

  // Menus within menus, the outermost counted: deeper ones are left out and named on standard
  // error.
  static constexpr int kMaxDepth = 8;

  // The menu resource as a new menu owned by owner (deleted with it; may be null); null, with a
  // line on standard error, when the skin lacks it or it does not read.
  static QMenu* Load(const Skin& skin, const QString& resourceName, QWidget* owner,
                     CommandHandler onCommand);
};

}  // namespace kestrava::kit

/*
 * Assembles the program's window kit in the constructor, then serves the instance name, menus and
 * language changes from it. The skin comes first because the translator manager, the layout loader
 * and the menus all work from it. The layout loader also receives the id table and the control
 * registry, both filled before it is built. The notification-area icon reaches LoadMenu through a
 * static hook that is set for as long as the kit lives.
 */
#include "ui/kestrava_kit.h"

#include <QApplication>
#include <QMenu>

#include "core/settings_file.h"
#include "kit/accessible_roles.h"
#include "kit/menu_loader.h"
#include "kit/resource_provider.h"
#include "kit/trace.h"
#include "ui/coord_button_image.h"
#include "ui/kestrava_named_ids.h"
#include "ui/s_anim_img.h"
#include "ui/s_check_box_ex.h"
#include "ui/s_edit_ex.h"
#include "ui/s_radio_box_ex.h"
#include "ui/s_shell_notify_icon.h"
#include "ui/s_tab_ctrl2.h"
#include "ui/s_tab_page2.h"

namespace kestrava::ui {

KestravaKit::KestravaKit(const QString& skinFolder, const std::wstring& languageSetting)
    : skin_(std::make_unique<kit::Skin>(kit::ResourceProvider::FromFolder(skinFolder))) {
  // Before any window exists: Qt keeps the accessible interface it builds first for a control.
  kit::AccessibleRoles::Install();
  skin_->Install();
  // The cast gives null when there is no application object or it is not a QApplication; the UI
  // definition is then not applied.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    skin_->ApplyUiDefinition(*app);
  }
  ids_.Add(KestravaNamedIds());

  translator_ = std::make_unique<kit::TranslatorManager>(*skin_);
  translator_->Apply(QLatin1String(kTranslatorType) +
                     QString::fromUtf8(StartupTranslatorName(languageSetting)));

  RegisterControls();
  layouts_ = std::make_unique<kit::LayoutLoader>(*skin_, controls_, ids_);
  // The notification-area icon builds its menu while its layout loads.
  SShellNotifyIcon::SetMenuLoader(
      [this](const QString& name, QWidget* owner) { return LoadMenu(name, owner, nullptr); });
}

// The hook's lambda captures this, so it is cleared before the members go; otherwise a later menu
// request would call into a destroyed kit.
KestravaKit::~KestravaKit() { SShellNotifyIcon::SetMenuLoader(nullptr); }

void KestravaKit::RegisterControls() {
  controls_.Register<SShellNotifyIcon>(QString::fromUtf8(SShellNotifyIcon::kTag));
  controls_.Register<CoordButtonImage>(QString::fromUtf8(CoordButtonImage::kTag));
  controls_.Register<STabPage2>(QString::fromUtf8(STabPage2::kTag));
  controls_.Register<STabCtrl2>(QString::fromUtf8(STabCtrl2::kTag));
  controls_.Register<SAnimImg>(QString::fromUtf8(SAnimImg::kTag));
  controls_.Register<SEditEx>(QString::fromUtf8(SEditEx::kTag));
  controls_.Register<SRadioBoxEx>(QString::fromUtf8(SRadioBoxEx::kTag));
  controls_.Register<SCheckBoxEx>(QString::fromUtf8(SCheckBoxEx::kTag));
}

QString KestravaKit::InstanceName() const {
  const QString name = skin_->Strings().At(kInstanceNameIndex);
  // A missing entry and an empty one are treated alike, so callers always get a usable, non-empty
  // name for claiming the single instance.
  if (!name.isEmpty()) return name;
  kit::Trace(
      QStringLiteral("skin resource \"%1\" has no entry %2 to name the instance; \"%3\" is used")
          .arg(QString::fromUtf8(kit::Skin::kStrings))
          .arg(kInstanceNameIndex)
          .arg(QString::fromUtf8(kFallbackInstanceName)));
  return QString::fromUtf8(kFallbackInstanceName);
}

bool KestravaKit::ApplyLanguage(Language language) {
  // These constants already carry the "translator:" prefix, which the constructor has to put
  // before the start-up name itself.
  return translator_->Apply(
      QString::fromUtf8(language == Language::kChinese ? kChineseTranslator : kEnglishTranslator));
}

QMenu* KestravaKit::LoadMenu(const QString& name, QWidget* owner,
                             std::function<void(int)> onCommand) {
  return kit::MenuLoader::Load(*skin_, name, owner, std::move(onCommand));
}

}  // namespace kestrava::ui

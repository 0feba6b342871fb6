#include "updater/updater_kit.h"

#include <QApplication>

#include "core/settings_file.h"
#include "kit/accessible_roles.h"
#include "updater/caption_bar.h"
#include "updater/image_button.h"

namespace kestrava::updater {

namespace {

// The first entries belong to the kit's message box.
const kit::NamedIds& NamedIdTable() {
  static const kit::NamedIds ids{
      {"_name_start", 65535},
      {"msgtitle", 65536},
      {"msgicon", 65537},
      {"msgtext", 65538},
      {"btnSwitch", 65539},
      {"button1st", 65540},
      {"button2nd", 65541},
      {"button3rd", 65542},
      {"caption_title", kIdCaptionTitle},
      {"btn_close", kIdBtnClose},
      {"txt_state", kIdTxtState},
      {"progress_upgrade", kIdProgressUpgrade},
      {"btn_upgrade", kIdBtnUpgrade},
      {"connection_state", kIdConnectionState},
  };
  return ids;
}

kit::ControlRegistry Controls() {
  kit::ControlRegistry controls;
  controls.Register<ImageButton>(QString::fromLatin1(ImageButton::kTag));
  controls.Register<CaptionBar>(QString::fromLatin1(CaptionBar::kTag));
  return controls;
}

}  // namespace

UpdaterKit::UpdaterKit(const QString& skinPrefix)
    : skin_(kit::ResourceProvider::FromQtResources(skinPrefix)),
      ids_(NamedIdTable()),
      controls_(Controls()),
      loader_(skin_, controls_, ids_),
      translator_(skin_) {
  // Before any window exists: Qt keeps the accessible interface it builds first for a control.
  kit::AccessibleRoles::Install();
  skin_.Install();
}

void UpdaterKit::ApplyUiDefinition(QApplication& app) const { skin_.ApplyUiDefinition(app); }

bool UpdaterKit::ApplyLanguage(const std::wstring& language) {
  const QString resource =
      QStringLiteral("translator:") + QString::fromLatin1(StartupTranslatorName(language));
  // English needs no translator; only a skin that carries one gets it installed.
  if (!skin_.Resources().Has(resource)) return false;
  return translator_.Apply(resource);
}

QString UpdaterKit::String(const char* name) const {
  return skin_.String(QString::fromLatin1(name));
}

QIcon UpdaterKit::Icon() const {
  const QString path = skin_.Resources().FilePath(QString::fromLatin1(kIconResource));
  return path.isEmpty() ? QIcon() : QIcon(path);
}

}  // namespace kestrava::updater

// The window kit as the updater sets it up at start: its skin from the Qt resources compiled into
// the program, the 14 named ids, its two controls, the layout loader, the translator and the
// notification centre. One per program; tests build one around the same skin.
#pragma once

#include <QIcon>
#include <QString>
#include <string>

#include "kit/control_registry.h"
#include "kit/layout_loader.h"
#include "kit/named_ids.h"
#include "kit/notification_centre.h"
#include "kit/skin.h"
#include "kit/translator_manager.h"

class QApplication;

namespace kestrava::updater {

// Where the skin lies among the program's Qt resources.
inline constexpr const char* kSkinResourcePrefix = ":/uires";

inline constexpr const char* kMainLayout = "LAYOUT:XML_MAINWND";
inline constexpr const char* kIconResource = "ICON:ICON_LOGO";
// The named string that names the program: its window title and its single instance.
inline constexpr const char* kTitleString = "title";
// The named string holding the version of the firmware the program carries.
inline constexpr const char* kVersionString = "ver";

// The named ids of the window's controls and of the kit's message box.
inline constexpr int kIdCaptionTitle = 65543;
inline constexpr int kIdBtnClose = 65544;
inline constexpr int kIdTxtState = 65545;
inline constexpr int kIdProgressUpgrade = 65546;
inline constexpr int kIdBtnUpgrade = 65547;
inline constexpr int kIdConnectionState = 65548;

class UpdaterKit {
 public:
  // Installs the skin as the current one (message boxes are built from it).
  explicit UpdaterKit(const QString& skinPrefix = QString::fromLatin1(kSkinResourcePrefix));
  UpdaterKit(const UpdaterKit&) = delete;
  UpdaterKit& operator=(const UpdaterKit&) = delete;

  // The skin's font and style sheet for the whole program.
  void ApplyUiDefinition(QApplication& app) const;

  // The translator for the language setting of config.xml: Chinese for exactly "cn"; the skin
  // carries no English one, so English texts are shown as they are written. False when no
  // translator was installed.
  bool ApplyLanguage(const std::wstring& language);

  // The named string, e.g. kTitleString.
  QString String(const char* name) const;
  QIcon Icon() const;

  kit::Skin& Skin() { return skin_; }
  const kit::NamedIds& Ids() const { return ids_; }
  kit::LayoutLoader& Loader() { return loader_; }
  kit::TranslatorManager& Translator() { return translator_; }
  kit::NotificationCentre& Centre() { return centre_; }

 private:
  kit::Skin skin_;
  kit::NamedIds ids_;
  kit::ControlRegistry controls_;
  kit::LayoutLoader loader_;
  kit::TranslatorManager translator_;
  kit::NotificationCentre centre_;
};

}  // namespace kestrava::updater

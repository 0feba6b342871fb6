// kestrava's window kit for one run: the skin read from a folder ("uires" beside the program)
// with its UI definition, the 92 named ids, the program's own eight controls by tag, the layout
// loader, the translator in the interface language, and the skin's menus. Start-up builds one;
// the main window and the tests load their forms through it.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "kit/control_registry.h"
#include "kit/layout_loader.h"
#include "kit/named_ids.h"
#include "kit/skin.h"
#include "kit/translator_manager.h"

class QMenu;
class QWidget;

namespace kestrava::ui {

class KestravaKit {
 public:
  // The skin folder's name, relative to the program's folder (the working directory).
  static constexpr const char* kSkinFolder = "uires";
  static constexpr const char* kTranslatorType = "translator:";
  static constexpr const char* kChineseTranslator = "translator:lang_cn";
  static constexpr const char* kEnglishTranslator = "translator:lang_en";
  // The named string that names the single instance and the main window's property.
  static constexpr int kInstanceNameIndex = 1;
  // Stands in when the skin's string table lacks that entry.
  static constexpr const char* kFallbackInstanceName = "kestrava";

  enum class Language { kChinese, kEnglish };

  // In the order start-up takes them: the skin and the named ids, the translator chosen by the
  // settings file's language setting ("cn" exactly: Chinese; anything else: English), then the
  // controls. What the skin lacks is named on standard error; the kit works with the rest.
  KestravaKit(const QString& skinFolder, const std::wstring& languageSetting);
  ~KestravaKit();
  KestravaKit(const KestravaKit&) = delete;
  KestravaKit& operator=(const KestravaKit&) = delete;

  kit::Skin& Skin() { return *skin_; }
  const kit::NamedIds& Ids() const { return ids_; }
  const kit::ControlRegistry& Controls() const { return controls_; }
  kit::LayoutLoader& Layouts() { return *layouts_; }
  kit::TranslatorManager& Translator() { return *translator_; }

  // The skin's named string 1 (in order of name); the fallback, named on standard error, when the
  // skin has none.
  QString InstanceName() const;

  // Installs the translation and retranslates every window; false, with nothing changed, when
  // the skin's translation cannot be read.
  bool ApplyLanguage(Language language);

  // A menu of the skin, owned by owner; a chosen entry calls onCommand with its id. Null, with a
  // line on standard error, when the skin lacks it.
  QMenu* LoadMenu(const QString& name, QWidget* owner, std::function<void(int)> onCommand);

 private:
  void RegisterControls();

  std::unique_ptr<kit::Skin> skin_;
  kit::NamedIds ids_;
  std::unique_ptr<kit::TranslatorManager> translator_;
  kit::ControlRegistry controls_;
  std::unique_ptr<kit::LayoutLoader> layouts_;
};

}  // namespace kestrava::ui

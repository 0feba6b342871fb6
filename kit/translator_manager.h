// The interface language: installs a translator resource of the skin ("translator:lang_cn",
// "translator:lang_en"; compiled .qm files, built from .ts sources with
// kestrava_compile_translations) in place of the previous one. Every loaded form then
// retranslates itself through Qt's language-change event, and afterwards languageApplied() tells
// windows to set again the texts they compute (a version text, a state text).
#pragma once

#include <QObject>
#include <QString>

namespace kestrava::kit {

class ContextFallbackTranslator;
class Skin;

class TranslatorManager : public QObject {
  Q_OBJECT

 public:
  explicit TranslatorManager(const Skin& skin, QObject* parent = nullptr);
  // Removes its translator from the application.
  ~TranslatorManager() override;

  // Loads and installs the translator resource. False, with nothing changed and a line on
  // standard error, when it cannot be read or is not a compiled translation.
  bool Apply(const QString& resourceName);

  // The language the installed translation names (e.g. "zh_CN"); empty when none is installed.
  QString Language() const;

 signals:
  // Emitted after Apply, once the loaded forms have retranslated.
  void languageApplied();

 private:
  const Skin& skin_;
  ContextFallbackTranslator* installed_ = nullptr;
};

// A text of window code in the current language: looked up in context (a window's translation
// context, see TranslationContextOf), then in the empty context.
QString Tr(const QString& context, const char* text);

}  // namespace kestrava::kit

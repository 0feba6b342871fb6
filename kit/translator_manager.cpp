#include "kit/translator_manager.h"

#include <QCoreApplication>

#include "kit/context_fallback_translator.h"
#include "kit/skin.h"
#include "kit/trace.h"

namespace kestrava::kit {

TranslatorManager::TranslatorManager(const Skin& skin, QObject* parent)
    : QObject(parent), skin_(skin) {}

TranslatorManager::~TranslatorManager() {
  if (installed_) {
    QCoreApplication::removeTranslator(installed_);
    delete installed_;
  }
}

bool TranslatorManager::Apply(const QString& resourceName) {
  std::optional<QByteArray> data = skin_.Resources().Read(resourceName);
  if (!data) return false;
  auto translator = std::make_unique<ContextFallbackTranslator>();
  if (!translator->LoadData(std::move(*data))) {
    Trace(QStringLiteral("translator \"%1\" is not a compiled translation; the language stays")
              .arg(resourceName));
    return false;
  }
  ContextFallbackTranslator* previous = installed_;
  installed_ = translator.release();
  if (previous) {
    QCoreApplication::removeTranslator(previous);
    delete previous;
  }
  QCoreApplication::installTranslator(installed_);
  // The application posts the language change to every window; this call is queued behind those
  // events, so windows that set texts of their own do it after the forms have retranslated.
  QMetaObject::invokeMethod(this, &TranslatorManager::languageApplied, Qt::QueuedConnection);
  return true;
}

QString TranslatorManager::Language() const {
  return installed_ ? installed_->Language() : QString();
}

QString Tr(const QString& context, const char* text) {
  return QCoreApplication::translate(context.toUtf8().constData(), text);
}

}  // namespace kestrava::kit

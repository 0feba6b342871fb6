/*
 * Looks texts up in a compiled translation held in memory, first in the given context and then in
 * the empty one.
 */
#include "kit/context_fallback_translator.h"

namespace kestrava::kit {

bool ContextFallbackTranslator::LoadData(QByteArray data) {
  // Stored first because load() keeps a pointer to the bytes and does not copy them.
  data_ = std::move(data);
  return compiled_.load(reinterpret_cast<const uchar*>(data_.constData()),
                        static_cast<int>(data_.size()));
}

QString ContextFallbackTranslator::translate(const char* context, const char* sourceText,
                                             const char* disambiguation, int n) const {
  QString text = compiled_.translate(context, sourceText, disambiguation, n);
  if (text.isEmpty() && context && *context) {
    text = compiled_.translate("", sourceText, disambiguation, n);
  }
  return text;
}

}  // namespace kestrava::kit

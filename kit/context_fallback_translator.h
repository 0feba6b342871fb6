// A compiled translation (.qm) whose lookups fall back from a window's context to the empty
// context: the updater's window texts live in "dlg_main", its state texts, shown in the same
// window, in the empty context.
#pragma once

#include <QByteArray>
#include <QTranslator>

namespace kestrava::kit {

class ContextFallbackTranslator : public QTranslator {
 public:
  // False when data is not a compiled translation.
  bool LoadData(QByteArray data);

  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override;
  bool isEmpty() const override { return compiled_.isEmpty(); }
  // The language the translation names, e.g. "zh_CN".
  QString Language() const { return compiled_.language(); }

 private:
  QByteArray data_;  // the compiled translation reads from it for as long as it lives
  QTranslator compiled_;
};

}  // namespace kestrava::kit

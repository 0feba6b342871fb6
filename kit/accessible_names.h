// Accessible names for the controls of a loaded form, so that screen readers, and the scripts and
// tests that drive the windows, find every interactive control by a name in the current language.
// A control whose layout gives no accessible name gets its visible text (a button's caption, an
// edit's placeholder), else the text of the label that names it (its buddy), else its tool tip.
// The names are set again whenever the language changes.
#pragma once

#include <QObject>

class QWidget;

namespace kestrava::kit {

class AccessibleNames : public QObject {
  Q_OBJECT

 public:
  // Names the controls below root now and after every language change; once per root.
  static void Apply(QWidget* root);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit AccessibleNames(QWidget* root);
  void NameControls();

  QWidget* root_;
  bool queued_ = false;
};

}  // namespace kestrava::kit

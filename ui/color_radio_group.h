// The seven colour buttons of a profile page, one per colour index: checking index i checks
// button i and unchecks the others; an index outside 0 to 6 leaves all seven unchecked.
#pragma once

#include <QPointer>
#include <array>

class QAbstractButton;
class QObject;

namespace kestrava::ui {

class ColorRadioGroup {
 public:
  static constexpr int kColorCount = 7;

  // Looks the buttons up below root by id, firstId to firstId + 6, and unchecks them all. A
  // missing button is named on standard error and left out.
  void Build(const QObject* root, int firstId);
  void Check(int index);
  // The checked index, or -1 when none is.
  int Checked() const;

 private:
  std::array<QPointer<QAbstractButton>, kColorCount> buttons_;
};

}  // namespace kestrava::ui

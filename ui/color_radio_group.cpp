#include "ui/color_radio_group.h"

#include <QAbstractButton>

#include "kit/widget_lookup.h"

namespace kestrava::ui {

namespace {

// Radio buttons of one parent keep one of them checked; to clear all, the rule is lifted while
// the button is unchecked.
void SetChecked(QAbstractButton* button, bool checked) {
  if (!button || button->isChecked() == checked) return;
  if (checked) return button->setChecked(true);
  const bool exclusive = button->autoExclusive();
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(exclusive);
}

}  // namespace

void ColorRadioGroup::Build(const QObject* root, int firstId) {
  for (int i = 0; i < kColorCount; ++i) {
    buttons_[static_cast<size_t>(i)] = kit::FindChildById<QAbstractButton>(root, firstId + i);
  }
  Check(-1);
}

void ColorRadioGroup::Check(int index) {
  for (int i = 0; i < kColorCount; ++i) SetChecked(buttons_[static_cast<size_t>(i)], i == index);
}

int ColorRadioGroup::Checked() const {
  for (int i = 0; i < kColorCount; ++i) {
    const QAbstractButton* button = buttons_[static_cast<size_t>(i)];
    if (button && button->isChecked()) return i;
  }
  return -1;
}

}  // namespace kestrava::ui

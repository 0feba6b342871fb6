/*
 * A Qt radio button whose drawing and size go through a CheckSkinExtension, while Qt keeps
 * handling clicks and the checked state. Each property setter changes the extension and then calls
 * Changed, so the next layout and paint use the new value.
 */
#include "ui/s_radio_box_ex.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace kestrava::ui {

SRadioBoxEx::SRadioBoxEx(QWidget* parent) : QRadioButton(parent) {}

void SRadioBoxEx::Changed() {
  // Both calls only schedule work, so setting several properties in a row does not paint once for
  // each.
  updateGeometry();
  update();
}

void SRadioBoxEx::SetSkin(const QString& name) {
  extension_.CheckSkin().Load(name, kTag, "skin");
  Changed();
}

void SRadioBoxEx::SetSkinStates(int states) {
  extension_.CheckSkin().SetStates(states);
  Changed();
}

void SRadioBoxEx::SetFocusSkin(const QString& name) {
  extension_.FocusSkin().Load(name, kTag, "focusSkin");
  Changed();
}

void SRadioBoxEx::SetIconSkin(const QString& name) {
  extension_.IconSkin().Load(name, kTag, "iconSkin");
  Changed();
}

void SRadioBoxEx::SetIconSkinStates(int states) {
  extension_.IconSkin().SetStates(states);
  Changed();
}

void SRadioBoxEx::SetIconPos(const QString& text) {
  extension_.SetIconPosText(text);
  Changed();
}

void SRadioBoxEx::SetTextX(const QString& text) {
  extension_.SetTextX(text);
  Changed();
}

void SRadioBoxEx::SetTextY(const QString& text) {
  extension_.SetTextY(text);
  Changed();
}

QSize SRadioBoxEx::sizeHint() const { return extension_.SizeHint(QRadioButton::sizeHint()); }

void SRadioBoxEx::paintEvent(QPaintEvent* event) {
  if (!extension_.IsActive()) return QRadioButton::paintEvent(event);
  QPainter painter(this);
  QStyleOptionButton option;
  // This fills in the button's current state and caption; without it the extension would be given
  // a blank option.
  initStyleOption(&option);
  extension_.Paint(*this, painter, option, hovered_, CheckSkinExtension::Indicator::kRadioButton);
}

void SRadioBoxEx::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  // The repaint is requested here because paintEvent passes hovered_ to the extension.
  update();
  QRadioButton::enterEvent(event);
}

void SRadioBoxEx::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QRadioButton::leaveEvent(event);
}

}  // namespace kestrava::ui

/*
 * A Qt check box that leaves its look to a CheckSkinExtension. The setters pass skins, icon
 * position and text offsets to the extension and then call Changed, the enter and leave events
 * keep the hover flag, and sizeHint and paintEvent give the extension what Qt supplies.
 */
#include "ui/s_check_box_ex.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace kestrava::ui {

SCheckBoxEx::SCheckBoxEx(QWidget* parent) : QCheckBox(parent) {}

void SCheckBoxEx::Changed() {
  // A new skin can change what sizeHint answers, so layouts have to ask again; a repaint alone
  // would keep the old size.
  updateGeometry();
  update();
}

void SCheckBoxEx::SetSkin(const QString& name) {
  extension_.CheckSkin().Load(name, kTag, "skin");
  Changed();
}

void SCheckBoxEx::SetSkinStates(int states) {
  extension_.CheckSkin().SetStates(states);
  Changed();
}

void SCheckBoxEx::SetFocusSkin(const QString& name) {
  extension_.FocusSkin().Load(name, kTag, "focusSkin");
  Changed();
}

void SCheckBoxEx::SetIconSkin(const QString& name) {
  extension_.IconSkin().Load(name, kTag, "iconSkin");
  Changed();
}

void SCheckBoxEx::SetIconSkinStates(int states) {
  extension_.IconSkin().SetStates(states);
  Changed();
}

void SCheckBoxEx::SetIconPos(const QString& text) {
  extension_.SetIconPosText(text);
  Changed();
}

void SCheckBoxEx::SetTextX(const QString& text) {
  extension_.SetTextX(text);
  Changed();
}

void SCheckBoxEx::SetTextY(const QString& text) {
  extension_.SetTextY(text);
  Changed();
}

QSize SCheckBoxEx::sizeHint() const { return extension_.SizeHint(QCheckBox::sizeHint()); }

void SCheckBoxEx::paintEvent(QPaintEvent* event) {
  // While the extension is inactive Qt draws the box, and hovered_ has no effect on this path.
  if (!extension_.IsActive()) return QCheckBox::paintEvent(event);
  QPainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  extension_.Paint(*this, painter, option, hovered_, CheckSkinExtension::Indicator::kCheckBox);
}

void SCheckBoxEx::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QCheckBox::enterEvent(event);
}

void SCheckBoxEx::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QCheckBox::leaveEvent(event);
}

}  // namespace kestrava::ui

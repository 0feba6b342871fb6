// The one implementation behind the skinned check box and radio button: Qt's button (Button)
// with a check skin drawn over the whole control, an icon skin at "iconPos" and the caption moved
// by "textX" and "textY" (CheckSkinExtension). The two controls add only their layout tag and
// their Qt properties, which moc needs in a class of their own.
#pragma once

#include <QEnterEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "ui/check_skin_extension.h"

namespace kestrava::ui {

template <class Button, CheckSkinExtension::Indicator kIndicator>
class SkinnedCheckButton : public Button {
 public:
  QString Skin() const { return extension_.CheckSkin().Name(); }
  void SetSkin(const QString& name) {
    extension_.CheckSkin().Load(name, extension_.Tag(), "skin");
    Changed();
  }
  int SkinStates() const { return extension_.CheckSkin().StatesAttribute(); }
  void SetSkinStates(int states) {
    extension_.CheckSkin().SetStates(states);
    Changed();
  }
  QString FocusSkin() const { return extension_.FocusSkin().Name(); }
  void SetFocusSkin(const QString& name) {
    extension_.FocusSkin().Load(name, extension_.Tag(), "focusSkin");
    Changed();
  }
  QString IconSkin() const { return extension_.IconSkin().Name(); }
  void SetIconSkin(const QString& name) {
    extension_.IconSkin().Load(name, extension_.Tag(), "iconSkin");
    Changed();
  }
  int IconSkinStates() const { return extension_.IconSkin().StatesAttribute(); }
  void SetIconSkinStates(int states) {
    extension_.IconSkin().SetStates(states);
    Changed();
  }
  QString IconPos() const { return extension_.IconPosText(); }
  void SetIconPos(const QString& text) {
    extension_.SetIconPosText(text);
    Changed();
  }
  QString TextX() const { return QString::number(extension_.TextX()); }
  void SetTextX(const QString& text) {
    extension_.SetTextX(text);
    Changed();
  }
  QString TextY() const { return QString::number(extension_.TextY()); }
  void SetTextY(const QString& text) {
    extension_.SetTextY(text);
    Changed();
  }

  QSize sizeHint() const override { return extension_.SizeHint(Button::sizeHint()); }

 protected:
  // tag: the control's layout tag, which names it in the skin's error lines.
  SkinnedCheckButton(const char* tag, QWidget* parent) : Button(parent), extension_(tag) {}

  void paintEvent(QPaintEvent* event) override {
    if (!extension_.IsActive()) return Button::paintEvent(event);
    QPainter painter(this);
    QStyleOptionButton option;
    this->initStyleOption(&option);
    extension_.Paint(*this, painter, option, hovered_, kIndicator);
  }
  void enterEvent(QEnterEvent* event) override {
    hovered_ = true;
    this->update();
    Button::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    hovered_ = false;
    this->update();
    Button::leaveEvent(event);
  }

 private:
  void Changed() {
    this->updateGeometry();
    this->update();
  }

  CheckSkinExtension extension_;
  bool hovered_ = false;  // tracked here: skins need it without the style's hover support
};

}  // namespace kestrava::ui

// The skinned radio button ("radioex"): Qt's radio button with a check skin drawn over the whole control, an
// icon skin at "iconPos" and the caption moved by "textX" and "textY". Skins are image strips
// (see skin_strip.h); without any of them it looks like Qt's own radio button.
#pragma once

#include <QRadioButton>

#include "ui/check_skin_extension.h"

namespace kestrava::ui {

class SRadioBoxEx : public QRadioButton {
  Q_OBJECT
  Q_PROPERTY(QString skin READ Skin WRITE SetSkin)
  Q_PROPERTY(int skinStates READ SkinStates WRITE SetSkinStates)
  Q_PROPERTY(QString focusSkin READ FocusSkin WRITE SetFocusSkin)
  Q_PROPERTY(QString iconSkin READ IconSkin WRITE SetIconSkin)
  Q_PROPERTY(int iconSkinStates READ IconSkinStates WRITE SetIconSkinStates)
  Q_PROPERTY(QString iconPos READ IconPos WRITE SetIconPos)
  Q_PROPERTY(QString textX READ TextX WRITE SetTextX)
  Q_PROPERTY(QString textY READ TextY WRITE SetTextY)

 public:
  static constexpr char kTag[] = "radioex";

  explicit SRadioBoxEx(QWidget* parent = nullptr);

  QString Skin() const { return extension_.CheckSkin().Name(); }
  void SetSkin(const QString& name);
  int SkinStates() const { return extension_.CheckSkin().StatesAttribute(); }
  void SetSkinStates(int states);
  QString FocusSkin() const { return extension_.FocusSkin().Name(); }
  void SetFocusSkin(const QString& name);
  QString IconSkin() const { return extension_.IconSkin().Name(); }
  void SetIconSkin(const QString& name);
  int IconSkinStates() const { return extension_.IconSkin().StatesAttribute(); }
  void SetIconSkinStates(int states);
  QString IconPos() const { return extension_.IconPosText(); }
  void SetIconPos(const QString& text);
  QString TextX() const { return QString::number(extension_.TextX()); }
  void SetTextX(const QString& text);
  QString TextY() const { return QString::number(extension_.TextY()); }
  void SetTextY(const QString& text);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Changed();

  CheckSkinExtension extension_{kTag};
  bool hovered_ = false;  // tracked here: skins need it without the style's hover support
};

}  // namespace kestrava::ui

// The skinned radio button ("radioex"): Qt's radio button with a check skin drawn over the whole
// control, an icon skin at "iconPos" and the caption moved by "textX" and "textY". Skins are image
// strips (see skin_strip.h); without any of them it looks like Qt's own radio button.
#pragma once

#include <QRadioButton>

#include "ui/skinned_check_button.h"

namespace kestrava::ui {

using SRadioBoxExBase =
    SkinnedCheckButton<QRadioButton, CheckSkinExtension::Indicator::kRadioButton>;

class SRadioBoxEx : public SRadioBoxExBase {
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
};

}  // namespace kestrava::ui

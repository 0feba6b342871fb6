// What the skinned check box and radio button add to Qt's buttons: a check skin over the whole
// control, an icon skin beside it and offsets for the caption. Shared by SCheckBoxEx and
// SRadioBoxEx through SkinnedCheckButton (skinned_check_button.h).
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include "ui/skin_strip.h"

class QAbstractButton;
class QPainter;
class QStyleOptionButton;

namespace kestrava::ui {

class CheckSkinExtension {
 public:
  // States of a skin as the kit picks them from a control's state.
  static constexpr int kNormalState = 0;
  static constexpr int kHoverState = 1;
  static constexpr int kPushedState = 2;
  static constexpr int kDisabledState = 3;

  // The check skin's state: pushed, else hover, else checked (the skin's last state), else
  // normal. Hover wins over checked: a checked button under the mouse shows its hover state.
  static int CheckSkinState(bool pushed, bool hover, bool checked, int states);
  // The icon skin's state, from the control's state alone.
  static int IconSkinState(bool enabled, bool pushed, bool hover);

  enum class Indicator { kCheckBox, kRadioButton };

  explicit CheckSkinExtension(const char* tag) : tag_(tag) {}

  SkinStrip& CheckSkin() { return check_; }
  SkinStrip& IconSkin() { return icon_; }
  SkinStrip& FocusSkin() { return focus_; }
  const SkinStrip& CheckSkin() const { return check_; }
  const SkinStrip& IconSkin() const { return icon_; }
  const SkinStrip& FocusSkin() const { return focus_; }
  const char* Tag() const { return tag_; }

  QString IconPosText() const;
  void SetIconPosText(const QString& text);
  QPoint IconPos() const { return iconPos_; }
  int TextX() const { return textX_; }
  int TextY() const { return textY_; }
  void SetTextX(const QString& text);
  void SetTextY(const QString& text);

  // True when anything of the extension is set; else the button paints itself as Qt's does.
  bool IsActive() const;
  // Paints the button. `option` is the button's own style option; `indicator` is the style's
  // indicator drawn where no check skin is set.
  void Paint(QAbstractButton& button, QPainter& painter, const QStyleOptionButton& option,
             bool hovered, Indicator indicator) const;
  // The check skin's state size, or the base size widened by the icon and caption offsets.
  QSize SizeHint(QSize baseHint) const;

 private:
  const char* tag_;
  SkinStrip check_, icon_, focus_;
  QPoint iconPos_;
  int textX_ = 0;
  int textY_ = 0;
};

}  // namespace kestrava::ui

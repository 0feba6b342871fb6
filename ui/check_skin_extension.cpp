#include "ui/check_skin_extension.h"

#include <QAbstractButton>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <cstdio>
#include <optional>

#include "core/diagnostics.h"
#include "ui/attribute_number.h"

namespace kestrava::ui {

int CheckSkinExtension::CheckSkinState(bool pushed, bool hover, bool checked, int states) {
  if (pushed) return kPushedState;
  if (hover) return kHoverState;
  // A four-state skin gives index 3 here; a skin that reports no states gives 0 instead of -1.
  if (checked) return states > 0 ? states - 1 : kNormalState;
  return kNormalState;
}

int CheckSkinExtension::IconSkinState(bool enabled, bool pushed, bool hover) {
  if (!enabled) return kDisabledState;
  if (pushed) return kPushedState;
  if (hover) return kHoverState;
  return kNormalState;
}

QString CheckSkinExtension::IconPosText() const {
  return QStringLiteral("%1,%2").arg(iconPos_.x()).arg(iconPos_.y());
}

void CheckSkinExtension::SetIconPosText(const QString& text) {
  const QStringList parts = text.split(u',');
  std::optional<int> x, y;
  if (parts.size() == 2) {
    x = ParseAttributeNumber(parts[0]);
    y = ParseAttributeNumber(parts[1]);
  }
  if (!x || !y) {
    WarnPrint("%s: attribute \"iconPos\" is not \"x,y\": \"%s\"; using 0,0\n", tag_,
              qUtf8Printable(text));
    iconPos_ = QPoint();
    return;
  }
  iconPos_ = QPoint(*x, *y);
}

void CheckSkinExtension::SetTextX(const QString& text) {
  textX_ = AttributeNumberOr(text, 0, tag_, "textX");
}

void CheckSkinExtension::SetTextY(const QString& text) {
  textY_ = AttributeNumberOr(text, 0, tag_, "textY");
}

bool CheckSkinExtension::IsActive() const {
  // A null QPoint is exactly 0,0, so an icon position of "0,0" counts as not set.
  return !check_.IsNull() || !icon_.IsNull() || !focus_.IsNull() || !iconPos_.isNull() ||
         textX_ != 0 || textY_ != 0;
}

void CheckSkinExtension::Paint(QAbstractButton& button, QPainter& painter,
                               const QStyleOptionButton& option, bool hovered,
                               Indicator indicator) const {
  QStyle* style = button.style();
  const bool radio = indicator == Indicator::kRadioButton;
  QRect client = button.rect();
  if (!check_.IsNull()) {
    check_.Draw(painter, client,
                CheckSkinState(button.isDown(), hovered, button.isChecked(), check_.States()));
  } else {
    // Without a check skin the style's indicator stays, and the caption starts after it.
    QStyleOptionButton mark = option;
    mark.rect = style->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, &button);
    style->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                         &mark, &painter, &button);
    client = style->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, &button);
  }
  int iconWidth = 0;
  if (!icon_.IsNull()) {
    const QSize size = icon_.StateSize();
    icon_.Draw(painter, QRectF(client.topLeft() + iconPos_, size),
               IconSkinState(button.isEnabled(), button.isDown(), hovered));
    iconWidth = size.width();
  }
  const QRect text =
      client.adjusted(textX_ + iconPos_.x() + iconWidth, textY_ + iconPos_.y(), 0, 0);
  style->drawItemText(&painter, text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                      button.palette(), button.isEnabled(), button.text(), QPalette::WindowText);
  if (button.hasFocus() && !focus_.IsNull()) focus_.Draw(painter, button.rect(), kNormalState);
}

QSize CheckSkinExtension::SizeHint(QSize baseHint) const {
  // The check skin's picture alone sets the size here; icon and caption have to fit inside it.
  if (!check_.IsNull()) return check_.StateSize();
  const int iconWidth = icon_.IsNull() ? 0 : icon_.StateSize().width();
  return baseHint + QSize(iconPos_.x() + iconWidth + textX_, 0);
}

}  // namespace kestrava::ui

#include "updater/image_button.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <algorithm>

#include "kit/skin_lookup.h"

namespace kestrava::updater {

namespace {

enum SkinState { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

constexpr qreal kDisabledOpacity = 0.5;
constexpr qreal kFocusInset = 2.5;
constexpr qreal kFocusRadius = 3.0;

}  // namespace

ImageButton::ImageButton(QWidget* parent) : QPushButton(parent) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
}

void ImageButton::SetSkin(const QString& skin) {
  skin_ = skin;
  updateGeometry();
  update();
}

int ImageButton::StateIndex() const {
  if (!isEnabled()) return kDisabled;
  if (isDown()) return kPressed;
  if (underMouse()) return kHover;
  return kNormal;
}

QSize ImageButton::sizeHint() const {
  const QPixmap image = kit::SkinImage(skin_);
  if (image.isNull()) return QPushButton::sizeHint();
  const int states = std::max(1, kit::SkinImageStates(skin_));
  return QSize(image.width() / states, image.height());
}

void ImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPixmap image = kit::SkinImage(skin_);
  const int state = StateIndex();
  if (!image.isNull()) {
    const int states = std::max(1, kit::SkinImageStates(skin_));
    // A skin without a disabled state shows its normal one, faded.
    int index = std::min(state, states - 1);
    if (state == kDisabled && states <= kDisabled) {
      index = kNormal;
      painter.setOpacity(kDisabledOpacity);
    }
    const qreal width = static_cast<qreal>(image.width()) / states;
    painter.drawPixmap(QRectF(rect()), image, QRectF(index * width, 0, width, image.height()));
    painter.setOpacity(1.0);
  }

  QStyleOptionButton option;
  initStyleOption(&option);
  // Keyboard users see where the focus is; a click does not leave a ring behind.
  if ((option.state & QStyle::State_HasFocus) &&
      (option.state & QStyle::State_KeyboardFocusChange)) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(
        QRectF(rect()).adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset), kFocusRadius,
        kFocusRadius);
  }
  if (!text().isEmpty()) {
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
  }
}

}  // namespace kestrava::updater

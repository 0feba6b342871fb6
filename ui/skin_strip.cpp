#include "ui/skin_strip.h"

#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "core/diagnostics.h"
#include "kit/skin_lookup.h"

namespace kestrava::ui {

void SkinStrip::Load(const QString& name, const char* control, const char* attribute) {
  name_ = name;
  image_ = name.isEmpty() ? QPixmap() : kit::SkinImage(name);
  if (!name.isEmpty() && image_.isNull()) {
    WarnPrint("%s: image \"%s\" not found in the skin (attribute \"%s\")\n", control,
              qUtf8Printable(name), attribute);
  }
}

int SkinStrip::States() const {
  if (image_.isNull()) return 0;
  if (states_ > 0) return states_;
  // A 96x32 image gives 96 / 32 = 3 states; one of 16x32 gives 0, which the outer max raises to 1.
  return std::max(1, image_.width() / std::max(1, image_.height()));
}

QSize SkinStrip::StateSize() const {
  if (image_.isNull()) return {};
  const QSizeF whole = image_.deviceIndependentSize();
  return QSizeF(whole.width() / States(), whole.height()).toSize();
}

void SkinStrip::Draw(QPainter& painter, const QRectF& target, int index) const {
  if (image_.isNull()) return;
  const int states = States();
  // A negative index draws state 0.
  const int state = std::clamp(index, 0, states - 1);
  // In the image's own pixels, so a 2x skin is drawn at full resolution.
  const qreal width = static_cast<qreal>(image_.width()) / states;
  painter.drawPixmap(target, image_, QRectF(state * width, 0, width, image_.height()));
}

QPixmap SkinStrip::State(int index) const {
  const int states = States();
  if (states <= 1) return image_;
  // Whole pixels: 100 across 3 states gives 33 each.
  const int width = image_.width() / states;
  return image_.copy(std::clamp(index, 0, states - 1) * width, 0, width, image_.height());
}

}  // namespace kestrava::ui

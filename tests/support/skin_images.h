// Skin lookups for tests of controls: images and named strings registered by name, installed
// into the window kit for the fixture's life.
#pragma once

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QString>

#include "kit/skin_lookup.h"

namespace kestrava::testing {

class SkinImages {
 public:
  SkinImages() {
    kit::SetSkinLookups([this](const QString& name) { return images_.value(name); },
                        [this](const QString& name) { return strings_.value(name, name); });
  }
  ~SkinImages() { kit::SetSkinLookups(nullptr, nullptr); }
  SkinImages(const SkinImages&) = delete;
  SkinImages& operator=(const SkinImages&) = delete;

  void Add(const QString& name, const QPixmap& image) { images_.insert(name, image); }
  void AddString(const QString& name, const QString& text) { strings_.insert(name, text); }

  // An image of `states` equal states side by side, each filled with its colour.
  static QPixmap Strip(QSize state, std::initializer_list<QColor> colours) {
    QPixmap strip(state.width() * static_cast<int>(colours.size()), state.height());
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    int x = 0;
    for (const QColor& colour : colours) {
      painter.fillRect(QRect(QPoint(x, 0), state), colour);
      x += state.width();
    }
    return strip;
  }

 private:
  QHash<QString, QPixmap> images_;
  QHash<QString, QString> strings_;
};

}  // namespace kestrava::testing

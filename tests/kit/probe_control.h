// A tiny control of our own, standing in for the program's controls: attributes as Q_PROPERTYs
// named like the layout attributes, its image resolved through the skin lookups, and the two
// signals a control may declare to raise kit events itself.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "kit/skin_lookup.h"

namespace kestrava::testing {

class ProbeControl : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString crdxml MEMBER crdxml)
  Q_PROPERTY(QString bg READ Background WRITE SetBackground)
  Q_PROPERTY(int interval MEMBER interval)

 public:
  explicit ProbeControl(QWidget* parent = nullptr) : QWidget(parent) {}

  QString Background() const { return background; }
  void SetBackground(const QString& name) {
    background = name;
    picture = kit::SkinImage(name);
    states = kit::SkinImageStates(name);
  }

  QString crdxml;
  int interval = 50;
  QString background;
  QPixmap picture;
  int states = 0;

 signals:
  void command();
  void keyEnter();
};

}  // namespace kestrava::testing

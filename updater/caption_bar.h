// The updater's caption bar (layout tag "caption"): the window has no frame of the system's, so
// dragging this bar moves the window (kit/title_bar_drag.h).
#pragma once

#include <QFrame>

namespace kestrava::updater {

class CaptionBar : public QFrame {
  Q_OBJECT

 public:
  static constexpr const char* kTag = "caption";

  explicit CaptionBar(QWidget* parent = nullptr);
};

}  // namespace kestrava::updater

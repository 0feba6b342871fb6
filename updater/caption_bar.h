// The updater's caption bar (layout tag "caption"): the window has no frame of the system's, so
// dragging this bar moves the window.
#pragma once

#include <QFrame>
#include <QPoint>
#include <optional>

namespace kestrava::updater {

class CaptionBar : public QFrame {
  Q_OBJECT

 public:
  static constexpr const char* kTag = "caption";

  explicit CaptionBar(QWidget* parent = nullptr) : QFrame(parent) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Where in the window the drag began, while the bar moves the window itself.
  std::optional<QPoint> grab_;
};

}  // namespace kestrava::updater

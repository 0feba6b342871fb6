// Dragging a frameless window by its own title bar. The window manager moves the window where it
// can (Wayland allows no other way; it also snaps and keeps the window on screen); elsewhere the
// window follows the pointer. Presses and moves of the drag go no further than the bar; a double
// click, and everything else, still reaches the bar and its other filters.
#pragma once

#include <QObject>
#include <QPoint>
#include <optional>

class QWidget;

namespace kestrava::kit {

class TitleBarDrag : public QObject {
  Q_OBJECT

 public:
  // Makes bar a handle that moves bar->window(); the filter lives as long as the bar.
  static TitleBarDrag* Install(QWidget* bar);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TitleBarDrag(QWidget* bar);

  QWidget* bar_;
  // Where in the window the drag began, while the window follows the pointer itself.
  std::optional<QPoint> grab_;
};

}  // namespace kestrava::kit

#include "updater/caption_bar.h"

#include <QMouseEvent>
#include <QWindow>

namespace kestrava::updater {

void CaptionBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
  // The window manager moves the window where it can (it then also snaps and keeps it on
  // screen); elsewhere the bar follows the pointer itself.
  QWindow* handle = window()->windowHandle();
  if (handle && handle->startSystemMove()) {
    event->accept();
    return;
  }
  grab_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
  event->accept();
}

void CaptionBar::mouseMoveEvent(QMouseEvent* event) {
  if (!grab_ || !(event->buttons() & Qt::LeftButton)) return QFrame::mouseMoveEvent(event);
  window()->move(event->globalPosition().toPoint() - *grab_);
  event->accept();
}

void CaptionBar::mouseReleaseEvent(QMouseEvent* event) {
  grab_.reset();
  QFrame::mouseReleaseEvent(event);
}

}  // namespace kestrava::updater

#include "kit/title_bar_drag.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace kestrava::kit {

TitleBarDrag* TitleBarDrag::Install(QWidget* bar) {
  if (!bar) return nullptr;
  auto* drag = new TitleBarDrag(bar);
  bar->installEventFilter(drag);
  return drag;
}

TitleBarDrag::TitleBarDrag(QWidget* bar) : QObject(bar), bar_(bar) {}

bool TitleBarDrag::eventFilter(QObject* watched, QEvent* event) {
  if (watched != bar_) return false;
  QWidget* window = bar_->window();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      QWindow* handle = window->windowHandle();
      if (handle && handle->startSystemMove()) {
        grab_.reset();
        return true;
      }
      grab_ = mouse->globalPosition().toPoint() - window->frameGeometry().topLeft();
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!grab_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      window->move(mouse->globalPosition().toPoint() - *grab_);
      return true;
    }
    case QEvent::MouseButtonRelease:
      grab_.reset();
      return false;
    default:
      return false;
  }
}

}  // namespace kestrava::kit

#include "ui/s_edit_ex.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kestrava::ui {

SEditEx::SEditEx(QWidget* parent) : QLineEdit(parent) {}

bool SEditEx::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    // Qt turns the second press of a double click into this event; swallowing it too keeps a
    // double click from selecting a word.
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
      // Qt hands a disabled widget no mouse events, so this runs before its own handling. Only
      // the box's own disabled setting is undone, never a disabled parent's.
      if (testAttribute(Qt::WA_ForceDisabled)) setEnabled(true);
      event->accept();
      return true;
    default:
      break;
  }
  return QLineEdit::event(event);
}

void SEditEx::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    emit keyEnter();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace kestrava::ui

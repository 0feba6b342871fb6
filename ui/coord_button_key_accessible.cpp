/*
 * Answers accessibility queries for one key, holding only a guarded pointer to the picture and the
 * key's id. Text, rectangle and state are looked up through FindKey at the time of the call, so
 * they follow the control's current records; once the control or the key is gone they come back
 * empty or marked invalid. A press request travels the other way, into the control's deferred
 * click.
 */
#include "ui/coord_button_key_accessible.h"

#include <QWidget>
#include <QWindow>

#include "core/model_records.h"
#include "ui/coord_button_image.h"

namespace kestrava::ui {

CoordButtonKeyAccessible::CoordButtonKeyAccessible(CoordButtonImage* image, int id)
    : image_(image), id_(id) {}

bool CoordButtonKeyAccessible::isValid() const { return image_ && image_->FindKey(id_, nullptr); }

QWindow* CoordButtonKeyAccessible::window() const {
  return image_ ? image_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* CoordButtonKeyAccessible::parent() const {
  return image_ ? QAccessible::queryAccessibleInterface(image_.data()) : nullptr;
}

QString CoordButtonKeyAccessible::text(QAccessible::Text t) const {
  kit::CoordButtonInfo key;
  if (!image_ || !image_->FindKey(id_, &key)) return {};
  switch (t) {
    case QAccessible::Name:
      return QString::fromStdWString(key.name);
    case QAccessible::Description:
      return QString::fromStdWString(key.tip);
    default:
      return {};
  }
}

QRect CoordButtonKeyAccessible::rect() const {
  kit::CoordButtonInfo key;
  if (!image_ || !image_->FindKey(id_, &key)) return {};
  const QPoint topLeft = image_->mapToGlobal(QPoint(key.rect.left, key.rect.top));
  // Plain differences give the size because right and bottom are exclusive: left 10 and right 40
  // make a width of 30.
  return QRect(topLeft, QSize(key.rect.right - key.rect.left, key.rect.bottom - key.rect.top));
}

QAccessible::State CoordButtonKeyAccessible::state() const {
  QAccessible::State s;
  kit::CoordButtonInfo key;
  if (!image_ || !image_->FindKey(id_, &key)) {
    s.invalid = true;
    return s;
  }
  s.checkable = true;
  s.checked = key.checked != 0;
  s.hotTracked = key.hot != 0;
  s.pressed = key.pressed != 0;
  s.disabled = !image_->isEnabled();
  s.invisible = !image_->isVisible();
  return s;
}

void* CoordButtonKeyAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The cast matters: the action interface is the second base, so its address can differ from
  // this, and a void pointer can't be adjusted afterwards.
  if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
  return nullptr;
}

QStringList CoordButtonKeyAccessible::actionNames() const { return {pressAction()}; }

void CoordButtonKeyAccessible::doAction(const QString& actionName) {
  // The click runs later from the event loop, so this call returns even if the listener opens a
  // modal window.
  if (actionName == pressAction() && image_ && image_->isEnabled()) image_->ClickKeyLater(id_);
}

}  // namespace kestrava::ui

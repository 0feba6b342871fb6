// Answers the kit's message boxes in Qt tests: records what the next box showed and presses one
// of its buttons by accessible name, from a timer on the UI thread while the box runs its loop.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <functional>
#include <optional>

#include "kit/message_box.h"
#include "tests/support/qt_wait.h"

namespace kestrava::testing {

// What a box showed.
struct ShownBox {
  QString title;
  QString text;
  QStringList buttons;  // accessible names of the visible buttons
  QWidget* parent = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
  QThread* thread = nullptr;
  bool fromSkin = false;
};

inline ShownBox InspectBox(QWidget* box) {
  ShownBox shown;
  shown.title = box->windowTitle();
  if (auto* text = box->findChild<QLabel*>(QStringLiteral("msgtext"))) shown.text = text->text();
  for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
    if (button->isVisible()) shown.buttons.append(button->accessibleName());
  }
  shown.parent = box->parentWidget();
  shown.modality = box->windowModality();
  shown.thread = box->thread();
  shown.fromSkin = box->findChild<QLabel*>(QStringLiteral("msgtitle")) != nullptr;
  return shown;
}

inline bool PressBoxButton(QWidget* box, const QString& accessibleName) {
  for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
    if (button->isVisible() && button->accessibleName() == accessibleName) {
      button->click();
      return true;
    }
  }
  return false;
}

// Answers the next box shown on this thread: records it, presses the named button (or closes
// the box when it has no such button).
class BoxAnswerer {
 public:
  explicit BoxAnswerer(QString button, std::function<void()> beforePress = {})
      : button_(std::move(button)), beforePress_(std::move(beforePress)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* box = FindVisibleWindow(QString::fromUtf8(kit::MessageBox::kObjectName));
      if (!box) return;
      timer_.stop();
      shown = InspectBox(box);
      if (beforePress_) beforePress_();
      pressed = PressBoxButton(box, button_);
      if (!pressed) box->close();
    });
    timer_.start();
  }
  std::optional<ShownBox> shown;
  bool pressed = false;

 private:
  QString button_;
  std::function<void()> beforePress_;
  QTimer timer_;
};

}  // namespace kestrava::testing

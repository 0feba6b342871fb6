// The edit box of the event rows ("editex"): Qt's line edit where Enter (also with Shift) raises
// keyEnter and is not typed, and left clicks are swallowed, so they neither move the caret nor
// select text. A click on the box after it was disabled on its own turns it back on.
#pragma once

#include <QLineEdit>

namespace kestrava::ui {

class SEditEx : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr char kTag[] = "editex";
  // The kit's event for keyEnter, by id and by name.
  static constexpr int kEventKeyEnter = 10000500;
  static constexpr char kEventKeyEnterName[] = "on_key_enter";

  explicit SEditEx(QWidget* parent = nullptr);

 signals:
  void keyEnter();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kestrava::ui

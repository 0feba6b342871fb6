// The updater's image button (layout tag "imgbtn"): a push button drawn from an image skin whose
// states lie side by side (normal, under the pointer, pressed), with its text on top in the
// colour the style sheet gives it.
#pragma once

#include <QPushButton>
#include <QString>

namespace kestrava::updater {

class ImageButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QString skin READ Skin WRITE SetSkin)

 public:
  static constexpr const char* kTag = "imgbtn";

  explicit ImageButton(QWidget* parent = nullptr);

  const QString& Skin() const { return skin_; }
  void SetSkin(const QString& skin);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Which of the skin's states shows the button as it is now.
  int StateIndex() const;

  QString skin_;
};

}  // namespace kestrava::updater

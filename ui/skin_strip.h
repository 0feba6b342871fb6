// A skin of the custom controls: one skin image holding a control's states (or an animation's
// frames) side by side, all of the same width. The state count comes from the layout attribute
// named after the skin's with "States" added ("skin" and "skinStates", "ani_in" and
// "ani_inStates"); without it, the states are taken to be square.
#pragma once

#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace kestrava::ui {

class SkinStrip {
 public:
  // Looks the image up in the skin; a name that names nothing leaves the skin empty and says so
  // on standard error, naming the control and the attribute.
  void Load(const QString& name, const char* control, const char* attribute);
  // 0 (the default) for square states.
  void SetStates(int states) { states_ = states; }

  const QString& Name() const { return name_; }
  int StatesAttribute() const { return states_; }
  bool IsNull() const { return image_.isNull(); }
  // Number of states; 0 for an empty skin.
  int States() const;
  // One state's size in device-independent pixels.
  QSize StateSize() const;

  // Draws state `index` over `target`, stretched; an index past the last draws the last state.
  void Draw(QPainter& painter, const QRectF& target, int index) const;
  // State `index` as a picture of its own (the image itself when it holds one state); an index
  // past the last gives the last state.
  QPixmap State(int index) const;

 private:
  QString name_;
  QPixmap image_;
  int states_ = 0;
};

}  // namespace kestrava::ui

// The keyboard picture's part in key assignment: the keys that hold one of the keyboard's macro
// or single-key slots are marked, and a click on a key hands it on through "sel.keys", where the
// macro editor takes it up.
#pragma once

#include <QPointer>

#include "core/model_records.h"
#include "core/profile_model.h"
#include "ui/coord_button_image.h"

namespace kestrava::ui {

class KeyAssignment {
 public:
  explicit KeyAssignment(ProfileModel& model) : model_(model) {}

  // Keeps the picture (not owned) and becomes its click listener.
  void Attach(CoordButtonImage* image);

  // Handlers of "recorded.keys" and "single.keys": the picture marks the keys of both lists.
  void OnRecordedKeys(int tag, const int* values, int count, int param);
  void OnSingleKeys(int tag, const int* values, int count, int param);

  // The picture's listener. A click (the button released over the key it went down on) stores
  // the key in "sel.keys". Always 0, so the picture applies its own selection rule.
  int OnKeyClick(int id, const kit::CoordButtonInfo& key, int phase, unsigned flags, int x, int y);

 private:
  void Mark(const int* changed, int count, const ShapeType<int>& other);

  ProfileModel& model_;
  QPointer<CoordButtonImage> image_;
};

}  // namespace kestrava::ui

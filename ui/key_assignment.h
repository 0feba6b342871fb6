// The keyboard picture's part in key assignment: the keys that hold one of the keyboard's macro
// or single-key slots are marked, and a click on a key opens the macro editor for it.
#pragma once

#include <QPointer>
#include <memory>

#include "core/model_records.h"
#include "core/profile_model.h"
#include "ui/coord_button_image.h"
#include "ui/key_assignment_editor.h"

namespace kestrava::ui {

class KeyAssignment {
 public:
  explicit KeyAssignment(ProfileModel& model);
  ~KeyAssignment();

  // Keeps the picture (not owned) and becomes its click listener; the editor a click opens is
  // loaded with layouts and owned by parent while it runs. Both must outlive this.
  void Attach(CoordButtonImage* image, kit::LayoutLoader& layouts, QWidget* parent);

  // Handlers of "recorded.keys" and "single.keys": the picture marks the keys of both lists.
  void OnRecordedKeys(int tag, const int* values, int count, int param);
  void OnSingleKeys(int tag, const int* values, int count, int param);

  // The picture's listener: a click (the button released over the key it went down on) runs
  // the macro editor for the key. Always 0, so the picture applies its own selection rule.
  int OnKeyClick(int id, const kit::CoordButtonInfo& key, int phase, unsigned flags, int x, int y);

  // The editor while it runs, else null.
  MacroRecordDlg* Editor() const { return editor_ ? editor_->Editor() : nullptr; }

 private:
  void Mark(const int* changed, int count, const ShapeType<int>& other);

  ProfileModel& model_;
  QPointer<CoordButtonImage> image_;
  std::unique_ptr<KeyAssignmentEditor> editor_;
};

}  // namespace kestrava::ui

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

  // Keeps the picture (not owned) and makes the assignment editor its click listener; the
  // editor a click opens is loaded with layouts and owned by parent while it runs. Both must
  // outlive this.
  void Attach(CoordButtonImage* image, kit::LayoutLoader& layouts, QWidget* parent);

  // Handlers of "recorded.keys" and "single.keys": the picture marks the keys of both lists.
  void OnRecordedKeys(int tag, const int* values, int count, int param);
  void OnSingleKeys(int tag, const int* values, int count, int param);

  // The editor while it runs, else null.
  MacroRecordDlg* Editor() const { return editor_ ? editor_->Editor() : nullptr; }

 private:
  void Mark(const int* changed, int count, const ShapeType<int>& other);

  ProfileModel& model_;
  QPointer<CoordButtonImage> image_;
  std::unique_ptr<KeyAssignmentEditor> editor_;
};

}  // namespace kestrava::ui

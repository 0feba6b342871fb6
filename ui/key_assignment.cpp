#include "ui/key_assignment.h"

namespace kestrava::ui {

KeyAssignment::KeyAssignment(ProfileModel& model) : model_(model) {}

KeyAssignment::~KeyAssignment() = default;

void KeyAssignment::Attach(CoordButtonImage* image, kit::LayoutLoader& layouts, QWidget* parent) {
  image_ = image;
  if (!image) return;
  editor_ = std::make_unique<KeyAssignmentEditor>(model_, *image, layouts, parent);
  image->SetKeyClickListener(editor_.get(), &KeyAssignmentEditor::OnKeyClick);
}

void KeyAssignment::OnRecordedKeys(int, const int* values, int count, int) {
  Mark(values, count, model_.singleKeys);
}

void KeyAssignment::OnSingleKeys(int, const int* values, int count, int) {
  Mark(values, count, model_.recordedKeys);
}

void KeyAssignment::Mark(const int* changed, int count, const ShapeType<int>& other) {
  if (!image_) return;
  // Cleared first, because a key that has left its list is named by neither loop and would stay
  // marked.
  image_->SetKeyChecked(CoordButtonImage::kAllKeys, false);
  // A free slot holds 0, which names no key of the picture.
  for (int i = 0; changed && i < count; ++i) image_->SetKeyChecked(changed[i], true);
  const int otherCount = other.Count();
  for (int i = 0; i < otherCount; ++i) image_->SetKeyChecked(other.Get(i), true);
}

}  // namespace kestrava::ui

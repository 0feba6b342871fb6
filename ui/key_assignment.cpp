#include "ui/key_assignment.h"

namespace kestrava::ui {

namespace {

constexpr int kNotHandled = 0;
constexpr int kNoParam = 0;
constexpr bool kNotifySelf = true;
constexpr bool kNoForce = false;

}  // namespace

void KeyAssignment::Attach(CoordButtonImage* image) {
  image_ = image;
  if (image) image->SetKeyClickListener(this, &KeyAssignment::OnKeyClick);
}

void KeyAssignment::OnRecordedKeys(int, const int* values, int count, int) {
  Mark(values, count, model_.singleKeys);
}

void KeyAssignment::OnSingleKeys(int, const int* values, int count, int) {
  Mark(values, count, model_.recordedKeys);
}

void KeyAssignment::Mark(const int* changed, int count, const ShapeType<int>& other) {
  if (!image_) return;
  image_->SetKeyChecked(CoordButtonImage::kAllKeys, false);
  // A free slot holds 0, which names no key of the picture.
  for (int i = 0; changed && i < count; ++i) image_->SetKeyChecked(changed[i], true);
  const int otherCount = other.Count();
  for (int i = 0; i < otherCount; ++i) image_->SetKeyChecked(other.Get(i), true);
}

int KeyAssignment::OnKeyClick(int, const kit::CoordButtonInfo& key, int phase, unsigned, int, int) {
  if (phase != CoordButtonImage::kButtonUp) return kNotHandled;
  model_.selKeys.Set(key, kNoParam, kNotifySelf, kNoForce);
  // The key's macro editor runs from here, modally, once it exists; how it is closed becomes
  // the write of "record.transfer".
  return kNotHandled;
}

}  // namespace kestrava::ui

#include "ui/s_check_box_ex.h"

namespace kestrava::ui {

SCheckBoxEx::SCheckBoxEx(QWidget* parent) : SCheckBoxExBase(kTag, parent) {}

}  // namespace kestrava::ui

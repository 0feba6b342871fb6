#include "ui/s_radio_box_ex.h"

namespace kestrava::ui {

SRadioBoxEx::SRadioBoxEx(QWidget* parent) : SRadioBoxExBase(kTag, parent) {}

}  // namespace kestrava::ui

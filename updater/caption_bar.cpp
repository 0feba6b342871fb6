#include "updater/caption_bar.h"

#include "kit/title_bar_drag.h"

namespace kestrava::updater {

CaptionBar::CaptionBar(QWidget* parent) : QFrame(parent) { kit::TitleBarDrag::Install(this); }

}  // namespace kestrava::updater

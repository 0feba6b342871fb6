// Draws the pictures of the keyboard from the key table: the background with see-through key
// edges (where the control's per-key colours show), and the whole board in the hover, marked and
// pressed looks, which the control copies key by key.
#pragma once

#include <QImage>

#include "tools/keyboard_picture/keyboard_layout.h"

namespace kestrava::tools {

class KeyboardPicturePainter {
 public:
  enum class Picture {
    kNormal,    // background: case and keys; each key's rim left transparent for its colour
    kFloating,  // every key in the hover look
    kChecked,   // every key in the marked look
    kPressed,   // every key held down
    kDemo,      // the background over the default key colours, as the control shows it idle
  };

  // The picture at `scale` (1 or 2): KeyboardLayout::kImageWidth x kImageHeight times scale,
  // tagged with that device pixel ratio.
  static QImage Draw(Picture picture, int scale);
};

}  // namespace kestrava::tools

// How controls reach the loaded skin by name: images ("main:img_keboard_normal_png" or an image
// skin's name), the number of states an image skin holds side by side, and named strings
// ("@string/title" or "title"). The window kit installs the lookups of the skin it loads (see
// kit/skin.h); until then an image name is read as a file or Qt resource path, every image has
// one state and a string name stands for itself.
#pragma once

#include <QPixmap>
#include <QString>
#include <functional>

namespace kestrava::kit {

using SkinImageLookup = std::function<QPixmap(const QString& name)>;
using SkinStringLookup = std::function<QString(const QString& name)>;
using SkinStatesLookup = std::function<int(const QString& name)>;
using SkinDecodeAhead = std::function<void(const QString& name)>;

void SetSkinLookups(SkinImageLookup images, SkinStringLookup strings, SkinStatesLookup states = {},
                    SkinDecodeAhead decodeAhead = {});

// A null pixmap when the skin has no image of that name.
QPixmap SkinImage(const QString& name);
// Starts decoding a large image on another thread, for a SkinImage(name) soon after: the window
// goes on being built meanwhile. Nothing happens where the skin does not decode ahead.
void DecodeSkinImageAhead(const QString& name);
// How many equal states (normal, hover, pressed, ...) the image holds from left to right.
int SkinImageStates(const QString& name);
// The text of a named string; the name itself when the skin has none of that name.
QString SkinString(const QString& name);

}  // namespace kestrava::kit

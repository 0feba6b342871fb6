// How controls reach the loaded skin by name: images ("main:img_keboard_normal_png") and named
// strings ("@string/title" or "title"). The window kit installs the lookups of the skin it loads;
// until then an image name is read as a file or Qt resource path and a string name as itself.
#pragma once

#include <QPixmap>
#include <QString>
#include <functional>

namespace kestrava::kit {

using SkinImageLookup = std::function<QPixmap(const QString& name)>;
using SkinStringLookup = std::function<QString(const QString& name)>;

void SetSkinLookups(SkinImageLookup images, SkinStringLookup strings);

// A null pixmap when the skin has no image of that name.
QPixmap SkinImage(const QString& name);
// The text of a named string; the name itself when the skin has none of that name.
QString SkinString(const QString& name);

}  // namespace kestrava::kit

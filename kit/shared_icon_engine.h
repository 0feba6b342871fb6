// Icons made from PNG files (a style sheet's "qproperty-icon: url(...)", QIcon(path)) share one
// picture per file for the whole program. Qt's own file icons decode the file into a picture of
// their own each time, and its pixmap cache keys scaled icons by that picture: every window built
// anew from a layout with icons (the macro editor, on each open) added entries that were never
// asked for again, kept until the program ended.
#pragma once

#include <QIconEngine>
#include <QIconEnginePlugin>

namespace kestrava::kit {

class SharedIconEnginePlugin : public QIconEnginePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QIconEngineFactoryInterface_iid FILE "shared_icon_engine.json")

 public:
  // An empty engine: QIcon adds the file to it right after.
  QIconEngine* create(const QString& fileName = QString()) override;
};

// The program-wide picture of a PNG file, read once (on the UI thread, where pixmaps live); a
// null pixmap when the file cannot be read. Tests look at it to see that icons share.
QPixmap SharedFilePixmap(const QString& fileName);
// How many files have a shared picture.
int SharedFilePixmapCount();

}  // namespace kestrava::kit

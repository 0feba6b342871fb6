// Reads PNG files for every image the program loads, including the style sheet's. Qt's own PNG
// reader sits behind a search that loads every image-format plugin installed (and the libraries
// they bring) on the first picture decoded; a plugin that claims "png" ends that search at once.
#pragma once

#include <QImageIOPlugin>
#include <QString>

namespace kestrava::kit {

class PngImagePlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "png_image_plugin.json")

 public:
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
  QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override;
};

// Decodes a whole PNG file held in memory: premultiplied ARGB32 where the file has transparency,
// RGB32 where it has none. A null image when the data is not a PNG file, is damaged, or is larger
// than Qt's allocation limit for images (QImageReader::allocationLimit(), 256 MB unless changed);
// that last is said on standard error, naming origin (the file the data came from).
QImage DecodePng(const QByteArray& data, const QString& origin = {});

// Reads a PNG file now and decodes it on a thread of its own: the next time the program loads
// that file, in whatever way (a pixmap, an icon, a style sheet's picture), the reader hands out
// this picture instead of decoding the file again; once, and waiting for the decode if need be.
// For the pictures a window is about to need: its UI thread builds the window meanwhile. A file
// that cannot be read or is no PNG file is left to the readers; asking again before the file is
// loaded changes nothing.
void DecodePngAhead(const QString& file);

}  // namespace kestrava::kit

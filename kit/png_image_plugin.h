// Reads PNG files for every image the program loads, including the style sheet's. Qt's own PNG
// reader sits behind a search that loads every image-format plugin installed (and the libraries
// they bring) on the first picture decoded; a plugin that claims "png" ends that search at once.
#pragma once

#include <QImageIOPlugin>

namespace kestrava::kit {

class PngImagePlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "png_image_plugin.json")

 public:
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
  QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override;
};

// Decodes a whole PNG file held in memory: premultiplied ARGB32 where the file has transparency,
// RGB32 where it has none. A null image when the data is not a PNG file, is damaged, or is too large.
QImage DecodePng(const QByteArray& data);

}  // namespace kestrava::kit

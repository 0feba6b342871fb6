#include "kit/png_image_plugin.h"

#include <png.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QRgb>
#include <algorithm>
#include <bit>
#include <climits>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "kit/trace.h"

namespace kestrava::kit {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qint64 kSignatureSize = sizeof(kSignature) - 1;
constexpr const char* kFormat = "png";

// QImage's 32-bit formats hold 0xAARRGGBB in native byte order.
constexpr png_uint_32 kNativeArgb =
    std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

// In place, row by row: the form Qt paints from, so that no converted copy of a large picture is
// made (Qt converts those on threads of a pool it would start for it).
void Premultiply(QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) row[x] = qPremultiply(row[x]);
  }
}

bool LooksLikePng(QIODevice* device) {
  return device && device->peek(kSignatureSize) == kSignature;
}

// The same file however it was named: relative to the current folder or not, with "." or "..".
QString FileKey(const QString& file) { return QDir::cleanPath(QFileInfo(file).absoluteFilePath()); }

// Pictures decoded ahead, by file, until the reader takes them; the reader may run on any
// thread. One worker decodes them in the order asked, so that they do not crowd the UI thread off
// the processor; it ends when it has nothing left to do. A reader that wants a picture the worker
// has not begun decodes it itself rather than wait behind the others.
class DecodedAhead {
 public:
  static DecodedAhead& Instance() {
    static DecodedAhead instance;
    return instance;
  }

  ~DecodedAhead() {
    if (worker_.joinable()) worker_.join();
  }

  void Start(const QString& file) {
    // Opening a FIFO would wait for a writer, on the UI thread.
    if (!QFileInfo(file).isFile()) return;
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) return;
    QByteArray data = source.readAll();
    if (!data.startsWith(QByteArrayView(kSignature, kSignatureSize))) return;
    std::packaged_task<QImage()> decode(
        [data = std::move(data), file] { return DecodePng(data, file); });
    QString key = FileKey(file);
    const std::lock_guard lock(mutex_);
    if (!pictures_.try_emplace(key, decode.get_future()).second) return;
    queue_.push_back({std::move(key), std::move(decode)});
    if (working_) return;
    if (worker_.joinable()) worker_.join();  // done already: it ended with the queue empty
    working_ = true;
    worker_ = std::thread([this] { Work(); });
  }

  std::optional<QImage> Take(const QString& file) {
    std::future<QImage> decoded;
    std::packaged_task<QImage()> notBegun;
    {
      const std::lock_guard lock(mutex_);
      if (pictures_.empty()) return std::nullopt;
      const QString key = FileKey(file);
      auto entry = pictures_.extract(key);
      if (entry.empty()) return std::nullopt;
      decoded = std::move(entry.mapped());
      const auto queued = std::find_if(queue_.begin(), queue_.end(),
                                       [&key](const Decode& d) { return d.key == key; });
      if (queued != queue_.end()) {
        notBegun = std::move(queued->decode);
        queue_.erase(queued);
      }
    }
    if (notBegun.valid()) notBegun();
    return decoded.get();
  }

 private:
  struct Decode {
    QString key;
    std::packaged_task<QImage()> decode;
  };

  void Work() {
    for (;;) {
      std::packaged_task<QImage()> decode;
      {
        const std::lock_guard lock(mutex_);
        if (queue_.empty()) {
          working_ = false;
          return;
        }
        decode = std::move(queue_.front().decode);
        queue_.pop_front();
      }
      decode();
    }
  }

  std::mutex mutex_;
  std::map<QString, std::future<QImage>> pictures_;
  std::deque<Decode> queue_;
  bool working_ = false;
  std::thread worker_;
};

class PngHandler : public QImageIOHandler {
 public:
  bool canRead() const override {
    if (!LooksLikePng(device())) return false;
    setFormat(kFormat);
    return true;
  }

  bool read(QImage* image) override {
    const auto* file = qobject_cast<const QFile*>(device());
    if (file) {
      std::optional<QImage> ahead = DecodedAhead::Instance().Take(file->fileName());
      if (ahead && !ahead->isNull()) {
        *image = std::move(*ahead);
        return true;
      }
    }
    if (!LooksLikePng(device())) return false;
    QImage decoded = DecodePng(device()->readAll(), file ? file->fileName() : QString());
    if (decoded.isNull()) return false;
    *image = std::move(decoded);
    return true;
  }
};

}  // namespace

QImage DecodePng(const QByteArray& data, const QString& origin) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.constData(), static_cast<size_t>(data.size()))) {
    return {};
  }
  // Without a gamma of their own, 16-bit files are read as Qt reads them: already in sRGB, not
  // linear light (libpng's default for them, which would brighten them).
  png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  const bool transparent = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = kNativeArgb;
  // The size comes from the file's header, before any pixel: a small file may declare a picture
  // of gigabytes. Qt's allocation limit for images bounds it, as it bounds Qt's own readers.
  QImage image;
  const QSize size(static_cast<int>(std::min<png_uint_32>(png.width, INT_MAX)),
                   static_cast<int>(std::min<png_uint_32>(png.height, INT_MAX)));
  if (!QImageIOHandler::allocateImage(
          size, transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32, &image)) {
    Trace(QStringLiteral("picture %1 declares %2x%3 pixels, more than a picture may take (%4 MB); "
                         "not shown")
              .arg(origin.isEmpty() ? QStringLiteral("(in memory)") : origin)
              .arg(png.width)
              .arg(png.height)
              .arg(QImageReader::allocationLimit()));
    png_image_free(&png);
    return {};
  }
  if (!png_image_finish_read(&png, nullptr, image.bits(),
                             static_cast<png_int_32>(image.bytesPerLine()), nullptr)) {
    png_image_free(&png);
    return {};
  }
  if (transparent) Premultiply(image);
  return image;
}

void DecodePngAhead(const QString& file) { DecodedAhead::Instance().Start(file); }

QImageIOPlugin::Capabilities PngImagePlugin::capabilities(QIODevice* device,
                                                          const QByteArray& format) const {
  if (format == kFormat) return CanRead;
  if (format.isEmpty() && device && device->isReadable() && LooksLikePng(device)) return CanRead;
  return {};
}

QImageIOHandler* PngImagePlugin::create(QIODevice* device, const QByteArray& format) const {
  auto* handler = new PngHandler;
  handler->setDevice(device);
  handler->setFormat(format);
  return handler;
}

}  // namespace kestrava::kit

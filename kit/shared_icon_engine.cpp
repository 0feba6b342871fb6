#include "kit/shared_icon_engine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace kestrava::kit {

namespace {

QHash<QString, QPixmap>& SharedPixmaps() {
  static QHash<QString, QPixmap> pixmaps;
  return pixmaps;
}

// Pixmaps must go while the application object is still there, not with the statics after it.
void ReleaseSharedPixmaps() { SharedPixmaps().clear(); }

// Hands everything to a plain icon built from the shared pictures: its pixmaps are those
// pictures, so the scaled ones Qt caches for them are found again by the next icon of the file.
class SharedIconEngine : public QIconEngine {
 public:
  SharedIconEngine() = default;
  SharedIconEngine(const SharedIconEngine& other) : QIconEngine(other), icon_(other.icon_) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon_.paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon_.pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    return icon_.pixmap(size, scale, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon_.actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon_.availableSizes(mode, state);
  }
  void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
    icon_.addPixmap(pixmap, mode, state);
  }
  void addFile(const QString& fileName, const QSize&, QIcon::Mode mode,
               QIcon::State state) override {
    const QPixmap shared = SharedFilePixmap(fileName);
    if (!shared.isNull()) icon_.addPixmap(shared, mode, state);
  }
  bool isNull() override { return icon_.isNull(); }
  QString key() const override { return QStringLiteral("kestrava.shared"); }
  QIconEngine* clone() const override { return new SharedIconEngine(*this); }

 private:
  QIcon icon_;
};

}  // namespace

QIconEngine* SharedIconEnginePlugin::create(const QString&) { return new SharedIconEngine; }

QPixmap SharedFilePixmap(const QString& fileName) {
  const QString path =
      fileName.startsWith(QLatin1Char(':')) ? fileName : QFileInfo(fileName).absoluteFilePath();
  QHash<QString, QPixmap>& pixmaps = SharedPixmaps();
  static const bool releasedAtExit = [] {
    qAddPostRoutine(ReleaseSharedPixmaps);
    return true;
  }();
  (void)releasedAtExit;
  auto found = pixmaps.constFind(path);
  if (found != pixmaps.constEnd()) return *found;
  QPixmap pixmap;
  // A file that cannot be read is tried again next time: it may be there by then.
  if (!pixmap.load(path)) return pixmap;
  pixmaps.insert(path, pixmap);
  return pixmap;
}

int SharedFilePixmapCount() { return static_cast<int>(SharedPixmaps().size()); }

}  // namespace kestrava::kit

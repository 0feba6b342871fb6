// kestrava-icon-generator: draws the program's icon at build time, a keyboard whose keys glow in
// the colours of its lighting, on a dark rounded tile. Writes the hicolor theme's PNGs and the
// skin's window and tray icon.
//
//   kestrava-icon-generator HICOLOR_DIR ICON_NAME LOGO_PNG SIZE...
//
// SIZE: the hicolor theme's sizes to draw, in pixels.
//
// Each size is laid out on whole pixels of its own, so that the small ones stay sharp.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// The skin's icon: large enough for a tray or task bar at 200%, small enough to hold in memory.
constexpr int kLogoSize = 128;
constexpr int kSmallestSize = 16;

// Proportions, in parts of the icon's size.
constexpr double kTileMargin = 0.04;
constexpr double kTileRadius = 0.22;
constexpr double kBodySideMargin = 0.09;
constexpr double kBodyRadius = 0.05;
constexpr double kBodyPadding = 0.035;
constexpr double kGlowRadius = 0.62;
// Columns of keys: about one per this many pixels, within these bounds.
constexpr double kPixelsPerColumn = 5.0;
constexpr int kFewestColumns = 4;
constexpr int kMostColumns = 10;
// From this size on the keyboard lights the tile around it; from the next, keycaps get a face.
constexpr int kGlowFromSize = 48;
constexpr int kShadedFromSize = 128;
// Tiny sizes use the whole square: a margin there costs a key.
constexpr int kFullBleedBelowSize = 32;

// Lighting colours across the keyboard, hue in degrees from the left column to the right one.
constexpr int kHueLeft = 190;
constexpr int kHueSpan = 240;
constexpr int kKeySaturation = 170;
constexpr int kGlowAlpha = 95;

const QColor kTileTop(0x2c, 0x33, 0x45);
const QColor kTileBottom(0x12, 0x15, 0x1d);
const QColor kBody(0x0b, 0x0d, 0x12);
const QColor kBodyEdge(0x5a, 0x64, 0x7a);

int Px(double part, int size) { return static_cast<int>(std::lround(part * size)); }

QColor KeyColor(double across) {
  const int hue = (kHueLeft + static_cast<int>(std::lround(across * kHueSpan))) % 360;
  return QColor::fromHsv(hue, kKeySaturation, 255);
}

void DrawKey(QPainter& p, const QRectF& key, const QColor& light, int size) {
  if (size < kShadedFromSize) {
    p.fillRect(key, light);
    return;
  }
  const qreal radius = size / 96.0;
  p.setBrush(light.darker(170));
  p.drawRoundedRect(key, radius, radius);
  // The keycap's top face, lit from above.
  const qreal inset = key.width() * 0.12;
  const QRectF top = key.adjusted(inset, inset * 0.5, -inset, -inset * 1.5);
  QLinearGradient face(top.topLeft(), top.bottomLeft());
  face.setColorAt(0, light.lighter(120));
  face.setColorAt(1, light);
  p.setBrush(face);
  p.drawRoundedRect(top, radius, radius);
}

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);

  // The tile.
  const int margin = size < kFullBleedBelowSize ? 0 : Px(kTileMargin, size);
  const QRectF tile(margin, margin, size - 2 * margin, size - 2 * margin);
  QPainterPath tileShape;
  tileShape.addRoundedRect(tile, kTileRadius * size, kTileRadius * size);
  QLinearGradient tileShade(tile.topLeft(), tile.bottomLeft());
  tileShade.setColorAt(0, kTileTop);
  tileShade.setColorAt(1, kTileBottom);
  p.fillPath(tileShape, tileShade);

  // Square keys on whole pixels; the keyboard is as tall as its rows and sits in the middle.
  const int columns = std::clamp(static_cast<int>(std::lround(size / kPixelsPerColumn)),
                                 kFewestColumns, kMostColumns);
  const int rows = columns >= 7 ? 4 : 3;  // the last row holds the space bar
  const int side = size < kFullBleedBelowSize ? 1 : Px(kBodySideMargin, size);
  const int pad = std::max(1, Px(kBodyPadding, size));
  const int gap = std::max(1, size / 64);
  const int innerWidth = size - 2 * side - 2 * pad;
  const int key = (innerWidth - gap * (columns - 1)) / columns;
  const int gridWidth = key * columns + gap * (columns - 1);
  const int gridHeight = key * rows + gap * (rows - 1);
  const QRect grid((size - gridWidth) / 2, (size - gridHeight) / 2, gridWidth, gridHeight);
  const QRect body = grid.adjusted(-pad, -pad, pad, pad);

  // Its light spills onto the tile.
  if (size >= kGlowFromSize) {
    p.save();
    p.setClipPath(tileShape);
    QRadialGradient glow(QPointF(body.center()), kGlowRadius * size);
    glow.setColorAt(0, QColor::fromHsv((kHueLeft + kHueSpan / 2) % 360, 200, 255, kGlowAlpha));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(tile, glow);
    p.restore();
  }
  const qreal bodyRadius = std::max(1.0, kBodyRadius * size);
  if (size >= kFullBleedBelowSize) {
    const int edge = std::max(1, size / 96);
    p.setBrush(kBodyEdge);
    p.drawRoundedRect(QRectF(body.adjusted(-edge, -edge, edge, edge)), bodyRadius, bodyRadius);
  }
  p.setBrush(kBody);
  p.drawRoundedRect(QRectF(body), bodyRadius, bodyRadius);

  auto keyRect = [&](int column, int row, int span) {
    return QRectF(grid.left() + column * (key + gap), grid.top() + row * (key + gap),
                  span * key + (span - 1) * gap, key);
  };
  auto across = [&](double column) { return column / (columns - 1); };
  for (int row = 0; row + 1 < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      DrawKey(p, keyRect(column, row, 1), KeyColor(across(column)), size);
    }
  }
  // Bottom row: one or two keys at each end, the space bar between.
  const int last = rows - 1;
  const int ends = columns >= 7 ? 2 : 1;
  for (int i = 0; i < ends; ++i) {
    DrawKey(p, keyRect(i, last, 1), KeyColor(across(i)), size);
    const int column = columns - 1 - i;
    DrawKey(p, keyRect(column, last, 1), KeyColor(across(column)), size);
  }
  DrawKey(p, keyRect(ends, last, columns - 2 * ends), KeyColor(across((columns - 1) / 2.0)), size);
  p.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush()) {
    std::fprintf(stderr, "kestrava-icon-generator: cannot write %s: %s\n", qPrintable(path),
                 qPrintable(file.errorString()));
    return false;
  }
  return true;
}

// A Windows icon file with one PNG image per size (Windows Vista and later read PNG entries of
// any size): the 6-byte header, a 16-byte entry per image, then the images.
QByteArray Ico(const std::vector<int>& sizes) {
  std::vector<QByteArray> images;
  for (int size : sizes) images.push_back(Png(DrawIcon(size)));
  QByteArray out;
  auto put16 = [&out](int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
  };
  auto put32 = [&](qint64 v) {
    put16(static_cast<int>(v & 0xFFFF));
    put16(static_cast<int>((v >> 16) & 0xFFFF));
  };
  put16(0);  // reserved
  put16(1);  // an icon, not a cursor
  put16(static_cast<int>(sizes.size()));
  qint64 offset = 6 + 16 * static_cast<qint64>(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int side = sizes[i] >= 256 ? 0 : sizes[i];  // 0 stands for 256
    out.append(static_cast<char>(side));
    out.append(static_cast<char>(side));
    out.append('\0');  // no palette
    out.append('\0');
    put16(1);   // colour planes
    put16(32);  // bits per pixel
    put32(images[i].size());
    put32(offset);
    offset += images[i].size();
  }
  for (const QByteArray& image : images) out.append(image);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's icon for Windows executables and shortcuts.
  if (argc == 3 && std::string_view(argv[1]) == "--ico") {
    return WriteFile(QString::fromLocal8Bit(argv[2]), Ico({16, 20, 24, 32, 40, 48, 64, 256})) ? 0
                                                                                              : 1;
  }
  constexpr int kFirstSize = 4;
  constexpr int kLargestSize = 1024;
  if (argc <= kFirstSize) {
    std::fprintf(stderr,
                 "usage: kestrava-icon-generator HICOLOR_DIR ICON_NAME LOGO_PNG SIZE...\n"
                 "       kestrava-icon-generator --ico ICO_FILE\n");
    return 2;
  }
  const QString hicolor = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = kFirstSize; i < argc; ++i) {
    bool number = false;
    const int size = QString::fromLocal8Bit(argv[i]).toInt(&number);
    if (!number || size < kSmallestSize || size > kLargestSize) {
      std::fprintf(stderr, "kestrava-icon-generator: bad size %s\n", argv[i]);
      return 2;
    }
    const QString path = QStringLiteral("%1/%2x%2/apps/%3.png").arg(hicolor).arg(size).arg(name);
    if (!WriteFile(path, Png(DrawIcon(size)))) return 1;
  }
  return WriteFile(QString::fromLocal8Bit(argv[3]), Png(DrawIcon(kLogoSize))) ? 0 : 1;
}

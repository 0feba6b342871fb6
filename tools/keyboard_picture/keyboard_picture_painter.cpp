/*
 * Paints the whole keyboard in one look onto a transparent image, working in logical pixels that
 * the device pixel ratio turns into real ones. The case goes down first, then each key of the
 * table cuts its own region out of it and builds rim, skirt, face and caption there. All looks
 * share one geometry, so a key covers the same region in every picture. The demo picture works the
 * other way round: key colours first, then the normal picture over them, so that the colours come
 * through at the rims.
 */
#include "tools/keyboard_picture/keyboard_picture_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace kestrava::tools {

namespace {

using Picture = KeyboardPicturePainter::Picture;

constexpr double kCaseRadius = 14;
constexpr double kPlateRadius = 6;
constexpr double kRegionRadius = 5;
constexpr double kRimWidth = 2;  // the coloured edge between the region's border and the keycap
constexpr double kCapRadius = 4;
constexpr const char* kFontFamily = "DejaVu Sans";
constexpr int kLetterPixels = 13;
constexpr int kShiftedPixels = 10;
constexpr int kWordPixels = 10;
constexpr int kSmallestWordPixels = 7;
constexpr int kIndicatorPixels = 7;
constexpr double kCaptionPadding = 1;
constexpr int kNarrowStretch = 85;  // percent

// One look of a key: the rim around it, the skirt of the cap, the gradient of its top face.
struct KeyLook {
  QColor rim;  // transparent: the key's own colour shows there
  QColor skirt;
  QColor faceTop;
  QColor faceBottom;
  QColor caption;
  double faceDrop;  // a held key's face sits lower
};

// The rim's zero alpha makes DrawKey leave the ring it has cleared unpainted.
const KeyLook kNormalLook{Qt::transparent,          QColor(0x1d, 0x20, 0x26),
                          QColor(0x3c, 0x41, 0x4c), QColor(0x2e, 0x32, 0x3b),
                          QColor(0xe4, 0xe7, 0xed), 0};
const KeyLook kHoverLook{QColor(0x7d, 0xd3, 0xfc),
                         QColor(0x26, 0x3a, 0x4e),
                         QColor(0x55, 0x63, 0x77),
                         QColor(0x42, 0x4d, 0x5e),
                         Qt::white,
                         0};
const KeyLook kMarkedLook{QColor(0xff, 0xb3, 0x66), QColor(0xa8, 0x4d, 0x00),
                          QColor(0xff, 0x9f, 0x43), QColor(0xf0, 0x7c, 0x12),
                          QColor(0x1c, 0x12, 0x06), 0};
const KeyLook kPressedLook{QColor(0xff, 0x8a, 0x1f), QColor(0x7a, 0x38, 0x00),
                           QColor(0xd9, 0x6c, 0x10), QColor(0xc0, 0x5a, 0x08),
                           QColor(0x1c, 0x12, 0x06), 1.5};

// Right and bottom are exclusive, so the plain difference is the full size: edges at 18 and 54
// give a width of 36.
QRectF RegionRect(const KeyboardKey& key) {
  const kit::KeyRect r = KeyboardLayout::RectOf(key);
  return QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QPainterPath Rounded(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// Sizes in logical pixels; the 2x pictures get twice the pixels through the device pixel ratio.
QFont Font(int pixels, QFont::Weight weight) {
  QFont font(kFontFamily);
  font.setPixelSize(pixels);
  font.setWeight(weight);
  // Unhinted outlines are not snapped to the pixel grid, so captions keep the same proportions at
  // both scales.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

void DrawCase(QPainter& p) {
  // Set half a pixel in, the one-pixel outline falls wholly inside the picture: the left stroke
  // covers 0 to 1, the right one 931 to 932.
  const QRectF outer(0.5, 0.5, KeyboardLayout::kImageWidth - 1, KeyboardLayout::kImageHeight - 1);
  QLinearGradient body(outer.topLeft(), outer.bottomLeft());
  body.setColorAt(0, QColor(0x26, 0x29, 0x31));
  body.setColorAt(1, QColor(0x14, 0x16, 0x1a));
  p.setPen(QPen(QColor(0x3a, 0x3f, 0x4a), 1));
  p.setBrush(body);
  p.drawPath(Rounded(outer, kCaseRadius));
  p.setPen(QPen(QColor(255, 255, 255, 20), 1));
  p.setBrush(Qt::NoBrush);
  // One pixel further in with a radius one smaller, the highlight stays parallel to the outline
  // round the corners.
  p.drawPath(Rounded(outer.adjusted(1, 1, -1, -1), kCaseRadius - 1));

  // The plate under the keys shows in the gaps between the blocks.
  const double m = KeyboardLayout::kCaseMargin;
  const QRectF plate(m - 4, m - 4, KeyboardLayout::kFieldWidthUnits * KeyboardLayout::kUnit + 8,
                     KeyboardLayout::kFieldHeightUnits * KeyboardLayout::kUnit + 8);
  // Without this the highlight's pen would outline the plate as well.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x0e, 0x10, 0x13));
  p.drawPath(Rounded(plate, kPlateRadius));
}

// Lock lights above the keypad, where a full-size board has them.
void DrawIndicators(QPainter& p) {
  const double unit = KeyboardLayout::kUnit;
  const double left = KeyboardLayout::kCaseMargin + 18.5 * unit;
  const double centreY = KeyboardLayout::kCaseMargin + 0.38 * unit;
  const char* labels[] = {"NUM", "CAPS", "SCROLL"};
  p.setFont(Font(kIndicatorPixels, QFont::DemiBold));
  for (int i = 0; i < 3; ++i) {
    // Three equal columns share four units: 160 / 3 is about 53.3 pixels each, which puts the
    // centres near 782.7, 836 and 889.3.
    const double cx = left + (i + 0.5) * (4.0 * unit / 3);
    // Needed on each pass, since the label drawn before left its own pen set.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x2f, 0x38));
    p.drawEllipse(QPointF(cx, centreY), 3, 3);
    p.setPen(QColor(0x8a, 0x91, 0x9e));
    p.drawText(QRectF(cx - unit / 2, centreY + 6, unit, 10), Qt::AlignHCenter | Qt::AlignTop,
               labels[i]);
  }
}

void DrawCaption(QPainter& p, const KeyboardKey& key, const QRectF& face, const QColor& colour) {
  const QString caption = QString::fromUtf8(key.caption);
  if (caption.isEmpty()) return;
  p.setPen(colour);
  const QStringList lines = caption.split(u'\n');
  if (lines.size() == 2) {
    // The two boxes overlap, which brings the symbols closer together than plain halves would: on
    // a face 27 high the upper spans 1 to 14.5 and the lower 11.5 to 25.
    const QRectF upper(face.left(), face.top() + 1, face.width(), face.height() / 2);
    const QRectF lower(face.left(), face.center().y() - 2, face.width(), face.height() / 2);
    QColor dim = colour;
    dim.setAlphaF(0.7);
    p.setPen(dim);
    p.setFont(Font(kShiftedPixels, QFont::Normal));
    p.drawText(upper, Qt::AlignCenter, lines[0]);
    p.setPen(colour);
    p.setFont(Font(kLetterPixels - 1, QFont::DemiBold));
    p.drawText(lower, Qt::AlignCenter, lines[1]);
    return;
  }
  const QRectF room = face.adjusted(kCaptionPadding, 0, -kCaptionPadding, 0);
  if (caption.size() == 1) {
    p.setFont(Font(kLetterPixels, QFont::DemiBold));
  } else {
    // Words narrow, then shrink, until they fit their key: "PrtSc" must not spill over a
    // one-unit cap.
    QFont font = Font(kWordPixels, QFont::Medium);
    // Holds the font by reference, so each call measures the stretch and size set so far.
    auto fits = [&] { return QFontMetricsF(font).horizontalAdvance(caption) <= room.width(); };
    if (!fits()) font.setStretch(kNarrowStretch);
    // Takes at most three steps, from 10 down to 7 pixels; a word still too wide at 7 is drawn at
    // that size all the same.
    while (!fits() && font.pixelSize() > kSmallestWordPixels)
      font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
  }
  p.drawText(room, Qt::AlignCenter, caption);
}

void DrawKey(QPainter& p, const KeyboardKey& key, const KeyLook& look) {
  const QRectF region = RegionRect(key);
  const QPainterPath regionPath = Rounded(region, kRegionRadius);
  // Clear the region first: the rim stays see-through unless the look paints it.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  // Clear mode removes the case and plate already painted here; ordinary drawing with a
  // transparent colour would leave them as they are.
  p.fillPath(regionPath, Qt::transparent);
  // Back to normal painting, or the fills below would erase too.
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (look.rim.alpha() > 0) p.fillPath(regionPath, look.rim);

  const QRectF skirt = region.adjusted(kRimWidth, kRimWidth, -kRimWidth, -kRimWidth);
  p.fillPath(Rounded(skirt, kCapRadius), look.skirt);
  // The drop moves top and bottom alike, so a held face keeps its height: in a skirt 32 high it
  // runs from 1.5 to 28.5, and pressed from 3 to 30.
  const QRectF face = skirt.adjusted(2.5, 1.5 + look.faceDrop, -2.5, -3.5 + look.faceDrop);
  QLinearGradient gradient(face.topLeft(), face.bottomLeft());
  gradient.setColorAt(0, look.faceTop);
  gradient.setColorAt(1, look.faceBottom);
  p.fillPath(Rounded(face, kCapRadius - 1), gradient);
  // A faint highlight along the face's upper edge reads as a lit, slightly domed cap.
  p.setPen(QPen(QColor(255, 255, 255, 28), 1));
  // The 3 pixels at either end match the radius of the face's corners, so the line keeps to the
  // straight part of the edge.
  p.drawLine(QPointF(face.left() + 3, face.top() + 0.5),
             QPointF(face.right() - 3, face.top() + 0.5));
  DrawCaption(p, key, face, look.caption);
}

// The default serves kNormal; kDemo does not get here, as Draw returns before it asks for a look.
// The looks are static objects, so the reference stays valid.
const KeyLook& LookOf(Picture picture) {
  switch (picture) {
    case Picture::kFloating:
      return kHoverLook;
    case Picture::kChecked:
      return kMarkedLook;
    case Picture::kPressed:
      return kPressedLook;
    default:
      return kNormalLook;
  }
}

}  // namespace

QImage KeyboardPicturePainter::Draw(Picture picture, int scale) {
  QImage image(KeyboardLayout::kImageWidth * scale, KeyboardLayout::kImageHeight * scale,
               QImage::Format_ARGB32_Premultiplied);
  // Set before the painter opens, so that the drawing below uses the same 932 x 292 coordinates at
  // either scale.
  image.setDevicePixelRatio(scale);
  // A new QImage has undefined pixels, and nothing later paints outside the case's rounded
  // corners.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  if (picture == Picture::kDemo) {
    // What the control paints with no key hovered or marked: colours, then the background.
    for (const KeyboardKey& key : KeyboardLayout::Keys()) {
      const kit::KeyRect r = KeyboardLayout::RectOf(key);
      // Square corners do no harm: the opaque plate of the normal picture covers what lies outside
      // each rounded region.
      p.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top),
                 QColor::fromRgb(KeyboardLayout::ColorOf(key)));
    }
    // Recurses once only, as kNormal skips this branch. Both images carry the same pixel ratio, so
    // they match pixel for pixel.
    p.drawImage(QPointF(0, 0), Draw(Picture::kNormal, scale));
    return image;
  }

  DrawCase(p);
  if (picture == Picture::kNormal) DrawIndicators(p);
  const KeyLook& look = LookOf(picture);
  for (const KeyboardKey& key : KeyboardLayout::Keys()) DrawKey(p, key, look);
  return image;
}

}  // namespace kestrava::tools

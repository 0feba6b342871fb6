// The icon files drawn at build time: every hicolor size is that size, a rounded tile with
// transparent corners and a keyboard in the middle, and the skin's .ico holds every size in a
// form the window kit reads.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QString>
#include <QStringList>

namespace {

QStringList Sizes() { return QString(KESTRAVA_ICON_SIZES).split(','); }

TEST(IconFiles, EveryThemeSizeIsATileWithTransparentCorners) {
  for (const QString& text : Sizes()) {
    SCOPED_TRACE(text.toStdString());
    const int size = text.toInt();
    const QString file =
        QStringLiteral("%1/%2x%2/apps/%3.png").arg(KESTRAVA_HICOLOR_DIR, text, KESTRAVA_APP_ID);
    const QImage icon(file);
    ASSERT_FALSE(icon.isNull()) << file.toStdString();
    EXPECT_EQ(icon.size(), QSize(size, size));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    // Lit keys, not only the dark tile: some pixel is bright and coloured.
    bool lit = false;
    for (int y = 0; y < size && !lit; ++y) {
      for (int x = 0; x < size && !lit; ++x) {
        const QColor c = icon.pixelColor(x, y);
        lit = c.value() > 200 && c.saturation() > 100;
      }
    }
    EXPECT_TRUE(lit);
  }
}

TEST(IconFiles, SkinIconHoldsEverySizeTheSystemPicksFrom) {
  QImageReader reader(QStringLiteral(KESTRAVA_LOGO_ICO));
  ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
  QSet<int> sizes;
  for (int i = 0; i < reader.imageCount(); ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << i << ": " << reader.errorString().toStdString();
    EXPECT_EQ(image.width(), image.height());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    sizes.insert(image.width());
  }
  EXPECT_EQ(sizes, (QSet<int>{16, 24, 32, 48, 64, 256}));
}

}  // namespace

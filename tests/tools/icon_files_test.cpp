// The icon files drawn at build time: every hicolor size is that size, a rounded tile with
// transparent corners and a keyboard in the middle, and the skin's icon is the same drawing.
#include <gtest/gtest.h>

#include <QImage>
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

TEST(IconFiles, SkinIconIsTheTileAtTrayAndTaskBarSize) {
  const QImage icon(QStringLiteral(KESTRAVA_LOGO_PNG));
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSize(128, 128));
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(64, 64)), 255);
}

}  // namespace

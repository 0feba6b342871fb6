// Qt finds its own PNG reader only after loading every image-format plugin installed (and the
// libraries they bring); the programs' pictures must load without any of them. A process of its
// own: Qt's PNG writer, which other tests use, loads them all.
#include <gtest/gtest.h>
#include <png.h>

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <array>

#include "kit/skin_lookup.h"

namespace {

constexpr int kSide = 5;

TEST(PngPluginLoading, PicturesLoadWithoutQtsImagePlugins) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("picture.png"));
  std::array<unsigned char, kSide * kSide * 4> pixels{};
  pixels.fill(0x80);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = kSide;
  png.height = kSide;
  png.format = PNG_FORMAT_RGBA;
  ASSERT_TRUE(png_image_write_to_file(&png, QFile::encodeName(path).constData(), 0, pixels.data(),
                                      0, nullptr));

  EXPECT_EQ(kestrava::kit::SkinImage(path).size(), QSize(kSide, kSide));
  EXPECT_EQ(QImage(path).size(), QSize(kSide, kSide));

  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  EXPECT_FALSE(maps.readAll().contains("/imageformats/")) << "an image-format plugin was loaded";
}

}  // namespace

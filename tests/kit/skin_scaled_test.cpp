// The skin on a screen scaled to 200% (this program runs with QT_SCALE_FACTOR=2): images that
// have an "@2x" file come from it, drawn sharp at the size of the plain one.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>

#include "kit/resource_provider.h"
#include "kit/skin.h"
#include "tests/kit/test_skin.h"

namespace kestrava::kit {
namespace {

using testing::TestSkinFolder;

TEST(ScaledSkin, TakesTheDoubleSizeFileWhereThereIsOne) {
  ASSERT_GE(qGuiApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
  for (const bool decodedAhead : {false, true}) {
    Skin skin(ResourceProvider::FromFolder(TestSkinFolder()));
    for (const char* name : {"main:keyboard_png", "skin_keys"}) {
      SCOPED_TRACE(::testing::Message() << name << (decodedAhead ? ", decoded ahead" : ""));
      if (decodedAhead) skin.DecodeAhead(QString::fromUtf8(name));
      const QPixmap image = skin.Image(QString::fromUtf8(name));
      EXPECT_EQ(image.size(), QSize(16, 8)) << "the @2x file's pixels";
      EXPECT_EQ(image.devicePixelRatio(), 2.0);
      EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(8, 4)) << "laid out as the plain one";
    }
  }
}

}  // namespace
}  // namespace kestrava::kit

// A skin that cannot make the main window: the layout's loader says nothing is there, and the
// program names the file to blame on standard error and in a plain box (the skin's own box may be
// as damaged as the rest).
#include "kit/skin_damage.h"

#include <gtest/gtest.h>

#include <QDir>

#include "kit/message_box.h"
#include "tests/kit/test_skin.h"
#include "tests/kit/trace_capture.h"
#include "tests/support/message_box_answerer.h"
#include "tests/support/temp_folder.h"

namespace kestrava::kit {
namespace {

using testing::BoxAnswerer;
using testing::TestSkinFolder;
using testing::TraceCapture;

class SkinDamageTest : public testing::SkinFixture {};

TEST_F(SkinDamageTest, ALayoutThatDoesNotLoadIsNamedInAPlainBox) {
  const QString index = TestSkinFolder() + QStringLiteral("/uires.idx");
  const struct {
    const char* layout;
    QString blamed;
  } cases[] = {
      {"LAYOUT:broken", TestSkinFolder() + QStringLiteral("/layout/broken.ui")},
      {"LAYOUT:missing_file", TestSkinFolder() + QStringLiteral("/layout/not_there.ui")},
      {"LAYOUT:not_listed", index},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const QString layout = QString::fromUtf8(c.layout);
    ASSERT_EQ(loader.Load(layout), nullptr);
    TraceCapture traces;
    BoxAnswerer answerer{QStringLiteral("OK")};
    EXPECT_EQ(SkinDamage::Report(skin->Resources(), layout, QStringLiteral("Warning")),
              SkinDamage::kExitStatus);
    ASSERT_TRUE(answerer.shown.has_value());
    EXPECT_TRUE(answerer.pressed);
    EXPECT_FALSE(answerer.shown->fromSkin) << "the skin has a box of its own, not used here";
    EXPECT_EQ(answerer.shown->title, QStringLiteral("Warning"));
    const QString blamed = QDir::toNativeSeparators(c.blamed);
    EXPECT_EQ(answerer.shown->text, QString::fromUtf8(SkinDamage::kText).arg(blamed));
    EXPECT_EQ(traces.CountContaining({layout, blamed}), 1)
        << traces.Lines().join(u'\n').toStdString();
  }
}

TEST(SkinDamage, WithoutAnIndexTheIndexIsToBlame) {
  testing::TempFolder folder;
  // The kit's paths use '/', whatever the system's separator.
  const QString root = QDir::fromNativeSeparators(QString::fromStdString(folder.Path().string()));
  TraceCapture quiet;
  EXPECT_EQ(SkinDamage::FileToBlame(ResourceProvider::FromFolder(root),
                                    QStringLiteral("LAYOUT:XML_MAINWND")),
            root + QStringLiteral("/uires.idx"));
}

}  // namespace
}  // namespace kestrava::kit

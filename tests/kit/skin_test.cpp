/*
 * Follows a skin from its files to the application: an index maps resource names to files, named
 * strings and colours are parsed from XML, images are found and decoded, and the result is applied
 * to the QApplication or served to controls through the lookup functions. Bad input is expected to
 * be survivable everywhere: the caller gets an empty value or the text as written, and the cause
 * is reported on standard error or in a list of problems. TraceCapture counts those reports, so it
 * has to exist before the call that makes them.
 */
#include "kit/skin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "kit/skin_lookup.h"
#include "tests/kit/test_skin.h"
#include "tests/kit/trace_capture.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace kestrava::kit {
namespace {

using testing::TestSkinFolder;
using testing::TraceCapture;

// The same skin from a folder and compiled into the program reads the same.
class ResourceProviderTest : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the source: true reads the skin compiled into the program, false the one
  // in the folder.
  static ResourceProvider Make() {
    return GetParam()
               ? ResourceProvider::FromQtResources(QString::fromUtf8(testing::kTestSkinResources))
               : ResourceProvider::FromFolder(TestSkinFolder());
  }
};

TEST_P(ResourceProviderTest, ReadsListedResourcesByNameInAnyLetterCase) {
  const ResourceProvider resources = Make();
  ASSERT_TRUE(resources.HasIndex());
  for (const char* name : {"LAYOUT:XML_MAINWND", "layout:xml_mainwnd", "Translator:Lang_CN"}) {
    SCOPED_TRACE(name);
    const std::optional<QByteArray> bytes = resources.Read(QString::fromUtf8(name));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_FALSE(bytes->isEmpty());
  }
  EXPECT_TRUE(
      resources.Read(QStringLiteral("layout:xml_mainwnd"))->contains("<class>dlg_main</class>"));
}

// Two ways to be missing give two messages: "LAYOUT:macro" is not in the index at all, while
// "LAYOUT:missing_file" is listed but its file does not exist, so the message names that file.
// Only Read reports; Has stays silent so that code can probe for optional resources.
TEST_P(ResourceProviderTest, NamesAMissingResourceOnStandardErrorAndGivesNothing) {
  const ResourceProvider resources = Make();
  TraceCapture traces;
  EXPECT_FALSE(resources.Has(QStringLiteral("LAYOUT:macro")));
  EXPECT_EQ(traces.Lines().size(), 0) << "asking whether it is there says nothing";

  EXPECT_FALSE(resources.Read(QStringLiteral("LAYOUT:macro")).has_value());
  EXPECT_EQ(traces.CountContaining({QStringLiteral("LAYOUT:macro"), QStringLiteral("not listed")}),
            1);

  EXPECT_FALSE(resources.Read(QStringLiteral("LAYOUT:missing_file")).has_value());
  EXPECT_EQ(traces.CountContaining(
                {QStringLiteral("LAYOUT:missing_file"), QStringLiteral("not_there.ui")}),
            1);
}

// Bool() yields false and true, so each TEST_P above runs once per source.
INSTANTIATE_TEST_SUITE_P(FolderAndQtResources, ResourceProviderTest, ::testing::Bool());

TEST(ResourceProvider, AFolderWithoutIndexIsNamedAndHasNoResources) {
  testing::TempFolder folder;
  TraceCapture traces;
  // Building the provider already reports the missing index, so the count is taken before Read is
  // tried.
  const ResourceProvider resources =
      ResourceProvider::FromFolder(QString::fromStdString(folder.Path().string()));
  EXPECT_FALSE(resources.HasIndex());
  EXPECT_EQ(traces.CountContaining(
                {QString::fromStdString(folder.Path().string()), QStringLiteral("uires.idx")}),
            1);
  EXPECT_FALSE(resources.Read(QStringLiteral("values:string")).has_value());
}

// What the index names may be something other than a plain file: a FIFO (opening it waits for a
// writer, at start-up), a device, a folder. Each is missing to the skin and named on standard
// error, and nothing waits. A read that does wait on its FIFO is released by opening the FIFO's
// other end, and reported.
TEST(ResourceProvider, SpecialFilesAreMissingAndNamed) {
  // A stat and a failed open take microseconds; a read that waits on its FIFO waits for ever.
  constexpr std::chrono::seconds kReadLimit{5};
  enum class Kind { kFifo, kLinkToDevice, kFolder };
  using Missing = std::function<bool(const QString& folder)>;
  // This and the functions below return true when the skin treats the resource as missing. Each
  // builds its own provider or skin, so that all the file access, including reading the index,
  // happens on the thread that runs it.
  const Missing layout = [](const QString& folder) {
    return !ResourceProvider::FromFolder(folder).Read(QStringLiteral("LAYOUT:main")).has_value();
  };
  const Missing strings = [](const QString& folder) {
    const Skin skin(ResourceProvider::FromFolder(folder));
    return skin.Strings().Size() == 0;
  };
  const Missing picture = [](const QString& folder) {
    const Skin skin(ResourceProvider::FromFolder(folder));
    return skin.Image(QStringLiteral("main:bg_png")).isNull();
  };
  // The early decoding and the later Image() call both have to cope with the special file without
  // waiting.
  const Missing pictureAhead = [](const QString& folder) {
    const Skin skin(ResourceProvider::FromFolder(folder));
    skin.DecodeAhead(QStringLiteral("main:bg_png"));
    return skin.Image(QStringLiteral("main:bg_png")).isNull();
  };
  const Missing index = [](const QString& folder) {
    return !ResourceProvider::FromFolder(folder).HasIndex();
  };
  const struct {
    const char* name;
    const char* file;
    Kind kind;
    Missing missing;
  } cases[] = {
      {"FIFO as a layout", "main.ui", Kind::kFifo, layout},
      {"FIFO as the named strings", "strings.xml", Kind::kFifo, strings},
      {"FIFO as a picture", "bg.png", Kind::kFifo, picture},
      {"FIFO as a picture decoded ahead", "bg.png", Kind::kFifo, pictureAhead},
      {"FIFO as the index", "uires.idx", Kind::kFifo, index},
      {"link to a device as a layout", "main.ui", Kind::kLinkToDevice, layout},
      {"folder as the named strings", "strings.xml", Kind::kFolder, strings},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    const std::filesystem::path file = folder.Path() / c.file;
    // When the index itself is the special file, a regular one must not be written first, as it
    // would occupy the name.
    if (std::string_view(c.file) != ResourceProvider::kIndexFile) {
      folder.Write(ResourceProvider::kIndexFile,
                   "LAYOUT:main = main.ui\nvalues:string = strings.xml\nmain:bg_png = bg.png\n");
    }
    switch (c.kind) {
      case Kind::kFifo:
        ASSERT_TRUE(testing::MakeFifo(file));
        break;
      case Kind::kLinkToDevice:
        // A link gives a path that leads to a device without the privileges that creating a device
        // node needs.
        std::filesystem::create_symlink("/dev/null", file);
        break;
      case Kind::kFolder:
        std::filesystem::create_directory(file);
        break;
    }
    const QString root = QString::fromStdString(folder.Path().string());
    TraceCapture traces;
    // Runs on a thread of its own so that this one can notice a blocked read. The future of
    // std::async waits for its task when destroyed, so a reader stuck on the FIFO has to be
    // released before the test can end, even when it fails.
    std::future<bool> missing = std::async(std::launch::async, c.missing, root);
    bool waited = false;
    // One attempt may open the FIFO more than once, so up to three blocked reads are released,
    // each after the 5 second limit. A single release is enough to fail the test, because the flag
    // stays set.
    for (int release = 0; release < 3; ++release) {
      if (missing.wait_for(kReadLimit) == std::future_status::ready) break;
      waited = true;
      testing::ReleaseFifoReader(file);
    }
    EXPECT_FALSE(waited) << "the skin waited for a writer of the FIFO";
    // Checked with a limit before get(), which would otherwise wait without end.
    ASSERT_EQ(missing.wait_for(testing::kWaitLimit), std::future_status::ready);
    EXPECT_TRUE(missing.get());
    // At least one line must give both the file and the reason; further reports of the same file
    // are accepted.
    EXPECT_GE(
        traces.CountContaining({QString::fromUtf8(c.file), QStringLiteral("not a regular file")}),
        1)
        << traces.Lines().join(QLatin1Char('\n')).toStdString();
  }
}

// Five entries go in and three come out: the nameless one and the second "title" are dropped,
// which makes the two problems. The order is by character code, so "Zeta" comes before "instance"
// and "title".
TEST(NamedStrings, KeepsEntriesInOrderOfNameAndLeavesOutUnnamedOnes) {
  QStringList problems;
  const NamedStrings strings = NamedStrings::Parse(
      "<strings><string name='title'>Firmware upgrade</string><string "
      "name='instance'>kestrava-x</string>"
      "<string name='Zeta'>upper case sorts first</string><string>nameless</string>"
      "<string name='title'>again</string></strings>",
      &problems);
  ASSERT_EQ(strings.Size(), 3);
  EXPECT_EQ(strings.At(0), QStringLiteral("upper case sorts first"));
  EXPECT_EQ(strings.At(1), QStringLiteral("kestrava-x"));
  EXPECT_EQ(strings.At(2), QStringLiteral("Firmware upgrade"))
      << "the first of two entries is kept";
  // An index past either end gives an empty text, so callers may pass one without checking it
  // against Size().
  EXPECT_EQ(strings.At(3), QString());
  EXPECT_EQ(strings.At(-1), QString());
  EXPECT_EQ(problems.size(), 2);

  EXPECT_EQ(strings.Resolve(QStringLiteral("@string/title")), QStringLiteral("Firmware upgrade"));
  // Text is returned unchanged if its reference is unknown or if it has no "@string/" prefix, even
  // when it happens to equal a name, as "title" does.
  EXPECT_EQ(strings.Resolve(QStringLiteral("@string/nothing")), QStringLiteral("@string/nothing"));
  EXPECT_EQ(strings.Resolve(QStringLiteral("title")), QStringLiteral("title"));
}

// The text ends inside the second entry. The entry completed before that stays usable, and the XML
// error, with its line number, is the last problem in the list.
TEST(NamedStrings, KeepsWhatPrecedesAnXmlErrorAndReportsTheError) {
  QStringList problems;
  const NamedStrings strings =
      NamedStrings::Parse("<strings><string name='a'>one</string><string name='b'>two", &problems);
  EXPECT_EQ(strings.Find(QStringLiteral("a")), QStringLiteral("one"));
  ASSERT_FALSE(problems.isEmpty());
  EXPECT_TRUE(problems.last().startsWith(QStringLiteral("line 1:")));
}

// A value that is not a colour is reported and left out, so "bad" does not count towards the size.
// All references in the text are replaced in one call, and "@color/none", which has no entry,
// stays as written.
TEST(NamedColors, ReplacesEveryReferenceInAText) {
  QStringList problems;
  const NamedColors colors = NamedColors::Parse(
      "<colors><color name='text'>#e8e8e8</color><color name='shade'>#80102030</color>"
      "<color name='bad'>nope</color></colors>",
      &problems);
  EXPECT_EQ(colors.Size(), 2);
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains(QStringLiteral("bad")));
  EXPECT_EQ(colors.Resolve(QStringLiteral(
                "color: @color/text; background: @color/shade; border: @color/none")),
            QStringLiteral("color: #e8e8e8; background: #80102030; border: @color/none"));
}

// The same picture is reached through an image skin, a resource name in any letter case, or a file
// path. Only the image skin carries a number of states; the others count as one. The size is that
// of the whole picture, 8 by 4, not of one state.
TEST(Skin, ResolvesImagesByImageSkinResourceNameAndFilePath) {
  Skin skin(ResourceProvider::FromFolder(TestSkinFolder()));
  struct Case {
    const char* name;
    int states;
  } cases[] = {{"skin_keys", 2}, {"main:keyboard_png", 1}, {"MAIN:KEYBOARD_PNG", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPixmap image = skin.Image(QString::fromUtf8(c.name));
    EXPECT_EQ(image.size(), QSize(8, 4));
    EXPECT_EQ(skin.ImageStates(QString::fromUtf8(c.name)), c.states);
  }
  EXPECT_EQ(skin.Image(TestSkinFolder() + QStringLiteral("/image/keys.xpm")).size(), QSize(8, 4));
}

TEST(Skin, NamesAMissingImageOnceAndGivesANullPixmap) {
  Skin skin(ResourceProvider::FromFolder(TestSkinFolder()));
  TraceCapture traces;
  // Controls may ask for an image at every repaint, so the failure has to be remembered: three
  // requests for each name leave one line for it.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(skin.Image(QStringLiteral("main:no_such_png")).isNull());
    EXPECT_TRUE(skin.Image(QStringLiteral("skin_missing")).isNull()) << "its source is not listed";
  }
  EXPECT_EQ(traces.CountContaining({QStringLiteral("main:no_such_png")}), 1);
  EXPECT_EQ(traces.CountContaining({QStringLiteral("skin_missing")}), 1);
}

// Decoded on another thread, an image is the one Image() reads itself (formats other than PNG
// are simply read then), and failures are reported as Image() reports them.
TEST(Skin, AnImageDecodedAheadIsTheOneReadDirectly) {
  // The test skin's keyboard picture is an XPM file, so a PNG is written here to cover that format
  // as well. Its fill is partly transparent, so that a changed alpha value would show in the
  // comparison.
  testing::TempFolder folder;
  const QString png = QString::fromStdString((folder.Path() / "keys.png").string());
  QImage picture(8, 4, QImage::Format_ARGB32_Premultiplied);
  picture.fill(qRgba(40, 80, 120, 200));
  ASSERT_TRUE(picture.save(png, "PNG"));
  const QString names[] = {QStringLiteral("skin_keys"), QStringLiteral("main:keyboard_png"),
                           TestSkinFolder() + QStringLiteral("/image/keys.xpm"), png};
  // The expected pictures come from a separate skin; taken from the one under test, they would
  // already be kept there and nothing decoded ahead would be used.
  Skin direct(ResourceProvider::FromFolder(TestSkinFolder()));
  std::vector<QImage> expected;
  for (const QString& name : names) expected.push_back(direct.Image(name).toImage());

  Skin ahead(ResourceProvider::FromFolder(TestSkinFolder()));
  // All names are requested before the first picture is taken, so results must be matched to their
  // names and not to the order of the calls.
  for (const QString& name : names) ahead.DecodeAhead(name);
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    ASSERT_FALSE(expected[i].isNull());
    EXPECT_EQ(ahead.Image(names[i]).toImage(), expected[i]);
    EXPECT_EQ(ahead.Image(names[i]).toImage(), expected[i]) << "kept once taken";
  }

  TraceCapture traces;
  // Asking ahead and then taking the image must give one report between them, not one each.
  ahead.DecodeAhead(QStringLiteral("main:no_such_png"));
  EXPECT_TRUE(ahead.Image(QStringLiteral("main:no_such_png")).isNull());
  EXPECT_EQ(traces.CountContaining({QStringLiteral("main:no_such_png")}), 1);
}

// The lookup functions depend on which skin is current. Install() makes this one current, and its
// destructor, run at the end of the inner block, clears that again, so no control is left with a
// dangling pointer.
TEST(Skin, InstalledItAnswersTheControlsLookupsUntilItIsDestroyed) {
  {
    Skin skin(ResourceProvider::FromFolder(TestSkinFolder()));
    skin.Install();
    EXPECT_EQ(Skin::Current(), &skin);
    EXPECT_EQ(SkinString(QStringLiteral("@string/title")), QStringLiteral("Firmware upgrade"));
    // A bare name is found here too, whereas NamedStrings::Resolve returns it unchanged.
    EXPECT_EQ(SkinString(QStringLiteral("ver")), QStringLiteral("1.11"));
    EXPECT_EQ(SkinImage(QStringLiteral("skin_keys")).size(), QSize(8, 4));
    EXPECT_EQ(SkinImageStates(QStringLiteral("skin_keys")), 2);
  }
  EXPECT_EQ(Skin::Current(), nullptr);
  // Without a skin the lookups fall back to neutral values: the text itself, a null pixmap and one
  // state.
  EXPECT_EQ(SkinString(QStringLiteral("title")), QStringLiteral("title"));
  EXPECT_TRUE(SkinImage(QStringLiteral("skin_keys")).isNull());
  EXPECT_EQ(SkinImageStates(QStringLiteral("skin_keys")), 1);
}

// An image reference turns into the path of the file behind the resource name, so
// "main:keyboard_png" gives ".../image/keys.xpm", which a style sheet's url() can load.
TEST(Skin, ResolvesReferencesToStringsColorsAndImages) {
  Skin skin(ResourceProvider::FromFolder(TestSkinFolder()));
  EXPECT_EQ(skin.ResolveReferences(QStringLiteral("@string/app")), QStringLiteral("Kit test"));
  EXPECT_EQ(
      skin.ResolveReferences(
          QStringLiteral("border-image: url(@image/main:keyboard_png); color: @color/text")),
      QStringLiteral("border-image: url(%1/image/keys.xpm); color: #e8e8e8").arg(TestSkinFolder()));
}

TEST(Skin, AppliesTheFontStylePaletteAndStyleSheetOfItsUiDefinition) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // The application object is shared with the other tests of this program, so what the skin is
  // about to change is saved here and put back at the end.
  const QFont font = app->font();
  const QString sheet = app->styleSheet();
  const QString style = app->style()->name();
  const QPalette palette = app->palette();
  Skin skin(ResourceProvider::FromFolder(TestSkinFolder()));
  TraceCapture traces;
  skin.ApplyUiDefinition(*app);
  EXPECT_EQ(app->font().pointSize(), 13);
  // Under the style sheet the style answers with its base style's palette; the test skin asks
  // for a style other than the platform's default, so that the change shows.
  const std::unique_ptr<QStyle> asked(QStyleFactory::create(QStringLiteral("Windows")));
  ASSERT_NE(asked, nullptr);
  EXPECT_NE(style.toLower(), QStringLiteral("windows"));
  EXPECT_EQ(app->style()->standardPalette(), asked->standardPalette());
  EXPECT_EQ(app->palette().color(QPalette::Window), QColor(QStringLiteral("#e8e8e8")))
      << "a colour reference";
  EXPECT_EQ(app->palette().color(QPalette::Highlight), QColor(QStringLiteral("#2bc4e6")));
  // Entries that cannot be used are reported once and do not keep the remaining settings from
  // being applied.
  EXPECT_EQ(traces.CountContaining({QStringLiteral("nonsense")}), 1);
  EXPECT_EQ(traces.CountContaining({QStringLiteral("not a colour")}), 1);
  EXPECT_EQ(app->styleSheet().trimmed(), QStringLiteral("QLabel#version { color: #e8e8e8; }"));
  app->setFont(font);
  app->setStyleSheet(sheet);
  QApplication::setStyle(style);
  // Comes after setStyle, because changing the style resets the application's palette.
  app->setPalette(palette);
}

}  // namespace
}  // namespace kestrava::kit

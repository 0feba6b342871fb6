// The keyboard picture control: where its region file is found, the selection rules, the
// listener's calls, marks, hover and tooltip, the painting order on a rendered picture (also at
// device pixel ratio 2) and the keys as accessible children.
#include "ui/coord_button_image.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/program_folder_files.h"
#include "tests/support/skin_images.h"

namespace kestrava::ui {
namespace {

using kit::CoordButtonInfo;

// Four keys on an 80 x 70 picture; "Wide" (6) and "Overlap" (7) share the square 50..60 x 40..60.
constexpr char kRegions[] = R"(<positions>
  <key id="4" value="0" name="A" color="#00FF00" rect="10,10,20,20"/>
  <key id="5" value="1" name="B" color="#0000FF" rect="40,10,20,20"/>
  <key id="6" value="2" name="Wide" color="#FF00FF" rect="10,40,50,20"/>
  <key id="7" value="3" name="Overlap" color="#FFFF00" rect="50,40,20,20"/>
</positions>)";
constexpr QSize kPictureSize(80, 70);
// With right and bottom edges exclusive, A covers 10 to 30 both ways. Wide spans x 10 to 60 and
// Overlap x 50 to 70, so x = 55 hits both and x = 20 only Wide. (75, 5) lies right of and above
// all four keys.
constexpr QPoint kOnA(20, 20);
constexpr QPoint kOnB(50, 20);
constexpr QPoint kOnWideOnly(20, 50);
constexpr QPoint kOnBoth(55, 50);
constexpr QPoint kOffKeys(75, 5);

const QColor kGrey(0x40, 0x40, 0x40);
const QColor kHover(Qt::blue);
const QColor kMark(Qt::red);

// One listener call as it arrived. The defaulted comparison lets a test check a whole vector of
// calls, order included.
struct Call {
  int id;
  int phase;
  unsigned flags;
  int x, y;
  bool operator==(const Call&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Call;
// otherwise a failed comparison prints raw bytes.
void PrintTo(const Call& c, std::ostream* os) {
  *os << "{id " << c.id << ", phase " << c.phase << ", flags " << c.flags << ", " << c.x << ","
      << c.y << "}";
}

// The listener the tests register. It stores the call before it runs onCall, so a call is counted
// even when onCall destroys the control. What it returns decides, on button down, whether the
// control still applies its selection rule: 0 lets it, 1 stops it.
struct Recorder {
  int OnKeyClick(int id, const CoordButtonInfo& key, int phase, unsigned flags, int x, int y) {
    EXPECT_EQ(key.id, id);
    calls.push_back({id, phase, flags, x, y});
    if (onCall) onCall(phase);
    return answer;
  }
  std::vector<Call> calls;
  int answer = 0;
  std::function<void(int phase)> onCall;
};

class CoordButtonImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Write("keys.xml", kRegions);
    // Background: grey, with a see-through hole over key A only.
    QImage background(kPictureSize, QImage::Format_ARGB32);
    background.fill(kGrey);
    {
      // The inner scope ends the painter before the image is turned into a pixmap. Clear mode is
      // what makes the hole: with the default mode, filling with a transparent colour would leave
      // the grey as it is.
      QPainter p(&background);
      p.setCompositionMode(QPainter::CompositionMode_Clear);
      p.fillRect(QRect(10, 10, 20, 20), Qt::transparent);
    }
    skin_.Add("kb:bg", QPixmap::fromImage(background));
    // Highlight and mark are as large as the whole picture, since the control copies a key's own
    // region out of them.
    skin_.Add("kb:hover", Solid(kHover));
    skin_.Add("kb:mark", Solid(kMark));
    skin_.AddString("@string/keys", QString::fromStdString(files_.Relative("keys.xml")));
  }

  static QPixmap Solid(const QColor& colour) {
    QPixmap image(kPictureSize);
    image.fill(colour);
    return image;
  }

  // Builds the control the way a layout would, with text properties only. The resize comes last
  // because the size hint depends on the background; the unshown widget needs those 80 x 70 pixels
  // for the mouse points and for Render.
  std::unique_ptr<CoordButtonImage> MakeImage(const char* type = "0") {
    auto image = std::make_unique<CoordButtonImage>();
    image->setProperty("bg", "kb:bg");
    image->setProperty("chking", "kb:hover");
    image->setProperty("chked", "kb:mark");
    image->setProperty("crdxml", QString::fromStdString(files_.Relative("keys.xml")));
    image->setProperty("type", type);
    image->resize(image->sizeHint());
    return image;
  }

  static void Click(QWidget& w, QPoint at) {
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, at);
  }

  // Builds the event by hand because QTest::mouseMove takes whole pixels only, while the hover
  // test needs positions such as 29.6.
  static void Move(QWidget& w, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move);
  }

  static std::set<int> Checked(const CoordButtonImage& image) {
    std::set<int> ids;
    for (const auto& [id, key] : image.Keys()) {
      if (key.checked) ids.insert(id);
    }
    return ids;
  }

  // The picture has size times ratio device pixels, so ratio 2 gives 160 x 140. Setting the ratio
  // on it keeps painting in logical 80 x 70 coordinates.
  static QImage Render(QWidget& w, qreal ratio = 1) {
    QImage picture(w.size() * ratio, QImage::Format_ARGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::black);
    w.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
  }

  testing::ProgramFolderFiles files_;
  testing::SkinImages skin_;
};

TEST_F(CoordButtonImageTest, FindsItsRegionFileBelowTheProgramFolder) {
  const std::string relative = files_.Relative("keys.xml");
  const std::string backslashed = QString::fromStdString(relative).replace('/', '\\').toStdString();
  // Either kind of slash, with or without a leading one, must lead to the same file, and so must
  // the string name that SetUp maps to it. Each reference gets a new control, so keys loaded
  // earlier cannot hide a failure.
  for (const std::string& reference :
       {relative, backslashed, "/" + relative, "\\" + backslashed, std::string("@string/keys")}) {
    SCOPED_TRACE(reference);
    CoordButtonImage image;
    image.setProperty("crdxml", QString::fromStdString(reference));
    EXPECT_EQ(image.Keys().size(), 4u);
  }
}

TEST_F(CoordButtonImageTest, MissingOrGarbageRegionFileGivesNoKeysAndNamesTheFile) {
  files_.Write("garbage.xml", "\x7f\x45garbage<<");
  for (const char* name : {"missing.xml", "garbage.xml"}) {
    SCOPED_TRACE(name);
    ::testing::internal::CaptureStderr();
    CoordButtonImage image;
    image.setProperty("crdxml", QString::fromStdString(files_.Relative(name)));
    // The capture ends before Keys() is called, so the file has to be read, and complained about,
    // while the property is being set.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(image.Keys().empty());
    EXPECT_NE(said.find(files_.Relative(name)), std::string::npos) << said;
    Click(image, kOnA);  // nothing to hit, nothing to crash
  }
}

TEST_F(CoordButtonImageTest, KeysAreReadWithTheirFlagsCleared) {
  const auto image = MakeImage();
  CoordButtonInfo a;
  ASSERT_TRUE(image->FindKey(4, &a));
  EXPECT_EQ(a.name, L"A");
  EXPECT_EQ(a.value, 0);
  EXPECT_EQ(a.color, 0x00FF00u);
  // The file gives left, top, width and height, whereas KeyRect holds left, top, right and bottom:
  // 10,10,20,20 becomes 10, 10, 30, 30.
  EXPECT_EQ(a.rect, (kit::KeyRect{10, 10, 30, 30}));
  EXPECT_EQ(a.tip, L"");
  EXPECT_EQ(a.checked + a.hot + a.pressed, 0);
  EXPECT_EQ(a.reserved, 1);
  EXPECT_FALSE(image->FindKey(99, &a));
  // A null target turns FindKey into a plain test for existence.
  EXPECT_TRUE(image->FindKey(5, nullptr));
  EXPECT_EQ(image->sizeHint(), kPictureSize);
}

TEST_F(CoordButtonImageTest, SelectionRulesDecideWhatAClickMarks) {
  struct Case {
    const char* type;
    std::vector<QPoint> clicks;
    std::set<int> checked;
  };
  // Type 1 keeps a single mark: A then B leaves 5, and A twice leaves 4 marked. Type 2 toggles: A
  // twice leaves nothing. Types 0 and 7 mark nothing. Where two keys overlap the click goes to the
  // first, 6, although the tooltip shows the last.
  const Case cases[] = {
      {"1", {kOnA, kOnB}, {5}},    {"1", {kOnA, kOnA}, {4}}, {"0x1", {kOnA, kOnB}, {5}},
      {"2", {kOnA, kOnB}, {4, 5}}, {"2", {kOnA, kOnA}, {}},  {"0x2", {kOnB}, {5}},
      {"0", {kOnA, kOnB}, {}},     {"7", {kOnA}, {}},        {"2", {kOnBoth}, {6}},
      {"2", {kOffKeys}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("type ") + c.type + ", " + std::to_string(c.clicks.size()) +
                 " clicks");
    const auto image = MakeImage(c.type);
    for (QPoint at : c.clicks) Click(*image, at);
    EXPECT_EQ(Checked(*image), c.checked);
  }
}

TEST_F(CoordButtonImageTest, AClickIsReportedOnReleaseOverTheKeyPressed) {
  const auto image = MakeImage("2");
  Recorder recorder;
  image->SetKeyClickListener(&recorder, &Recorder::OnKeyClick);

  QTest::mousePress(image.get(), Qt::LeftButton, Qt::ShiftModifier, kOnA);
  QTest::mouseRelease(image.get(), Qt::LeftButton, Qt::ShiftModifier, kOnA + QPoint(3, 2));
  const unsigned left = CoordButtonImage::kMouseLeft;
  const unsigned shift = CoordButtonImage::kMouseShift;
  // The flags describe what is held at the time of the event, so the release carries Shift but no
  // longer the left button. The position is the pointer's, not the key's: (20, 20) moved by (3, 2)
  // is (23, 22), still on A.
  EXPECT_EQ(recorder.calls,
            (std::vector<Call>{{4, CoordButtonImage::kButtonDown, left | shift, 20, 20},
                               {4, CoordButtonImage::kButtonUp, shift, 23, 22}}));
  EXPECT_EQ(Checked(*image), (std::set<int>{4}));  // the listener answered 0
}

TEST_F(CoordButtonImageTest, PressOnOneKeyAndReleaseOnAnotherIsNoClick) {
  const auto image = MakeImage();
  Recorder recorder;
  image->SetKeyClickListener(&recorder, &Recorder::OnKeyClick);
  QTest::mousePress(image.get(), Qt::LeftButton, Qt::NoModifier, kOnA);
  QTest::mouseRelease(image.get(), Qt::LeftButton, Qt::NoModifier, kOnB);
  // A is no longer held: a later gesture ending over A is no click on A either.
  QTest::mousePress(image.get(), Qt::LeftButton, Qt::NoModifier, kOnB);
  QTest::mouseRelease(image.get(), Qt::LeftButton, Qt::NoModifier, kOnA);
  QTest::mousePress(image.get(), Qt::LeftButton, Qt::NoModifier, kOnA);
  QTest::mouseRelease(image.get(), Qt::LeftButton, Qt::NoModifier, kOffKeys);
  std::vector<std::pair<int, int>> seen;
  for (const Call& c : recorder.calls) seen.emplace_back(c.id, c.phase);
  // Three presses report a button down for A, B and A again, and none of the releases reports
  // anything. The held key must be forgotten even when the release hits another key or no key,
  // hence the check on pressed below.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{4, 0}, {5, 0}, {4, 0}}));
  for (const auto& [id, key] : image->Keys()) EXPECT_EQ(key.pressed, 0) << id;
}

TEST_F(CoordButtonImageTest, AListenerThatHandlesTheButtonDownSkipsTheSelectionRule) {
  const auto image = MakeImage("2");
  Recorder recorder;
  // Any such answer counts for the button down alone here: the mark is withheld, but the button up
  // still arrives.
  recorder.answer = 1;
  image->SetKeyClickListener(&recorder, &Recorder::OnKeyClick);
  Click(*image, kOnA);
  EXPECT_TRUE(Checked(*image).empty());
  ASSERT_EQ(recorder.calls.size(), 2u);  // the release is still reported
  EXPECT_EQ(recorder.calls[1].phase, CoordButtonImage::kButtonUp);
}

TEST_F(CoordButtonImageTest, AListenerMayDestroyTheControl) {
  // The callback deletes the control, so ownership must leave the unique_ptr first; otherwise it
  // would be deleted twice.
  auto* image = MakeImage().release();
  QPointer<CoordButtonImage> alive(image);
  Recorder recorder;
  recorder.onCall = [&](int phase) {
    // This runs inside the control's own mouse release handler. After the listener returns, the
    // handler must not touch its members again until it knows the object still exists.
    if (phase == CoordButtonImage::kButtonUp) delete image;
  };
  image->SetKeyClickListener(&recorder, &Recorder::OnKeyClick);
  QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, kOnA);
  QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, kOnA);
  // QPointer turns null when its object is destroyed, which proves that the delete took place.
  EXPECT_FALSE(alive);
  EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST_F(CoordButtonImageTest, MarksAreSetAndToggledByIdOrForAllKeys) {
  const auto image = MakeImage();
  image->SetKeyChecked(CoordButtonImage::kAllKeys, true);
  EXPECT_EQ(Checked(*image), (std::set<int>{4, 5, 6, 7}));
  image->SetKeyChecked(5, false);
  image->SetKeyChecked(99, false);  // no such key: nothing changes
  EXPECT_EQ(Checked(*image), (std::set<int>{4, 6, 7}));
  // Toggling all keys flips each one separately: with 4, 6 and 7 marked, only 5 is marked
  // afterwards.
  image->ToggleKeyChecked(CoordButtonImage::kAllKeys);
  EXPECT_EQ(Checked(*image), (std::set<int>{5}));
  image->ToggleKeyChecked(99);
  image->ToggleKeyChecked(4);
  EXPECT_EQ(Checked(*image), (std::set<int>{4, 5}));
  image->SetKeyChecked(CoordButtonImage::kAllKeys, false);
  EXPECT_TRUE(Checked(*image).empty());
}

TEST_F(CoordButtonImageTest, HoverMarksEveryKeyUnderTheMouseAndTipsTheLast) {
  const auto image = MakeImage();
  struct Case {
    QPointF at;
    std::set<int> hot;
    QString tip;
  };
  // One control goes through all the cases, so each move must also clear what the previous one
  // set. At 29.6 the position must not be rounded: 30 would already be outside A.
  const Case cases[] = {
      {kOnA, {4}, "A"},
      {kOnBoth, {6, 7}, "Overlap"},
      {kOnWideOnly, {6}, "Wide"},
      {QPointF(29.6, 29.6), {4}, "A"},  // right and bottom edges are outside
      {QPointF(30, 20), {}, ""},
      {kOffKeys, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip.toStdString());
    Move(*image, c.at);
    std::set<int> hot;
    for (const auto& [id, key] : image->Keys()) {
      if (key.hot) hot.insert(id);
    }
    EXPECT_EQ(hot, c.hot);
    EXPECT_EQ(image->toolTip(), c.tip);
  }
  // Starts with two hot keys and a tooltip, so that the leave event has something to clear.
  Move(*image, kOnBoth);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(image.get(), &leave);
  for (const auto& [id, key] : image->Keys()) EXPECT_EQ(key.hot, 0) << id;
  EXPECT_EQ(image->toolTip(), "");
}

TEST_F(CoordButtonImageTest, PaintsColoursUnderTheBackgroundAndTheMarkOverTheHighlight) {
  const auto image = MakeImage();
  // Renders anew on every call, so each check sees the state left by the line before it.
  auto pixel = [&](QPoint at) { return Render(*image).pixelColor(at); };
  // Colour number 0x00FF00 is green: 0xRRGGBB. It shows through A's hole only.
  EXPECT_EQ(pixel(kOnA), QColor(Qt::green));
  EXPECT_EQ(pixel(kOnB), kGrey);

  Move(*image, kOnA);
  EXPECT_EQ(pixel(kOnA), kHover);
  EXPECT_EQ(pixel(kOnB), kGrey);
  image->SetKeyChecked(4, true);
  EXPECT_EQ(pixel(kOnA), kMark);
  image->SetKeyChecked(5, true);  // marked, not hovered
  EXPECT_EQ(pixel(kOnB), kMark);
  EXPECT_EQ(pixel(QPoint(5, 5)), kGrey);  // off every key: only the background
}

TEST_F(CoordButtonImageTest, DrawsTwiceAsLargeImagesAtFullResolution) {
  // 2x pictures: the mark picture holds, inside A only, columns of alternating colours one
  // device pixel wide, which survive only a one-to-one copy of A's own region.
  QImage background(kPictureSize * 2, QImage::Format_ARGB32);
  background.fill(Qt::transparent);
  QImage mark(kPictureSize * 2, QImage::Format_ARGB32);
  mark.fill(Qt::black);
  // A's logical square 10 to 30 is 20 to 60 in device pixels. Odd columns are yellow and even ones
  // red, and the black around them would show up if the wrong region were copied. Any scaling
  // would blend or drop columns.
  for (int y = 20; y < 60; ++y) {
    for (int x = 20; x < 60; ++x) mark.setPixelColor(x, y, x % 2 ? QColor(Qt::yellow) : kMark);
  }
  QPixmap background2x = QPixmap::fromImage(background);
  background2x.setDevicePixelRatio(2);
  QPixmap mark2x = QPixmap::fromImage(mark);
  mark2x.setDevicePixelRatio(2);
  skin_.Add("kb:bg@2x", background2x);
  skin_.Add("kb:mark@2x", mark2x);

  const auto image = MakeImage();
  // Replaces the 1x pictures that MakeImage has set; the size from there still fits because the
  // logical size is the same.
  image->setProperty("bg", "kb:bg@2x");
  image->setProperty("chked", "kb:mark@2x");
  EXPECT_EQ(image->sizeHint(), kPictureSize);  // the 2x picture's size in logical pixels
  image->SetKeyChecked(4, true);
  const QImage picture = Render(*image, 2);
  ASSERT_EQ(picture.size(), kPictureSize * 2);
  for (int x = 20; x < 60; ++x) {
    EXPECT_EQ(picture.pixelColor(x, 40), x % 2 ? QColor(Qt::yellow) : kMark) << x;
  }
  // Device pixel (100, 40) is logical (50, 20), on B. B is not marked, so the mark picture must
  // not appear there.
  EXPECT_EQ(picture.pixelColor(100, 40), QColor(Qt::blue));  // B's colour, background clear
}

TEST_F(CoordButtonImageTest, AnImageThatNamesNothingIsSkippedAndNamed) {
  ::testing::internal::CaptureStderr();
  const auto image = MakeImage();
  image->setProperty("bg", "kb:nothing");
  // Named when the picture is first needed, once.
  EXPECT_EQ(Render(*image).pixelColor(kOnB), QColor(Qt::blue));  // colours only
  // The second painting must not repeat the message. Equal results of find and rfind below mean a
  // single occurrence; the check before them rules out that both found nothing.
  Render(*image);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("kb:nothing"), std::string::npos) << said;
  EXPECT_EQ(said.find("kb:nothing"), said.rfind("kb:nothing")) << said;
}

// Returns null when no child has the name, so callers check before use. The interface belongs to
// Qt's accessibility cache and must not be deleted.
QAccessibleInterface* ChildNamed(QAccessibleInterface* parent, const QString& name) {
  for (int i = 0; i < parent->childCount(); ++i) {
    QAccessibleInterface* child = parent->child(i);
    if (child && child->text(QAccessible::Name) == name) return child;
  }
  return nullptr;
}

TEST_F(CoordButtonImageTest, KeysAreAccessibleButtonsFoundByName) {
  const auto image = MakeImage("2");
  Recorder recorder;
  image->SetKeyClickListener(&recorder, &Recorder::OnKeyClick);
  QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(image.get());
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->childCount(), 4);
  QStringList names;
  for (int i = 0; i < picture->childCount(); ++i) {
    QAccessibleInterface* child = picture->child(i);
    names << child->text(QAccessible::Name);
    EXPECT_EQ(child->role(), QAccessible::Button);
    // Compares pointers: a child must hand back the very interface it was reached through, and
    // indexOfChild must undo child(i).
    EXPECT_EQ(child->parent(), picture);
    EXPECT_EQ(picture->indexOfChild(child), i);
  }
  EXPECT_EQ(names, (QStringList{"A", "B", "Wide", "Overlap"}));

  QAccessibleInterface* b = ChildNamed(picture, "B");
  ASSERT_NE(b, nullptr);
  // Only the size is compared, because an accessible rect is in screen coordinates and depends on
  // where the window lies.
  EXPECT_EQ(b->rect().size(), QSize(20, 20));
  EXPECT_TRUE(b->state().checkable);
  EXPECT_FALSE(b->state().checked);
  image->SetKeyChecked(5, true);
  // The same interface is asked again after the change, so its state must be read from the key
  // each time and not kept from when the interface was made.
  EXPECT_TRUE(b->state().checked);
  // The mark has to be off again here: under type 2 the press action toggles, and from a marked
  // key it would end unmarked.
  image->SetKeyChecked(5, false);

  QAccessibleActionInterface* actions = b->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
  // The action need not have finished when doAction returns. qWaitFor runs the event loop until
  // both calls have arrived or five seconds have passed, and the assertion after it protects the
  // indexing.
  EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.calls.size() == 2; }, 5000));
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[0].id, 5);
  EXPECT_EQ(recorder.calls[0].phase, CoordButtonImage::kButtonDown);
  EXPECT_EQ(recorder.calls[1].phase, CoordButtonImage::kButtonUp);
  EXPECT_TRUE(b->state().checked);  // the selection rule ran as for a mouse click

  const QPoint both = image->mapToGlobal(kOnBoth);
  // childAt expects screen coordinates, hence the mapping. On the shared square it finds the last
  // key, as the tooltip does, whereas a click there marks the first.
  QAccessibleInterface* hit = picture->childAt(both.x(), both.y());
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->text(QAccessible::Name), "Overlap");
}

}  // namespace
}  // namespace kestrava::ui

/*
 * Loads layouts through LayoutLoader and checks the widget trees and the traces that come back.
 * Most cases start from the main layout of the test skin, while others pass inline form XML to
 * LoadData to reach one feature alone. The fixture supplies the skin and the loader, and a
 * returned form belongs to the caller, hence the unique_ptr around each one. Where a test counts
 * traces, its TraceCapture has to exist before the call that reports.
 */
#include "kit/layout_loader.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include "kit/layout_include.h"
#include "kit/widget_lookup.h"
#include "tests/kit/test_skin.h"
#include "tests/kit/trace_capture.h"

namespace kestrava::kit {
namespace {

using testing::ProbeControl;
using testing::SkinFixture;
using testing::TraceCapture;

using LayoutLoaderTest = SkinFixture;

TEST_F(LayoutLoaderTest, GivesEveryNamedWidgetItsIdIncludedPagesToo) {
  std::unique_ptr<QWidget> form = LoadMain();
  ASSERT_TRUE(form);
  struct Case {
    const char* name;
    int id;
  } cases[] = {
      {"version", 65544},
      {"btn_upgrade", 65547},
      {"bar_profile0_speed", 65591},
      {"img_keyboard", 65540},
      {"cbx_in_lv", 65543},
      {"radio_profile1_color1", 65608},
      // from the included profile page
      {"cmb_profile0_mode", 65588},
      {"bar_profile0_brightness", 65593},
  };
  // The search from the outer form is recursive, so widgets of an included page are reached the
  // same way as its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = form->findChild<QWidget*>(QString::fromUtf8(c.name));
    // An ASSERT leaves the whole test, so the first missing name also ends the checks of the names
    // after it.
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(IdOf(widget), c.id);
  }
  EXPECT_EQ(IdOf(form->findChild<QWidget*>(QStringLiteral("label_speed"))), kNoId)
      << "not in the table";
}

TEST_F(LayoutLoaderTest, CreatesRegisteredControlsByTagWithTheirAttributes) {
  std::unique_ptr<QWidget> form = LoadMain();
  ASSERT_TRUE(form);
  // The type argument is part of the search: a plain base-class widget with the right name would
  // give null here.
  auto* keyboard = form->findChild<ProbeControl*>(QStringLiteral("img_keyboard"));
  ASSERT_NE(keyboard, nullptr) << "created by the registry, not as its base class";
  EXPECT_EQ(keyboard->crdxml, QStringLiteral("keys.xml"));
  EXPECT_EQ(keyboard->interval, 30);
  EXPECT_EQ(keyboard->background, QStringLiteral("skin_keys"));
  EXPECT_EQ(keyboard->picture.size(), QSize(8, 4)) << "the image came through the installed skin";
  EXPECT_EQ(keyboard->states, 2);
}

TEST_F(LayoutLoaderTest, AnUnregisteredTagStillLoadsAsItsBaseClass) {
  // With an empty registry no tag has a control to create. The skin is still the fixture's, so the
  // layout read is the real main one.
  ControlRegistry none;
  LayoutLoader plain(*skin, none, testing::TestIds());
  std::unique_ptr<QWidget> form(plain.Load(QStringLiteral("LAYOUT:XML_MAINWND")));
  ASSERT_TRUE(form);
  QWidget* keyboard = form->findChild<QWidget*>(QStringLiteral("img_keyboard"));
  ASSERT_NE(keyboard, nullptr);
  // The cast shows that the fallback was used. The id is the 65540 that img_keyboard has as a
  // registered control, so losing the control class does not cost a widget its id.
  EXPECT_EQ(qobject_cast<ProbeControl*>(keyboard), nullptr);
  EXPECT_EQ(IdOf(keyboard), 65540);
}

TEST_F(LayoutLoaderTest, PutsAnIncludedLayoutIntoItsPlaceWithItsOwnContext) {
  std::unique_ptr<QWidget> form = LoadMain();
  ASSERT_TRUE(form);
  auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("tab_profile_sel"));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  // The tab page is the include's place itself, and the loaded layout sits inside it as a child.
  // Code that takes a tab's widget therefore gets the LayoutInclude and has to go one level down
  // for profile0.
  auto* place = qobject_cast<LayoutInclude*>(tabs->widget(0));
  ASSERT_NE(place, nullptr);
  QWidget* page =
      place->findChild<QWidget*>(QStringLiteral("profile0"), Qt::FindDirectChildrenOnly);
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->findChild<QComboBox*>(QStringLiteral("cmb_profile0_mode")), nullptr);
  // Translations are looked up by context, so a widget from an included layout must keep the
  // context of its own file. Here label_mode stays in dlg_profile although the form around it is
  // dlg_main.
  EXPECT_EQ(TranslationContextOf(page->findChild<QLabel*>(QStringLiteral("label_mode"))),
            QStringLiteral("dlg_profile"));
  EXPECT_EQ(TranslationContextOf(form->findChild<QLabel*>(QStringLiteral("version"))),
            QStringLiteral("dlg_main"));
  // A null widget is allowed and gives an empty context.
  EXPECT_EQ(TranslationContextOf(nullptr), QString());
}

TEST_F(LayoutLoaderTest, FillsADeferredIncludeOnlyWhenAsked) {
  // Two deferred includes: "later" names a layout to load, "nowhere" has no src at all. Both are
  // accepted at load time, so the missing src shows only when the place is filled.
  const QByteArray ui = R"(<ui version="4.0"><class>pages</class>
    <widget class="QWidget" name="pages"><layout class="QVBoxLayout" name="rows">
      <item><widget class="include" name="later">
        <property name="src"><string notr="true">LAYOUT:profile0</string></property>
        <property name="deferred"><bool>true</bool></property></widget></item>
      <item><widget class="include" name="nowhere">
        <property name="deferred"><bool>true</bool></property></widget></item>
    </layout></widget>
    <customwidgets><customwidget><class>include</class><extends>QWidget</extends></customwidget></customwidgets></ui>)";
  std::unique_ptr<QWidget> form(loader.LoadData(ui, QStringLiteral("pages")));
  ASSERT_TRUE(form);
  auto* later = form->findChild<LayoutInclude*>(QStringLiteral("later"));
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("profile0")), nullptr) << "left for later";

  // The result is a plain pointer because the place becomes the page's parent, and the page is
  // then deleted along with the form. Ids and translation contexts must be set here just as in an
  // include that is filled at once.
  QWidget* page = loader.FillDeferred(later);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->parentWidget(), later);
  EXPECT_EQ(page->objectName(), QStringLiteral("profile0"));
  EXPECT_EQ(IdOf(page->findChild<QWidget*>(QStringLiteral("cmb_profile0_mode"))), 65588);
  EXPECT_EQ(TranslationContextOf(page->findChild<QLabel*>(QStringLiteral("label_mode"))),
            QStringLiteral("dlg_profile"));

  // A second call must neither return the page again nor build another. The count of one combo box
  // below shows that the first page was left alone.
  EXPECT_EQ(loader.FillDeferred(later), nullptr) << "filled once";
  EXPECT_EQ(later->findChildren<QComboBox*>(QStringLiteral("cmb_profile0_mode")).size(), 1);
  EXPECT_EQ(loader.FillDeferred(form.get()), nullptr) << "not an include";
  // Capturing starts only now, so the count covers the include without a src and not the two
  // refused calls before it.
  TraceCapture traces;
  EXPECT_EQ(loader.FillDeferred(form->findChild<LayoutInclude*>(QStringLiteral("nowhere"))),
            nullptr);
  EXPECT_EQ(traces.CountContaining({QStringLiteral("nowhere"), QStringLiteral("names no layout")}),
            1);
}

TEST_F(LayoutLoaderTest, ResolvesStringAndColorReferencesBeforeLoading) {
  std::unique_ptr<QWidget> form = LoadMain();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Firmware upgrade"));
  // The style sheet is one string with the color in the middle of it, so the reference has to be
  // replaced inside the text and the rest kept as it is.
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("version"))->styleSheet(),
            QStringLiteral("color: #80102030;"));
}

TEST_F(LayoutLoaderTest, ResolvesImageReferencesOfPixmapsAndIcons) {
  // A reference can stand in a pixmap or in an iconset, and the iconset holds it twice: in
  // normaloff and as its own text.
  const QByteArray ui = R"(<ui version="4.0"><class>images</class>
    <widget class="QWidget" name="images"><layout class="QVBoxLayout" name="rows">
      <item><widget class="QLabel" name="picture">
        <property name="pixmap"><pixmap>@image/main:keyboard_png</pixmap></property></widget></item>
      <item><widget class="QPushButton" name="button">
        <property name="icon"><iconset><normaloff>@image/main:keyboard_png</normaloff>@image/main:keyboard_png</iconset></property>
      </widget></item>
    </layout></widget></ui>)";
  std::unique_ptr<QWidget> form(loader.LoadData(ui, QStringLiteral("images")));
  ASSERT_TRUE(form);
  const QPixmap expected = skin->Image(QStringLiteral("main:keyboard_png"));
  // Without this check a missing image could pass unnoticed: two null pixmaps both have size 0x0
  // and would compare equal below.
  ASSERT_FALSE(expected.isNull());
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("picture"))->pixmap().size(), expected.size());
  EXPECT_FALSE(form->findChild<QPushButton*>(QStringLiteral("button"))->icon().isNull());
}

TEST_F(LayoutLoaderTest, ALayoutThatCannotLoadIsNamedAndGivesNull) {
  // Each case fails one step later than the one before: the name is not in the index, the name is
  // listed but its file is absent, the file is there but is not valid XML.
  struct Case {
    const char* layout;
    const char* reported;
  } cases[] = {
      {"LAYOUT:not_listed", "not listed"},
      {"LAYOUT:missing_file", "not_there.ui"},
      {"LAYOUT:broken", "not well-formed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    // A new capture for each case keeps the expected count at one instead of adding up over the
    // loop.
    TraceCapture traces;
    EXPECT_EQ(loader.Load(QString::fromUtf8(c.layout)), nullptr);
    EXPECT_EQ(traces.CountContaining({QString::fromUtf8(c.layout), QString::fromUtf8(c.reported)}),
              1)
        << traces.Lines().join(QLatin1Char('\n')).toStdString();
  }
}

// Loading loop_a brings in loop_b, which asks for loop_a again. Only that inner request is
// refused, so each label exists once and one trace names the layout that closed the circle.
TEST_F(LayoutLoaderTest, StopsLayoutsThatIncludeEachOther) {
  TraceCapture traces;
  std::unique_ptr<QWidget> form(loader.Load(QStringLiteral("LAYOUT:loop_a")));
  ASSERT_TRUE(form) << "the outer layouts still load";
  EXPECT_NE(form->findChild<QLabel*>(QStringLiteral("label_loop_b")), nullptr);
  EXPECT_EQ(form->findChildren<QLabel*>(QStringLiteral("label_loop_a")).size(), 1);
  EXPECT_EQ(
      traces.CountContaining({QStringLiteral("LAYOUT:loop_a"), QStringLiteral("includes itself")}),
      1);
}

TEST_F(LayoutLoaderTest, FindsControlsByNameOrIdAndNamesTheOnesItCannotFind) {
  std::unique_ptr<QWidget> form = LoadMain();
  ASSERT_TRUE(form);
  TraceCapture traces;
  // 65593 is the id listed for bar_profile0_brightness in the first test, so both ways of
  // searching must end at the same widget.
  EXPECT_EQ(FindChildById<QSlider>(form.get(), 65593),
            form->findChild<QSlider*>(QStringLiteral("bar_profile0_brightness")));
  EXPECT_NE(FindChildByName<QPushButton>(form.get(), QStringLiteral("btn_upgrade")), nullptr);
  EXPECT_NE(FindChildByName<QWidget>(form.get(), QStringLiteral("btn_upgrade")), nullptr)
      << "a base class will do";
  // Successful lookups are silent. This also backs the comparison by id above, since a failed
  // lookup would have left a trace.
  EXPECT_EQ(traces.Lines().size(), 0);

  struct Case {
    // The lookups return pointers to different widget classes; QObject* is the common type that
    // lets them share one table.
    std::function<QObject*()> find;
    // The text tells a missing control from one of the wrong class: 65547 belongs to btn_upgrade,
    // so asking for it as a QLabel must report the class as well as the id.
    const char* reported;
  } cases[] = {
      {[&] { return FindChildByName<QPushButton>(form.get(), QStringLiteral("txt_state")); },
       "[txt_state]"},
      {[&] { return FindChildByName<QSlider>(form.get(), QStringLiteral("btn_upgrade")); },
       "[QSlider] named [btn_upgrade]"},
      {[&] { return FindChildById<QLabel>(form.get(), 65546); }, "id [65546]"},
      {[&] { return FindChildById<QLabel>(form.get(), 65547); }, "[QLabel] with id [65547]"},
      {[&] { return FindChildById<QLabel>(nullptr, 65544); }, "(no window)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    // One capture serves all the cases, so it is emptied before each lookup to count that lookup's
    // trace alone.
    traces.Clear();
    EXPECT_EQ(c.find(), nullptr);
    EXPECT_EQ(traces.CountContaining({QString::fromUtf8(c.reported)}), 1);
  }
}

}  // namespace
}  // namespace kestrava::kit

/*
 * Feeds small Qt Designer layouts, written inline, to a UiFormReader and checks the widgets,
 * layouts and texts it builds. Form() wraps a fragment into a complete document and the fixture's
 * Read() hands over the result as an owned form, or null with an error text. Two kinds of trouble
 * are kept apart: a detail that cannot be read is reported as a trace line while the rest loads,
 * whereas a document that breaks a limit or is malformed yields no form. Language changes reach a
 * loaded form as posted events, so those tests must run the event loop before reading texts.
 */
#include "kit/ui_form_reader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <memory>

#include "kit/control_registry.h"
#include "tests/kit/test_skin.h"
#include "tests/kit/trace_capture.h"

namespace kestrava::kit {
namespace {

using testing::ProbeControl;
using testing::TraceCapture;

QByteArray Form(const char* body, const char* customs = "") {
  return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>ctx</class>
 <widget class="QWidget" name="form">
)") + body +
         "\n </widget>\n" + customs + "</ui>\n";
}

class UiFormReaderTest : public ::testing::Test {
 protected:
  // Runs after the reader member has been built on the registry, so the reader must find classes
  // that are registered later.
  UiFormReaderTest() { controls.Register<ProbeControl>(QStringLiteral("cbimg")); }

  // The reader returns a bare pointer and the caller has to own it; a failed read becomes an empty
  // unique_ptr. The name passed here is the one that trace lines quote.
  std::unique_ptr<QWidget> Read(const QByteArray& ui, QString* error = nullptr) {
    const UiFormReader::Result result = reader.Read(ui, QStringLiteral("LAYOUT:test"));
    if (error) *error = result.error;
    return std::unique_ptr<QWidget>(result.form);
  }

  // The registry and the folder stand before the reader because its initializer uses both; members
  // are constructed in this order and destroyed in reverse.
  ControlRegistry controls;
  QTemporaryDir skinFolder;
  // The text function stands in for the skin's string lookup: "@string/hi" becomes "Hello" and
  // other texts pass unchanged. It works on a copy because replace() changes the string it is
  // called on.
  UiFormReader reader{controls,
                      [](const QString& text) {
                        return QString(text).replace(QLatin1String("@string/hi"),
                                                     QLatin1String("Hello"));
                      },
                      skinFolder.path()};
};

TEST_F(UiFormReaderTest, WhatItCannotReadIsNamedOnceWithItsLineAndTheRestLoads) {
  const QByteArray ui = Form(
      R"(  <layout class="QVBoxLayout" name="rows">
   <item><widget class="QFancyDial" name="dial"><widget class="QLabel" name="inside_dial"/></widget></item>
   <item><widget class="QLabel" name="label">
     <property name="noSuchThing"><string>x</string></property>
     <property name="alignment"><set>Qt::AlignLeft|Qt::AlignNowhere</set></property>
     <property name="wordWrap"><bool>maybe</bool></property>
     <property name="text"><string>@string/hi</string></property>
   </widget></item>
   <item><widget class="cbimg" name="keyboard">
     <property name="interval"><number>30</number></property>
     <property name="stillSkin" stdset="0"><string notr="true">kept</string></property>
   </widget></item>
   <item><widget class="oldtag" name="based"/></item>
  </layout>)",
      R"( <customwidgets><customwidget><class>oldtag</class><extends>QPushButton</extends></customwidget></customwidgets>
)");
  TraceCapture traces;
  std::unique_ptr<QWidget> form = Read(ui);
  ASSERT_TRUE(form);
  struct Case {
    const char* reported;
    const char* line;
  } cases[] = {
      {"unknown class \"QFancyDial\"", "line 6:"},
      {"QLabel has no property \"noSuchThing\"", "line 8:"},
      {"\"Qt::AlignLeft|Qt::AlignNowhere\" is no key of Alignment", "line 9:"},
      {"\"maybe\" is no valid <bool>", "line 10:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    EXPECT_EQ(traces.CountContaining({QStringLiteral("layout \"LAYOUT:test\""),
                                      QString::fromUtf8(c.line), QString::fromUtf8(c.reported)}),
              1)
        << traces.Lines().join(QLatin1Char('\n')).toStdString();
  }
  EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("dial")), nullptr);
  EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("inside_dial")), nullptr)
      << "what it holds goes with it";
  auto* label = form->findChild<QLabel*>(QStringLiteral("label"));
  ASSERT_NE(label, nullptr);
  // This property follows the three faulty ones on the same label, so a bad property must not end
  // the reading of its widget.
  EXPECT_EQ(label->text(), QStringLiteral("Hello"));
  auto* keyboard = form->findChild<ProbeControl*>(QStringLiteral("keyboard"));
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(keyboard->interval, 30);
  EXPECT_EQ(keyboard->property("stillSkin").toString(), QStringLiteral("kept"))
      << "a dynamic property";
  // The class "oldtag" is not registered; the <extends> entry of the document tells the reader to
  // build a QPushButton in its place.
  EXPECT_NE(qobject_cast<QPushButton*>(form->findChild<QWidget*>(QStringLiteral("based"))),
            nullptr);

  // Emptied so that the count below sees the second read alone. Both reads use the same reader,
  // layout name and content.
  traces.Clear();
  std::unique_ptr<QWidget> again = Read(ui);
  ASSERT_TRUE(again);
  EXPECT_EQ(traces.Lines().size(), 0)
      << "once is enough: " << traces.Lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(UiFormReaderTest, AFormTooLargeTooDeepOrNotWellFormedLoadsNothing) {
  // With the form around them these make 71 nested widgets, past the limit of 64.
  QByteArray deep;
  for (int i = 0; i < 70; ++i) deep += "<widget class=\"QWidget\" name=\"w\">";
  for (int i = 0; i < 70; ++i) deep += "</widget>";
  // The labels alone reach the widget limit and the form around them goes past it. Each label
  // costs two elements, <item> and <widget>, so 4000 of them make about 8000 elements and the
  // limit of 20000 is not what stops the read.
  QByteArray many = "<layout class=\"QVBoxLayout\" name=\"rows\">";
  for (int i = 0; i < UiFormReader::kMaxObjects; ++i)
    many += "<item><widget class=\"QLabel\" name=\"l\"/></item>";
  many += "</layout>";
  // An empty <zorder/> is an element but no widget, so the element limit is met without touching
  // the widget limit. The <ui>, <class> and <widget> elements that Form() adds push the total past
  // it.
  QByteArray elements;
  for (int i = 0; i < UiFormReader::kMaxElements; ++i) elements += "<zorder/>";
  // The error is a part of the message, not the whole of it. The "too large" case is a valid form
  // followed by blanks, which XML allows there, so nothing but its size can be the reason for
  // refusing it.
  struct Case {
    const char* what;
    QByteArray ui;
    const char* error;
  } cases[] = {
      {"too deep", Form(deep.constData()), "nested deeper than 64"},
      {"too many widgets", Form(many.constData()), "more than 4000 widgets"},
      {"too many elements", Form(elements.constData()), "more than 20000 elements"},
      {"too large", Form("") + QByteArray(UiFormReader::kMaxBytes, ' '), "too large"},
      {"entities", "<!DOCTYPE ui [<!ENTITY a \"aaaaaaaa\">]><ui><widget class=\"QLabel\"/></ui>",
       "document type"},
      {"not closed", "<ui><widget class=\"QLabel\" name=\"x\"></ui>", "not well-formed, line 1"},
      {"no form", "<ui><class>x</class></ui>", "holds no <widget>"},
      {"not a layout", "<html/>", "not a Qt Designer layout"},
      {"empty", "", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString error;
    EXPECT_EQ(Read(c.ui, &error), nullptr);
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
  }
}

TEST_F(UiFormReaderTest, GridsBoxesAndSpacersTakeTheirPlacesStretchesAndMargins) {
  const QByteArray ui = Form(R"(  <layout class="QGridLayout" name="grid">
   <property name="leftMargin"><number>7</number></property>
   <property name="horizontalSpacing"><number>3</number></property>
   <property name="columnStretch"><string>0,2</string></property>
   <item row="0" column="0" colspan="2"><widget class="QLabel" name="wide"/></item>
   <item row="1" column="1" alignment="Qt::AlignRight"><widget class="QPushButton" name="right"/></item>
   <item row="1" column="0">
    <layout class="QHBoxLayout" name="row">
     <property name="spacing"><number>5</number></property>
     <property name="stretch"><string>1,3</string></property>
     <item><widget class="QLabel" name="a"/></item>
     <item><spacer name="gap">
       <property name="orientation"><enum>Qt::Horizontal</enum></property>
       <property name="sizeType"><enum>QSizePolicy::Fixed</enum></property>
       <property name="sizeHint" stdset="0"><size><width>12</width><height>4</height></size></property>
     </spacer></item>
    </layout>
   </item>
  </layout>)");
  std::unique_ptr<QWidget> form = Read(ui);
  ASSERT_TRUE(form);
  // The button of cell (1, 1) is written before the nested row of cell (1, 0), so the places must
  // come from the row and column attributes and not from the order of the items.
  auto* grid = qobject_cast<QGridLayout*>(form->layout());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->contentsMargins().left(), 7);
  EXPECT_EQ(grid->horizontalSpacing(), 3);
  EXPECT_EQ(grid->columnStretch(1), 2);
  int row, column, rowSpan, columnSpan;
  grid->getItemPosition(grid->indexOf(form->findChild<QWidget*>(QStringLiteral("wide"))), &row,
                        &column, &rowSpan, &columnSpan);
  // The item gives a colspan of 2 and no rowspan, which therefore has to default to 1.
  EXPECT_EQ(std::tuple(row, column, rowSpan, columnSpan), std::tuple(0, 0, 1, 2));
  QLayoutItem* right = grid->itemAtPosition(1, 1);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->widget()->objectName(), QStringLiteral("right"));
  EXPECT_EQ(right->alignment(), Qt::AlignRight);
  auto* row1 = qobject_cast<QHBoxLayout*>(grid->itemAtPosition(1, 0)->layout());
  ASSERT_NE(row1, nullptr);
  EXPECT_EQ(row1->spacing(), 5);
  // The stretch "1,3" goes by item index: 1 to the label and 3 to the spacer behind it. It is
  // written before the items, but QBoxLayout ignores a stretch for an index it does not have yet,
  // so the reader must set it after adding them.
  EXPECT_EQ(row1->stretch(0), 1);
  EXPECT_EQ(row1->stretch(1), 3);
  QSpacerItem* gap = row1->itemAt(1)->spacerItem();
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->sizeHint(), QSize(12, 4));
  EXPECT_EQ(gap->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  // Layouts are not widgets, so a label inside a nested layout still has the form as its parent.
  EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("a"))->parentWidget(), form.get());
}

// Translates "ctx" texts to "<source>|<disambiguation> in French".
class Marking : public QTranslator {
 public:
  // An empty result for another context makes Qt go on to the source text. A text without a
  // comment has nothing after the bar: "Speed" becomes "Speed| in French", while the title with
  // its comment becomes "Window|title in French".
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int) const override {
    if (qstrcmp(context, "ctx") != 0) return {};
    return QString::fromUtf8(source) + QLatin1Char('|') + QString::fromUtf8(disambiguation) +
           QStringLiteral(" in French");
  }
  // A QTranslator that has loaded no file counts as empty, and Qt sends no LanguageChange when an
  // empty one is installed. Without this override the loaded form would not be told to
  // retranslate.
  bool isEmpty() const override { return false; }
};

TEST_F(UiFormReaderTest, TextsFollowTheLanguageInTheFormsContextButNotTheNotTranslatedOnes) {
  const QByteArray ui =
      Form(R"(  <property name="windowTitle"><string comment="title">Window</string></property>
  <layout class="QVBoxLayout" name="rows">
   <item><widget class="QLabel" name="label">
     <property name="text"><string>Speed</string></property>
     <property name="toolTip"><string notr="true">raw</string></property>
   </widget></item>
   <item><widget class="QComboBox" name="combo">
     <item><property name="text"><string>First</string></property></item>
     <item><property name="text"><string notr="true">Second</string></property></item>
     <property name="currentIndex"><number>1</number></property>
   </widget></item>
   <item><widget class="QTabWidget" name="tabs">
     <property name="currentIndex"><number>1</number></property>
     <widget class="QWidget" name="p0"><attribute name="title"><string>Page</string></attribute></widget>
     <widget class="QWidget" name="p1"><attribute name="title"><string>Other</string></attribute>
       <attribute name="toolTip"><string>Tip</string></attribute></widget>
   </widget></item>
  </layout>)");
  std::unique_ptr<QWidget> form = Read(ui);
  ASSERT_TRUE(form);
  auto* label = form->findChild<QLabel*>(QStringLiteral("label"));
  auto* combo = form->findChild<QComboBox*>(QStringLiteral("combo"));
  auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("tabs"));
  ASSERT_TRUE(label && combo && tabs);
  EXPECT_EQ(combo->currentIndex(), 1) << "set once the items are there";
  EXPECT_EQ(tabs->currentIndex(), 1) << "set once the pages are there";
  EXPECT_EQ(label->text(), QStringLiteral("Speed"));

  Marking french;
  QCoreApplication::installTranslator(&french);
  // Qt posts LanguageChange to top-level windows instead of sending it at once, so the form's
  // texts change only when events are processed.
  QApplication::processEvents();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Window|title in French"));
  EXPECT_EQ(label->text(), QStringLiteral("Speed| in French"));
  EXPECT_EQ(label->toolTip(), QStringLiteral("raw"));
  EXPECT_EQ(combo->itemText(0), QStringLiteral("First| in French"));
  EXPECT_EQ(combo->itemText(1), QStringLiteral("Second"));
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Page| in French"));
  EXPECT_EQ(tabs->tabToolTip(1), QStringLiteral("Tip| in French"));

  // Built while the translator is installed, and read without processing events: the reader must
  // translate as it sets the texts, not just on a later change.
  std::unique_ptr<QWidget> loadedInFrench = Read(ui);
  EXPECT_EQ(loadedInFrench->findChild<QLabel*>(QStringLiteral("label"))->text(),
            QStringLiteral("Speed| in French"));

  QCoreApplication::removeTranslator(&french);
  QApplication::processEvents();
  // The original texts can come back only if the form keeps the source texts apart from what it
  // shows.
  EXPECT_EQ(label->text(), QStringLiteral("Speed"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Other"));
}

TEST_F(UiFormReaderTest, BuddiesAndConnectionsJoinNamedWidgetsOfTheForm) {
  const QByteArray ui = Form(R"(  <layout class="QVBoxLayout" name="rows">
   <item><widget class="QLabel" name="caption"><property name="buddy"><cstring>slider</cstring></property></widget></item>
   <item><widget class="QLabel" name="lost"><property name="buddy"><cstring>nobody</cstring></property></widget></item>
   <item><widget class="QSlider" name="slider"/></item>
   <item><widget class="QLabel" name="value"/></item>
  </layout>)",
                             R"( <connections>
  <connection><sender>slider</sender><signal>valueChanged(int)</signal><receiver>value</receiver><slot>setNum(int)</slot></connection>
  <connection><sender>slider</sender><signal>valueChanged(int)</signal><receiver>value</receiver><slot>explode()</slot></connection>
 </connections>
)");
  TraceCapture traces;
  std::unique_ptr<QWidget> form = Read(ui);
  ASSERT_TRUE(form);
  auto* slider = form->findChild<QSlider*>(QStringLiteral("slider"));
  // The caption names a slider that is written after it, so buddies have to be resolved once the
  // widgets exist.
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("caption"))->buddy(), slider);
  // Within QSlider's default range of 0 to 99, so the value is taken as it is and valueChanged(42)
  // reaches setNum of the label.
  slider->setValue(42);
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral("42"));
  EXPECT_EQ(traces.CountContaining({QStringLiteral("buddy \"nobody\"")}), 1);
  // QLabel has no slot explode(); this connection is dropped with a report while the one before it
  // works.
  EXPECT_EQ(traces.CountContaining({QStringLiteral("explode()"), QStringLiteral("left out")}), 1);
}

TEST_F(UiFormReaderTest, ImagesComeOnlyFromTheSkinsFiles) {
  QImage image(4, 2, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(skinFolder.filePath(QStringLiteral("dot.png"))));
  // The outside image exists and can be loaded, so a null pixmap below means that the reader
  // refused the path, not that the file was absent.
  QTemporaryDir elsewhere;
  ASSERT_TRUE(image.save(elsewhere.filePath(QStringLiteral("outside.png"))));
  const QString ui = QString::fromUtf8(Form(R"(  <layout class="QVBoxLayout" name="rows">
   <item><widget class="QLabel" name="inside"><property name="pixmap"><pixmap>dot.png</pixmap></property></widget></item>
   <item><widget class="QLabel" name="up"><property name="pixmap"><pixmap>../OUTSIDE</pixmap></property></widget></item>
   <item><widget class="QPushButton" name="device"><property name="icon"><iconset><normaloff>/dev/zero</normaloff></iconset></property></widget></item>
  </layout>)"));
  // Temporary folders get random names, so the path leading out of the skin folder has to be
  // computed and put in place of "../OUTSIDE".
  const QString relativeOutside =
      QDir(skinFolder.path()).relativeFilePath(elsewhere.filePath(QStringLiteral("outside.png")));
  TraceCapture traces;
  std::unique_ptr<QWidget> form =
      Read(QString(ui).replace(QLatin1String("../OUTSIDE"), relativeOutside).toUtf8());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("inside"))->pixmap().size(), QSize(4, 2));
  EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("up"))->pixmap().isNull());
  EXPECT_TRUE(form->findChild<QPushButton*>(QStringLiteral("device"))->icon().isNull());
  // One report for the relative path that leaves the folder and one for the absolute device path;
  // dot.png causes none.
  EXPECT_EQ(traces.CountContaining({QStringLiteral("is no file of the skin")}), 2)
      << traces.Lines().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace kestrava::kit

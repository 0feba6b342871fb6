// Every layout of both skins, read by our reader, must give the widgets that Qt's QUiLoader gave
// while the kit still linked it: class, object name, geometry once laid out, the properties the
// layout sets, layouts with their margins, spacing and items, and every text in English and in
// Chinese. layout_dumps/ holds what QUiLoader built, written out by this test's dump when it
// compared the two loaders side by side (same controls, same resolved references, includes left
// as empty places). A layout changed on purpose needs its dump made again: KIT_WRITE_LAYOUT_DUMPS=1
// writes what our reader builds in their place, to be read through before it is committed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>
#include <QSpacerItem>
#include <QTabWidget>
#include <QXmlStreamReader>
#include <memory>

#include "kit/control_registry.h"
#include "kit/layout_include.h"
#include "kit/skin.h"
#include "kit/ui_form_reader.h"
#include "ui/kestrava_kit.h"
#include "updater/caption_bar.h"
#include "updater/image_button.h"
#include "updater/updater_kit.h"

namespace kestrava::kit {
namespace {

// --- what is compared ----------------------------------------------------------------------

// Object name -> the properties its <widget> element sets.
QHash<QString, QStringList> PropertiesSet(const QByteArray& ui) {
  QHash<QString, QStringList> set;
  QXmlStreamReader reader(ui);
  QStringList widgets;  // names of the open <widget>s, "" for other open elements
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const QString element = reader.name().toString();
      if (element == QLatin1String("property") && !widgets.isEmpty() && !widgets.last().isEmpty()) {
        set[widgets.last()].append(reader.attributes().value(QLatin1String("name")).toString());
      }
      widgets.append(element == QLatin1String("widget")
                         ? reader.attributes().value(QLatin1String("name")).toString()
                         : QString());
    }
    if (token == QXmlStreamReader::EndElement) widgets.removeLast();
  }
  return set;
}

QString ImageDigest(const QImage& image) {
  if (image.isNull()) return QStringLiteral("null");
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  return QStringLiteral("%1x%2 %3")
      .arg(argb.width())
      .arg(argb.height())
      .arg(QString::fromLatin1(
          QCryptographicHash::hash(QByteArrayView(argb.constBits(), argb.sizeInBytes()),
                                   QCryptographicHash::Md5)
              .toHex()));
}

QString Describe(const QVariant& value) {
  if (!value.isValid()) return QStringLiteral("(none)");
  if (value.metaType() == QMetaType::fromType<QIcon>()) {
    const QIcon icon = value.value<QIcon>();
    return QStringLiteral("icon ") +
           (icon.isNull() ? QStringLiteral("null") : ImageDigest(icon.pixmap(16).toImage()));
  }
  if (value.metaType() == QMetaType::fromType<QPixmap>())
    return QStringLiteral("pixmap ") + ImageDigest(value.value<QPixmap>().toImage());
  if (value.metaType() == QMetaType::fromType<QCursor>())
    return QStringLiteral("cursor %1").arg(value.value<QCursor>().shape());
  QString text;
  QDebug(&text).nospace() << value;
  return text;
}

QString Rect(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void DumpWidget(const QWidget* widget, const QHash<QString, QStringList>& set, int depth,
                QStringList& out);

void DumpLayout(const QLayout* layout, int depth, QStringList& out) {
  const QString indent(depth * 2, QLatin1Char(' '));
  const QMargins m = layout->contentsMargins();
  // Not the layout's own rectangle: Qt empties it whenever a change invalidates the layout; what
  // it laid out shows in its widgets and spacers.
  out.append(indent +
             QStringLiteral("%1 %2 margins %3,%4,%5,%6 spacing %7")
                 .arg(QLatin1String(layout->metaObject()->className()), layout->objectName())
                 .arg(m.left())
                 .arg(m.top())
                 .arg(m.right())
                 .arg(m.bottom())
                 .arg(layout->spacing()));
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    const QString itemIndent(depth * 2 + 2, QLatin1Char(' '));
    QString alignment = QStringLiteral(" align %1").arg(int(item->alignment()));
    if (auto* box = qobject_cast<const QBoxLayout*>(layout))
      alignment += QStringLiteral(" stretch %1").arg(box->stretch(i));
    if (QLayout* inner = item->layout()) {
      out.append(itemIndent + QStringLiteral("layout item") + alignment);
      DumpLayout(inner, depth + 2, out);
    } else if (QWidget* widget = item->widget()) {
      out.append(itemIndent + QStringLiteral("widget item %1").arg(widget->objectName()) +
                 alignment);
    } else if (QSpacerItem* spacer = item->spacerItem()) {
      const QSizePolicy policy = spacer->sizePolicy();
      out.append(itemIndent +
                 QStringLiteral("spacer %1x%2 policy %3/%4 at %5")
                     .arg(spacer->sizeHint().width())
                     .arg(spacer->sizeHint().height())
                     .arg(policy.horizontalPolicy())
                     .arg(policy.verticalPolicy())
                     .arg(Rect(spacer->geometry())) +
                 alignment);
    }
  }
}

void DumpWidget(const QWidget* widget, const QHash<QString, QStringList>& set, int depth,
                QStringList& out) {
  const QString indent(depth * 2, QLatin1Char(' '));
  const bool top = depth == 0;
  // A hidden widget is not laid out: where it was left says nothing.
  const bool shown = widget->isVisibleTo(widget->window());
  out.append(indent +
             QStringLiteral("%1 %2 %3")
                 .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(),
                      !shown ? QStringLiteral("hidden")
                      : top
                          ? QStringLiteral("size %1x%2").arg(widget->width()).arg(widget->height())
                          : Rect(widget->geometry())));
  const QString inner = indent + QStringLiteral("  ");
  for (const char* text : {"windowTitle", "toolTip", "accessibleName", "text", "placeholderText"}) {
    const QVariant value = widget->property(text);
    if (value.isValid() && !value.toString().isEmpty())
      out.append(inner + QStringLiteral("%1: %2").arg(QLatin1String(text), value.toString()));
  }
  for (const QString& property : set.value(widget->objectName())) {
    if (property == QLatin1String("buddy")) continue;
    out.append(inner + QStringLiteral("%1 = %2").arg(
                           property, Describe(widget->property(property.toLatin1().constData()))));
  }
  if (auto* label = qobject_cast<const QLabel*>(widget); label && label->buddy()) {
    out.append(inner + QStringLiteral("buddy %1").arg(label->buddy()->objectName()));
  }
  if (auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
    for (int i = 0; i < tabs->count(); ++i) {
      out.append(inner + QStringLiteral("tab %1 \"%2\" tip \"%3\" %4 page %5")
                             .arg(i)
                             .arg(tabs->tabText(i), tabs->tabToolTip(i), Describe(tabs->tabIcon(i)),
                                  tabs->widget(i)->objectName()));
    }
    out.append(inner + QStringLiteral("current tab %1").arg(tabs->currentIndex()));
  }
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
    for (int i = 0; i < combo->count(); ++i)
      out.append(inner + QStringLiteral("item %1 \"%2\"").arg(i).arg(combo->itemText(i)));
    out.append(inner + QStringLiteral("current item %1").arg(combo->currentIndex()));
  }
  if (widget->layout()) DumpLayout(widget->layout(), depth + 1, out);
  for (const QObject* child : widget->children()) {
    // A combo box's list is a window of its own, laid out anew each time it opens.
    if (qobject_cast<const QComboBox*>(widget) && child->isWidgetType() &&
        static_cast<const QWidget*>(child)->isWindow())
      continue;
    if (child->isWidgetType()) DumpWidget(static_cast<const QWidget*>(child), set, depth + 1, out);
  }
}

QStringList Dump(const QWidget* form, const QHash<QString, QStringList>& set) {
  QStringList out;
  DumpWidget(form, set, 0, out);
  return out;
}

// --- the skins -----------------------------------------------------------------------------

struct Layout {
  const char* resource;
  const char* file;  // in the skin's folder
};

// Lays out again what a change of text or language left to be laid out (the layout requests are
// posted events, one level of widgets at a time).
void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Reads a skin's layouts with our reader and holds them to the stored dumps.
class SkinComparison {
 public:
  SkinComparison(const Skin& skin, const ControlRegistry& controls, QString program)
      : skin_(skin),
        program_(std::move(program)),
        ours_(
            controls, [&skin](const QString& text) { return skin.ResolveReferences(text); },
            skin.Resources().Root()) {}

  struct Form {
    std::unique_ptr<QWidget> widget;
    QHash<QString, QStringList> set;
    QString file;
  };

  Form Load(const Layout& layout) {
    Form form;
    form.file = QString::fromUtf8(layout.file).chopped(3);
    const std::optional<QByteArray> ui = skin_.Resources().Read(QString::fromUtf8(layout.resource));
    EXPECT_TRUE(ui);
    if (!ui) return form;
    form.set = PropertiesSet(*ui);
    const UiFormReader::Result read = ours_.Read(*ui, QString::fromUtf8(layout.resource));
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    form.widget.reset(read.form);
    if (form.widget) form.widget->show();
    Settle();
    return form;
  }

  // The form against what QUiLoader built in that language ("en" or "cn").
  void ExpectAsQtBuilt(const Form& form, const char* language) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(form.widget);
    Settle();
    const QString name =
        QStringLiteral("%1_%2_%3.txt").arg(program_, form.file, QLatin1String(language));
    QStringList actual = Dump(form.widget.get(), form.set);
    // The skin's folder is where the build put it: the dumps name it by a placeholder.
    actual.replaceInStrings(QDir::cleanPath(skin_.Resources().Root()), QStringLiteral("<skin>"));
    QFile file(QStringLiteral(KIT_LAYOUT_DUMPS "/") + name);
    if (qEnvironmentVariableIsSet("KIT_WRITE_LAYOUT_DUMPS")) {
      ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
      file.write((actual.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
      return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QStringList expected =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ExpectSameLines(expected, actual, "Qt's loader");
  }

  // Two forms of ours, e.g. one loaded in a language and one retranslated into it.
  static void ExpectSame(const Form& expected, const Form& actual) {
    ASSERT_TRUE(expected.widget);
    ASSERT_TRUE(actual.widget);
    Settle();
    ExpectSameLines(Dump(expected.widget.get(), expected.set),
                    Dump(actual.widget.get(), actual.set), "other form");
  }

 private:
  static void ExpectSameLines(const QStringList& expected, const QStringList& actual,
                              const char* expectedName) {
    EXPECT_GT(expected.size(), 3);
    for (qsizetype i = 0; i < std::max(expected.size(), actual.size()); ++i) {
      const QString e = i < expected.size() ? expected[i] : QStringLiteral("(nothing)");
      const QString a = i < actual.size() ? actual[i] : QStringLiteral("(nothing)");
      if (e != a) {
        QStringList before;
        for (qsizetype j = std::max<qsizetype>(0, i - 4); j < i; ++j) before.append(expected[j]);
        ADD_FAILURE() << "line " << i << ", after\n"
                      << before.join(QLatin1Char('\n')).toStdString() << "\n  " << expectedName
                      << ": " << e.toStdString() << "\n  our reader: " << a.toStdString();
        return;  // the first difference; the rest follows from it
      }
    }
  }

  const Skin& skin_;
  QString program_;
  UiFormReader ours_;
};

void MoveSliders(const SkinComparison::Form& form) {
  for (QSlider* slider : form.widget->findChildren<QSlider*>()) slider->setValue(slider->maximum());
}

void ExpectEveryLayoutListed(const Skin& skin, std::initializer_list<Layout> layouts) {
  QStringList files = QDir(skin.Resources().Root() + QStringLiteral("/layout"))
                          .entryList({QStringLiteral("*.ui")}, QDir::Files);
  for (const Layout& layout : layouts) files.removeAll(QString::fromUtf8(layout.file));
  EXPECT_TRUE(files.isEmpty()) << "layouts the test does not compare: "
                               << files.join(QLatin1Char(' ')).toStdString();
}

TEST(LayoutReaderDifferentialTest, KestravasLayoutsInBothLanguages) {
  ui::KestravaKit kit(QStringLiteral(KESTRAVA_TEST_SKIN_DIR), L"en");
  const std::initializer_list<Layout> layouts = {
      {"LAYOUT:XML_MAINWND", "main.ui"},  {"LAYOUT:profile0", "profile0.ui"},
      {"LAYOUT:profile1", "profile1.ui"}, {"LAYOUT:profile2", "profile2.ui"},
      {"LAYOUT:macro", "macro.ui"},       {"LAYOUT:SYS_XML_MSGBOX", "msgbox.ui"},
  };
  ExpectEveryLayoutListed(kit.Skin(), layouts);
  SkinComparison compare(kit.Skin(), kit.Controls(), QStringLiteral("kestrava"));
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.resource);
    ASSERT_TRUE(kit.ApplyLanguage(ui::KestravaKit::Language::kEnglish));
    SkinComparison::Form english = compare.Load(layout);
    compare.ExpectAsQtBuilt(english, "en");
    // The Chinese dumps were made with every slider at its maximum: the layouts' connections
    // show in the labels they drive.
    MoveSliders(english);
    ASSERT_TRUE(kit.ApplyLanguage(ui::KestravaKit::Language::kChinese));
    compare.ExpectAsQtBuilt(english, "cn");
    SkinComparison::Form chinese = compare.Load(layout);
    MoveSliders(chinese);
    compare.ExpectAsQtBuilt(chinese, "cn");
    ASSERT_TRUE(kit.ApplyLanguage(ui::KestravaKit::Language::kEnglish));
    SkinComparison::ExpectSame(english, chinese);
  }
}

TEST(LayoutReaderDifferentialTest, TheUpdatersLayoutsInBothLanguages) {
  updater::UpdaterKit kit;
  kit.ApplyUiDefinition(*qApp);  // as the program does, whatever ran before in this process
  ControlRegistry controls;
  controls.Register<updater::ImageButton>(QString::fromLatin1(updater::ImageButton::kTag));
  controls.Register<updater::CaptionBar>(QString::fromLatin1(updater::CaptionBar::kTag));
  const std::initializer_list<Layout> layouts = {{"LAYOUT:XML_MAINWND", "main.ui"},
                                                 {"LAYOUT:SYS_XML_MSGBOX", "msgbox.ui"}};
  ExpectEveryLayoutListed(kit.Skin(), layouts);
  SkinComparison compare(kit.Skin(), controls, QStringLiteral("update"));
  // The updater's English is the layouts' own text (no translator), and its Chinese one stays
  // once installed: every layout in English first.
  std::vector<SkinComparison::Form> english;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.resource);
    english.push_back(compare.Load(layout));
    compare.ExpectAsQtBuilt(english.back(), "en");
  }
  ASSERT_TRUE(kit.ApplyLanguage(L"cn"));
  for (size_t i = 0; i < english.size(); ++i) {
    SCOPED_TRACE(layouts.begin()[i].resource);
    compare.ExpectAsQtBuilt(english[i], "cn");
    SkinComparison::Form chinese = compare.Load(layouts.begin()[i]);
    compare.ExpectAsQtBuilt(chinese, "cn");
  }
}

}  // namespace
}  // namespace kestrava::kit

/*
 * Turns the bytes of a Qt Designer layout into live widgets. Read() first has Parse() turn the XML
 * into a tree of Node within fixed limits, then a fresh FormBuild walks that tree and makes
 * widgets, layouts and spacers from the top widget down. Buddies and connections are resolved by
 * object name, so they wait until the whole form stands. A part that cannot be read is reported
 * and left out, while malformed XML or too many objects yield an error and no form. Translatable
 * texts met on the way go to a FormTexts object owned by the form, which sets them again when the
 * language changes.
 */
#include "kit/ui_form_reader.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QXmlStreamReader>
#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "kit/control_registry.h"
#include "kit/layout_include.h"
#include "kit/trace.h"

namespace kestrava::kit {

namespace {

// --- the document --------------------------------------------------------------------------

struct Node {
  QString name;
  QXmlStreamAttributes attributes;
  QString text;
  // The line the reader had reached after taking the start tag, kept because reports are made long
  // after the reader is gone.
  qint64 line = 0;
  // Held by value, so the root owns the whole tree. Growing this list may move the nodes in it,
  // which matters to Parse() while it holds pointers to open nodes.
  std::vector<Node> children;

  // A missing attribute and an empty one both give an empty string; where the difference counts,
  // as with an item's row, HasAttr() is asked first.
  QString Attr(const char* attribute) const {
    return attributes.value(QLatin1String(attribute)).toString();
  }
  bool HasAttr(const char* attribute) const {
    return attributes.hasAttribute(QLatin1String(attribute));
  }
  // Finds the first direct child of that name, not a deeper one. The pointer stays good as long as
  // the tree is not changed, and FormBuild takes the tree as const.
  const Node* Child(const char* element) const {
    for (const Node& child : children) {
      if (child.name == QLatin1String(element)) return &child;
    }
    return nullptr;
  }
  // A missing child gives the same empty string as an empty one. Number readers such as Clamped()
  // fail on that, so an absent <width> is reported as a bad value.
  QString ChildText(const char* element) const {
    const Node* child = Child(element);
    return child ? child->text.trimmed() : QString();
  }
};

// One of the two is set: a root on success, an error otherwise.
struct Parsed {
  std::optional<Node> root;
  QString error;
};

// Builds the tree without recursion: open holds the path from the root to the current element, a
// start tag pushes onto it and an end tag pops. Each limit is checked before the node it concerns
// is added.
Parsed Parse(const QByteArray& ui) {
  Parsed parsed;
  if (ui.trimmed().isEmpty()) {
    parsed.error = QStringLiteral("empty");
    return parsed;
  }
  if (ui.size() > UiFormReader::kMaxBytes) {
    parsed.error = QStringLiteral("too large: %1 bytes, at most %2")
                       .arg(ui.size())
                       .arg(UiFormReader::kMaxBytes);
    return parsed;
  }
  QXmlStreamReader reader(ui);
  Node root;
  bool started = false;
  std::vector<Node*> open;
  int elements = 0;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    // An invalid token also covers input that ends too early; the reader keeps the reason, which
    // is picked up after the loop.
    if (token == QXmlStreamReader::Invalid) break;
    if (token == QXmlStreamReader::DTD) {
      // Layouts never declare one; its entities could blow a small file up to gigabytes.
      parsed.error = QStringLiteral("line %1: a document type declaration is not taken")
                         .arg(reader.lineNumber());
      return parsed;
    }
    if (token == QXmlStreamReader::StartElement) {
      // Checked before the push, so at most kMaxDepth elements are open at once. Widget() and
      // Layout() recurse along this tree later, so the limit also bounds their use of the stack.
      if (static_cast<int>(open.size()) >= UiFormReader::kMaxDepth) {
        parsed.error = QStringLiteral("line %1: elements nested deeper than %2")
                           .arg(reader.lineNumber())
                           .arg(UiFormReader::kMaxDepth);
        return parsed;
      }
      // The root counts too, and exactly kMaxElements elements still pass.
      if (++elements > UiFormReader::kMaxElements) {
        parsed.error = QStringLiteral("line %1: more than %2 elements")
                           .arg(reader.lineNumber())
                           .arg(UiFormReader::kMaxElements);
        return parsed;
      }
      Node* node = &root;
      // Only the first start tag fills the root. XML allows one top element and the reader fails
      // on a second, so for later ones a parent is open.
      if (!started) {
        started = true;
      } else {
        // The parent's earlier children are closed: growing its list moves none that is open.
        open.back()->children.emplace_back();
        node = &open.back()->children.back();
      }
      node->name = reader.name().toString();
      node->attributes = reader.attributes();
      node->line = reader.lineNumber();
      open.push_back(node);
    } else if (token == QXmlStreamReader::EndElement) {
      open.pop_back();
    } else if (token == QXmlStreamReader::Characters && !open.empty()) {
      // Text may arrive in several pieces, for instance around a comment or a child element, so it
      // is appended. Whitespace between child elements lands here as well, which is why users of
      // text trim it where it matters.
      open.back()->text += reader.text();
    }
  }
  if (reader.hasError()) {
    parsed.error = QStringLiteral("not well-formed, line %1: %2")
                       .arg(reader.lineNumber())
                       .arg(reader.errorString());
    return parsed;
  }
  if (!started) {
    parsed.error = QStringLiteral("holds no element");
    return parsed;
  }
  // Moved only now, because the pointers in open lead into root while the loop runs.
  parsed.root = std::move(root);
  return parsed;
}

// --- translatable texts --------------------------------------------------------------------

struct Source {
  // The text as it stands after the resolver ran, before translation. It is the lookup key for
  // each later language, so the translated text must not replace it.
  QString text;
  QByteArray comment;  // the disambiguation
};

// The translatable texts of one form, set again in the new language when it changes.
class FormTexts : public QObject {
 public:
  // Being a child of the form, this object dies with it, and nobody else has to delete it.
  FormTexts(QWidget* form, QByteArray context)
      : QObject(form), form_(form), context_(std::move(context)) {
    setObjectName(QStringLiteral("kit_form_texts"));
    form->installEventFilter(this);
  }

  // Falls back to the source text when no translation is installed, as QCoreApplication::translate
  // does. The temporary byte arrays live until the call returns.
  QString Translate(const Source& source) const {
    return QCoreApplication::translate(
        context_.constData(), source.text.toUtf8().constData(),
        source.comment.isEmpty() ? nullptr : source.comment.constData());
  }

  void AddProperty(QObject* object, const QByteArray& property, Source source) {
    properties_.push_back({object, property, std::move(source)});
  }
  void AddItem(QComboBox* combo, int index, Source source) {
    items_.push_back({combo, index, std::move(source)});
  }
  // The page is kept instead of its index, since indexes shift when tabs are moved, inserted or
  // closed.
  void AddTab(QTabWidget* tabs, QWidget* page, bool toolTip, Source source) {
    tabs_.push_back({tabs, page, toolTip, std::move(source)});
  }
  bool IsEmpty() const { return properties_.empty() && items_.empty() && tabs_.empty(); }

 protected:
  // Runs before the form handles the event itself, so a form that reacts to the language change
  // already finds the new texts. The event is passed on, not swallowed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == form_ && event->type() == QEvent::LanguageChange) Retranslate();
    return QObject::eventFilter(watched, event);
  }

 private:
  // Goes through what was recorded at load time and overwrites it. A text that the program changed
  // after loading is replaced by the layout's text in the new language.
  void Retranslate() {
    for (const PropertyText& p : properties_) {
      if (p.object) p.object->setProperty(p.property.constData(), Translate(p.source));
    }
    for (const ItemText& i : items_) {
      if (i.combo && i.index < i.combo->count()) i.combo->setItemText(i.index, Translate(i.source));
    }
    for (const TabText& t : tabs_) {
      // A tab widget that is gone gives -1 here, and so does a page that was deleted or taken out,
      // since indexOf finds no such page.
      const int index = t.tabs ? t.tabs->indexOf(t.page) : -1;
      if (index < 0) continue;
      if (t.toolTip) {
        t.tabs->setTabToolTip(index, Translate(t.source));
      } else {
        t.tabs->setTabText(index, Translate(t.source));
      }
    }
  }

  // The guarded pointers in these three records turn null when the program deletes a widget of a
  // form that lives on.
  struct PropertyText {
    QPointer<QObject> object;
    QByteArray property;
    Source source;
  };
  // A combo box item is no object that could be pointed at, so its position stands for it. The
  // count check in Retranslate() covers a list that has become shorter since.
  struct ItemText {
    QPointer<QComboBox> combo;
    int index;
    Source source;
  };
  struct TabText {
    QPointer<QTabWidget> tabs;
    QPointer<QWidget> page;
    bool toolTip;
    Source source;
  };

  // A plain pointer is enough, as the form owns this object. It is compared with the watched
  // object, so events of other objects cause no retranslation.
  QWidget* form_;
  QByteArray context_;
  std::vector<PropertyText> properties_;
  std::vector<ItemText> items_;
  std::vector<TabText> tabs_;
};

// --- classes -------------------------------------------------------------------------------

using Maker = QWidget* (*)(QWidget*);

// Gives each class a plain function of the same type, so that the table can hold them side by
// side. W needs a constructor that takes the parent widget alone.
template <class W>
QWidget* Make(QWidget* parent) {
  return new W(parent);
}

// Built once, on the first call. Names must match exactly, and a lookup of an absent name gives a
// null Maker, which Create() takes as a sign to try the base class.
const QHash<QString, Maker>& QtClasses() {
  static const QHash<QString, Maker> kClasses = {
      {QStringLiteral("QWidget"), &Make<QWidget>},
      {QStringLiteral("QDialog"), &Make<QDialog>},
      {QStringLiteral("QFrame"), &Make<QFrame>},
      {QStringLiteral("QLabel"), &Make<QLabel>},
      {QStringLiteral("QPushButton"), &Make<QPushButton>},
      {QStringLiteral("QToolButton"), &Make<QToolButton>},
      {QStringLiteral("QCheckBox"), &Make<QCheckBox>},
      {QStringLiteral("QRadioButton"), &Make<QRadioButton>},
      {QStringLiteral("QSlider"), &Make<QSlider>},
      {QStringLiteral("QComboBox"), &Make<QComboBox>},
      {QStringLiteral("QLineEdit"), &Make<QLineEdit>},
      {QStringLiteral("QTextEdit"), &Make<QTextEdit>},
      {QStringLiteral("QPlainTextEdit"), &Make<QPlainTextEdit>},
      {QStringLiteral("QSpinBox"), &Make<QSpinBox>},
      {QStringLiteral("QProgressBar"), &Make<QProgressBar>},
      {QStringLiteral("QListView"), &Make<QListView>},
      {QStringLiteral("QTableView"), &Make<QTableView>},
      {QStringLiteral("QTreeView"), &Make<QTreeView>},
      {QStringLiteral("QTabWidget"), &Make<QTabWidget>},
      {QStringLiteral("QStackedWidget"), &Make<QStackedWidget>},
      {QStringLiteral("QGroupBox"), &Make<QGroupBox>},
      {QStringLiteral("QScrollArea"), &Make<QScrollArea>},
  };
  return kClasses;
}

// Designer's ways of writing an icon's mode and state.
struct IconState {
  const char* element;
  QIcon::Mode mode;
  QIcon::State state;
};
// Each of the four modes appears with both states. The element names must be spelled as in the
// layout, since Value() looks them up with Child().
constexpr IconState kIconStates[] = {
    {"normaloff", QIcon::Normal, QIcon::Off},     {"normalon", QIcon::Normal, QIcon::On},
    {"disabledoff", QIcon::Disabled, QIcon::Off}, {"disabledon", QIcon::Disabled, QIcon::On},
    {"activeoff", QIcon::Active, QIcon::Off},     {"activeon", QIcon::Active, QIcon::On},
    {"selectedoff", QIcon::Selected, QIcon::Off}, {"selectedon", QIcon::Selected, QIcon::On},
};

// "Qt::AlignLeft" and "AlignLeft" alike.
QByteArray Unscoped(QStringView key) {
  // The last scope counts, so a key with several scopes is cut down to its final part. In
  // "Qt::AlignLeft" it is found at 2, and the key starts at 4.
  const qsizetype scope = key.lastIndexOf(QLatin1String("::"));
  return (scope < 0 ? key : key.mid(scope + 2)).trimmed().toLatin1();
}

// Flags are split at '|' and their bits joined: "Qt::AlignLeft|Qt::AlignTop" gives 1 | 32 = 33.
// One unknown key voids the whole set instead of leaving half of it. An empty text is 0 for flags
// but no value for a plain enum.
std::optional<int> EnumValue(const QMetaEnum& meta, const QString& text) {
  if (meta.isFlag()) {
    int value = 0;
    for (QStringView key : QStringView(text).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
      bool ok = false;
      const int part = meta.keyToValue(Unscoped(key).constData(), &ok);
      if (!ok) return std::nullopt;
      value |= part;
    }
    return value;
  }
  bool ok = false;
  const int value = meta.keyToValue(Unscoped(text).constData(), &ok);
  if (!ok) return std::nullopt;
  return value;
}

// A number outside the range is moved to the nearer end and still counts as good: "300" within 0
// to 255 gives 255 with ok true. Text that is no whole number, "12.5" or an empty one, sets ok to
// false, and the returned value is then 0 brought into the range.
int Clamped(const QString& text, int low, int high, bool* ok) {
  // Read as 64 bits so that a number too large for an int is clamped instead of refused; one
  // beyond 64 bits fails.
  const qlonglong value = text.trimmed().toLongLong(ok);
  return static_cast<int>(std::clamp<qlonglong>(value, low, high));
}

}  // namespace

// --- building one form ---------------------------------------------------------------------

class FormBuild {
 public:
  // Holds the state of a single run; objects_, fatal_ and the lists are not reset, so each layout
  // needs its own FormBuild.
  FormBuild(UiFormReader& reader, const QString& what) : reader_(reader), what_(what) {}

  // The order matters: the custom classes must be known before the first widget is made, and the
  // widgets must exist before buddies and connections look for them. On success the form belongs
  // to parent, or to the caller when parent is null.
  UiFormReader::Result Run(const Node& root, QWidget* parent) {
    UiFormReader::Result result;
    if (root.name != QLatin1String("ui")) {
      result.error =
          QStringLiteral("line %1: <%2> is not a Qt Designer layout").arg(root.line).arg(root.name);
      return result;
    }
    context_ = root.ChildText("class");
    result.context = context_;
    // Only remembered here; Create() follows this map when neither the registry nor the Qt table
    // knows a class.
    if (const Node* custom = root.Child("customwidgets")) {
      for (const Node& widget : custom->children) {
        if (widget.name == QLatin1String("customwidget")) {
          bases_.insert(widget.ChildText("class"), widget.ChildText("extends"));
        }
      }
    }
    const Node* top = root.Child("widget");
    if (!top) {
      result.error = QStringLiteral("line %1: holds no <widget>").arg(root.line);
      return result;
    }
    QWidget* form = Widget(*top, parent);
    // Exceeding the object limit stops the building midway and leaves a partial form. Deleting its
    // top widget takes the children with it, FormTexts included, so the caller gets either a whole
    // form or an error.
    if (form && !fatal_.isEmpty()) {
      delete form;
      form = nullptr;
    }
    if (!form) {
      result.error = fatal_.isEmpty()
                         ? QStringLiteral("line %1: its top widget cannot be made").arg(top->line)
                         : fatal_;
      return result;
    }
    // A label often comes before the field it belongs to, so the names can be looked up only now.
    // A label that has been deleted meanwhile is passed over.
    for (const auto& [label, buddy] : buddies_) {
      if (!label) continue;
      auto* widget = qobject_cast<QWidget*>(Find(form, buddy.text));
      if (widget) {
        label->setBuddy(widget);
      } else {
        Report(buddy.line,
               QStringLiteral("the buddy \"%1\" is no widget of the form").arg(buddy.text));
      }
    }
    if (const Node* connections = root.Child("connections")) Connect(form, *connections);
    if (texts_ && texts_->IsEmpty()) delete texts_;
    result.form = form;
    return result;
  }

 private:
  // A name to be looked up later, with the line to report if nothing of the form bears it.
  struct Named {
    QString text;
    qint64 line;
  };

  void Report(qint64 line, const QString& message) {
    // The line is not part of the key, so two messages of one layout that differ only in their
    // line are the same to FirstReport.
    if (reader_.FirstReport(what_ + QLatin1Char('\n') + message)) {
      Trace(QStringLiteral("layout \"%1\" line %2: %3").arg(what_).arg(line).arg(message));
    }
  }

  // Counts what the form makes; false once there is too much, which loads nothing.
  bool Count(const Node& node) {
    // Once the limit is passed, each later call fails at once. This stops the recursion quickly
    // and keeps the first message.
    if (!fatal_.isEmpty()) return false;
    // Exactly kMaxObjects objects are still accepted; the next one is fatal.
    if (++objects_ <= UiFormReader::kMaxObjects) return true;
    fatal_ = QStringLiteral("line %1: more than %2 widgets, layouts and spacers")
                 .arg(node.line)
                 .arg(UiFormReader::kMaxObjects);
    return false;
  }

  // The form's texts; the form exists once any of its widgets has a text.
  FormTexts& Texts() {
    // Made on the first text, so a form without translatable texts carries no event filter. form_
    // must be set by then, which Widget() does before it reads any property.
    if (!texts_) texts_ = new FormTexts(form_, context_.toUtf8());
    return *texts_;
  }

  // The form itself is tested first because findChild looks only below it. The search covers any
  // QObject, so layouts are found as well as widgets; an empty name would match any child and is
  // turned away.
  static QObject* Find(QWidget* form, const QString& name) {
    if (name.isEmpty()) return nullptr;
    if (form->objectName() == name) return form;
    return form->findChild<QObject*>(name);
  }

  // Asks the registry first and the Qt table second, then repeats both with the class that this
  // one extends. Returns null, after a report, when nothing fits, and the caller then skips the
  // element with its content.
  QWidget* Create(const QString& className, QWidget* parent, qint64 line) {
    // Tested before the registry, so a control registered under this tag would not be reached.
    if (className == QLatin1String(LayoutInclude::kTag)) return new LayoutInclude(parent);
    // With a custom class "A" extending "QFrame", the first step finds nothing for "A", the second
    // finds QFrame and makes one. A class without an entry in bases_ gives an empty name and ends
    // the loop; the limit of eight steps ends it when classes extend each other in a circle.
    const ControlRegistry& controls = reader_.controls_;
    QString name = className;
    // A class the registry lacks is made as the class it extends, as Designer would show it.
    for (int step = 0; step < 8 && !name.isEmpty(); ++step) {
      if (controls.Has(name)) {
        if (QWidget* widget = controls.Create(name, parent)) return widget;
        // A registered control that fails is not replaced by its base class, since the layout's
        // remaining properties are meant for the control.
        Report(line, QStringLiteral("the control \"%1\" could not be made; left out").arg(name));
        return nullptr;
      }
      if (const Maker make = QtClasses().value(name)) return make(parent);
      name = bases_.value(name);
    }
    Report(line,
           QStringLiteral("unknown class \"%1\"; left out with what it holds").arg(className));
    return nullptr;
  }

  // Makes the widget, sets its properties and only then its content, calling itself for widgets
  // directly inside and Layout() for a layout. A child that fails is skipped and its siblings are
  // still built; null comes back only if this widget itself was not made.
  QWidget* Widget(const Node& node, QWidget* parent) {
    if (!Count(node)) return nullptr;
    QWidget* widget = Create(node.Attr("class"), parent, node.line);
    if (!widget) return nullptr;
    // The first widget made is the top one, as parents are made before their children. Texts()
    // relies on this already for the top widget's own title.
    if (!form_) form_ = widget;
    widget->setObjectName(node.Attr("name"));

    const Node* currentIndex = nullptr;
    const bool pages = qobject_cast<QTabWidget*>(widget) || qobject_cast<QStackedWidget*>(widget) ||
                       qobject_cast<QComboBox*>(widget);
    for (const Node& child : node.children) {
      if (child.name != QLatin1String("property")) continue;
      // Which page or item is current, once they are there.
      if (pages && child.Attr("name") == QLatin1String("currentIndex")) {
        currentIndex = &child;
        continue;
      }
      Property(widget, child);
    }
    // A second pass in document order, which thereby becomes the order of pages and combo box
    // items.
    for (const Node& child : node.children) {
      if (child.name == QLatin1String("widget")) {
        if (QWidget* inner = Widget(child, widget)) AddPage(widget, inner, child);
      } else if (child.name == QLatin1String("layout")) {
        // A widget can have only one layout, and a control may have brought its own from its
        // constructor.
        if (widget->layout()) {
          Report(child.line,
                 QStringLiteral("\"%1\" has a layout already; left out").arg(widget->objectName()));
        } else {
          Layout(child, widget, nullptr);
        }
      } else if (child.name == QLatin1String("item")) {
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
          ComboItem(combo, child);
        } else {
          Report(child.line, QStringLiteral("<item> in a %1; left out")
                                 .arg(QLatin1String(widget->metaObject()->className())));
        }
      } else if (child.name == QLatin1String("attribute")) {
        Attribute(widget, child);
      } else if (child.name != QLatin1String("property") && child.name != QLatin1String("zorder") &&
                 child.name != QLatin1String("addaction")) {
        Report(child.line, QStringLiteral("<%1> is not read; left out").arg(child.name));
      }
    }
    // With no pages or items there yet, an index such as 2 would have been refused or reset, so it
    // is applied last.
    if (currentIndex) Property(widget, *currentIndex);
    return widget;
  }

  // A widget inside a tab widget or a stack is one of its pages.
  void AddPage(QWidget* container, QWidget* page, const Node& pageNode) {
    // Runs after the page has been built completely. In a container of another kind nothing is
    // left to do, because the page was made as a child of that container.
    if (auto* tabs = qobject_cast<QTabWidget*>(container)) {
      QString title;
      QIcon icon;
      std::optional<Source> titleSource, tipSource;
      QString tip;
      for (const Node& attribute : pageNode.children) {
        if (attribute.name != QLatin1String("attribute") || attribute.children.empty()) continue;
        const QString name = attribute.Attr("name");
        const Node& value = attribute.children.front();
        if (name == QLatin1String("title")) {
          // titleSource stays empty for a title that is empty or marked as not translatable, and
          // then nothing is recorded for a language change.
          title = Text(value, &titleSource);
        } else if (name == QLatin1String("toolTip")) {
          tip = Text(value, &tipSource);
        } else if (name == QLatin1String("icon")) {
          if (std::optional<QVariant> v = Value(value, nullptr, nullptr)) icon = v->value<QIcon>();
        } else {
          Report(attribute.line,
                 QStringLiteral("tab page attribute \"%1\" is not read; left out").arg(name));
        }
      }
      // The page must be added first: the tool tip needs its index, and Retranslate() finds the
      // tab through the page.
      const int index = tabs->addTab(page, icon, title);
      if (!tip.isEmpty()) tabs->setTabToolTip(index, tip);
      if (titleSource) Texts().AddTab(tabs, page, false, *titleSource);
      if (tipSource) Texts().AddTab(tabs, page, true, *tipSource);
    } else if (auto* stack = qobject_cast<QStackedWidget*>(container)) {
      stack->addWidget(page);
    } else if (auto* scroll = qobject_cast<QScrollArea*>(container)) {
      scroll->setWidget(page);
    }
  }

  // Attributes of a widget that are not its own properties: a table's headers.
  void Attribute(QWidget* widget, const Node& attribute) {
    const QString name = attribute.Attr("name");
    auto* view = qobject_cast<QTableView*>(widget);
    auto* tree = qobject_cast<QTreeView*>(widget);
    QHeaderView* header = nullptr;
    QString property;
    // The name is a header's prefix followed by one of its properties:
    // "horizontalHeaderStretchLastSection" picks the horizontal header and leaves
    // "StretchLastSection". A name that is only the prefix is passed over, so the remainder has at
    // least one letter.
    for (const char* prefix : {"horizontalHeader", "verticalHeader", "header"}) {
      if (!name.startsWith(QLatin1String(prefix)) || name.size() == qsizetype(qstrlen(prefix)))
        continue;
      const QLatin1String which(prefix);
      if (view && which == QLatin1String("horizontalHeader")) header = view->horizontalHeader();
      if (view && which == QLatin1String("verticalHeader")) header = view->verticalHeader();
      if (tree && which == QLatin1String("header")) header = tree->header();
      property = name.mid(which.size());
      // Qt property names start in lower case, so "StretchLastSection" becomes
      // "stretchLastSection".
      property[0] = property[0].toLower();
      break;
    }
    // A page's title or icon is read by the tab widget that holds it.
    const bool page = qobject_cast<QTabWidget*>(widget->parentWidget()) != nullptr;
    // The parent is still the tab widget at this point, since AddPage() runs only after Widget()
    // has returned. A table that is a page can carry both kinds of attribute, so a header found
    // above is still handled.
    if (page && !header) return;
    if (!header || attribute.children.empty()) {
      Report(attribute.line, QStringLiteral("attribute \"%1\" is not read; left out").arg(name));
      return;
    }
    Assign(header, property, attribute.children.front(), false, attribute.line);
  }

  // Text and icon are gathered first, in whatever order the layout has them, and the item is added
  // once. An item with neither is still added, which keeps the positions that currentIndex counts.
  void ComboItem(QComboBox* combo, const Node& item) {
    QString text;
    QIcon icon;
    std::optional<Source> source;
    for (const Node& property : item.children) {
      if (property.name != QLatin1String("property") || property.children.empty()) continue;
      const QString name = property.Attr("name");
      if (name == QLatin1String("text")) {
        text = Text(property.children.front(), &source);
      } else if (name == QLatin1String("icon")) {
        if (std::optional<QVariant> v = Value(property.children.front(), nullptr, nullptr))
          icon = v->value<QIcon>();
      } else {
        Report(property.line,
               QStringLiteral("combo box item property \"%1\" is not read; left out").arg(name));
      }
    }
    combo->addItem(icon, text);
    // The new item is the last one, so its index is the count less one.
    if (source) Texts().AddItem(combo, combo->count() - 1, *source);
  }

  // A layout of owner (when parentLayout is null) or inside parentLayout, whose widgets owner
  // holds.
  QLayout* Layout(const Node& node, QWidget* owner, QLayout* parentLayout) {
    if (!Count(node)) return nullptr;
    const QString className = node.Attr("class");
    // A layout given a widget as parent becomes that widget's main layout, of which there can be
    // one. An inner layout therefore starts without a parent and gets it when the caller adds it
    // to the outer one.
    QWidget* layoutParent = parentLayout ? nullptr : owner;
    QLayout* layout = nullptr;
    QBoxLayout* box = nullptr;
    QGridLayout* grid = nullptr;
    if (className == QLatin1String("QHBoxLayout")) {
      layout = box = new QHBoxLayout(layoutParent);
    } else if (className == QLatin1String("QVBoxLayout")) {
      layout = box = new QVBoxLayout(layoutParent);
    } else if (className == QLatin1String("QGridLayout")) {
      layout = grid = new QGridLayout(layoutParent);
    } else {
      // Nothing has been made yet at this point, so the widgets inside are not created either and
      // none is left without a place.
      Report(node.line, QStringLiteral("unknown layout class \"%1\"; left out with what it holds")
                            .arg(className));
      return nullptr;
    }
    layout->setObjectName(node.Attr("name"));

    std::vector<const Node*> later;  // stretches, once the items are there
    for (const Node& child : node.children) {
      if (child.name != QLatin1String("property") || child.children.empty()) continue;
      const QString name = child.Attr("name");
      const Node& value = child.children.front();
      // The position in this list tells the side: "topMargin" is found at 1 and changes the top
      // alone. The plain "margin" is not in the list, gives -1 and sets all four sides.
      static const QStringList kMargins = {
          QStringLiteral("leftMargin"), QStringLiteral("topMargin"), QStringLiteral("rightMargin"),
          QStringLiteral("bottomMargin")};
      const qsizetype margin = kMargins.indexOf(name);
      bool ok = true;
      if (margin >= 0 || name == QLatin1String("margin")) {
        const int pixels = Clamped(value.text, 0, 10000, &ok);
        // The present margins are read first so that the sides the layout does not name keep their
        // values.
        QMargins m = layout->contentsMargins();
        if (margin < 0) m = QMargins(pixels, pixels, pixels, pixels);
        if (margin == 0) m.setLeft(pixels);
        if (margin == 1) m.setTop(pixels);
        if (margin == 2) m.setRight(pixels);
        if (margin == 3) m.setBottom(pixels);
        if (ok) layout->setContentsMargins(m);
      } else if (name == QLatin1String("stretch") || name == QLatin1String("rowStretch") ||
                 name == QLatin1String("columnStretch") ||
                 name == QLatin1String("rowMinimumHeight") ||
                 name == QLatin1String("columnMinimumWidth")) {
        later.push_back(&child);
      } else if (grid && (name == QLatin1String("horizontalSpacing") ||
                          name == QLatin1String("verticalSpacing"))) {
        // Here -1 is allowed: it is the grid's unset value, which leaves the spacing to the parent
        // layout or the style.
        const int pixels = Clamped(value.text, -1, 10000, &ok);
        if (ok && name.startsWith(QLatin1Char('h'))) grid->setHorizontalSpacing(pixels);
        if (ok && name.startsWith(QLatin1Char('v'))) grid->setVerticalSpacing(pixels);
      } else {
        Property(layout, child);
      }
      if (!ok)
        Report(value.line,
               QStringLiteral("\"%1\" is no number; left out").arg(value.text.trimmed()));
    }

    for (const Node& item : node.children) {
      if (item.name != QLatin1String("item")) {
        if (item.name != QLatin1String("property")) {
          Report(item.line,
                 QStringLiteral("<%1> in a layout is not read; left out").arg(item.name));
        }
        continue;
      }
      // An item holds one thing, so only its first child element is looked at.
      if (item.children.empty()) continue;
      const Node& content = item.children.front();
      bool ok = true;
      // Position and span matter to a grid only; a box takes its items in document order. Missing
      // attributes mean row 0, column 0 and a span of 1, and the upper bound keeps one item from
      // making a grid of millions of rows.
      const int row = item.HasAttr("row") ? Clamped(item.Attr("row"), 0, 1000, &ok) : 0;
      const int column = item.HasAttr("column") ? Clamped(item.Attr("column"), 0, 1000, &ok) : 0;
      const int rowSpan = item.HasAttr("rowspan") ? Clamped(item.Attr("rowspan"), 1, 1000, &ok) : 1;
      const int columnSpan =
          item.HasAttr("colspan") ? Clamped(item.Attr("colspan"), 1, 1000, &ok) : 1;
      if (!ok)
        Report(item.line,
               QStringLiteral("the item's row or column is no number; put at the start"));
      Qt::Alignment alignment;
      if (item.HasAttr("alignment")) {
        const std::optional<int> value =
            EnumValue(QMetaEnum::fromType<Qt::Alignment>(), item.Attr("alignment"));
        if (value) {
          alignment = Qt::Alignment(*value);
        } else {
          Report(item.line,
                 QStringLiteral("unknown alignment \"%1\"; left out").arg(item.Attr("alignment")));
        }
      }
      if (content.name == QLatin1String("widget")) {
        // The owner is passed as parent, not the layout, because a layout cannot be the parent of
        // a widget. Inner layouts hand the same owner on.
        QWidget* widget = Widget(content, owner);
        if (!widget) continue;
        if (grid) {
          grid->addWidget(widget, row, column, rowSpan, columnSpan, alignment);
        } else {
          box->addWidget(widget, 0, alignment);
        }
      } else if (content.name == QLatin1String("layout")) {
        QLayout* inner = Layout(content, owner, layout);
        if (!inner) continue;
        if (grid) {
          grid->addLayout(inner, row, column, rowSpan, columnSpan, alignment);
        } else {
          box->addLayout(inner);
          // addLayout of a box takes no alignment, unlike that of a grid, so it is set afterwards.
          if (alignment) box->setAlignment(inner, alignment);
        }
      } else if (content.name == QLatin1String("spacer")) {
        // A spacer has no parent to delete it; adding it to the layout on the next lines is what
        // hands over its ownership.
        QSpacerItem* spacer = Spacer(content);
        if (!spacer) continue;
        if (grid) {
          grid->addItem(spacer, row, column, rowSpan, columnSpan, alignment);
        } else {
          box->addItem(spacer);
        }
      } else {
        Report(content.line,
               QStringLiteral("<%1> in a layout item is not read; left out").arg(content.name));
      }
    }

    // box->count() is right only after the loop above, and Stretch() passes over positions beyond
    // it.
    for (const Node* property : later) Stretch(layout, box, grid, *property);
    return layout;
  }

  // "stretch" of a box, "rowStretch" and the like of a grid: numbers by comma, one per item.
  void Stretch(QLayout* layout, QBoxLayout* box, QGridLayout* grid, const Node& property) {
    // For a box with three items, "1,0,2" gives the first a share of one, the last a share of two,
    // and leaves the middle at zero.
    const QString name = property.Attr("name");
    const Node& value = property.children.front();
    const QStringList parts = value.text.trimmed().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size() && i < 1000; ++i) {
      bool ok = false;
      const int n =
          Clamped(parts[i], 0, name.contains(QLatin1String("Stretch")) ? 255 : 10000, &ok);
      if (!ok) {
        Report(value.line, QStringLiteral("\"%1\" of %2 is no list of numbers; left out")
                               .arg(name, layout->objectName()));
        return;
      }
      const int index = static_cast<int>(i);
      // A box has stretches only for items it holds, so surplus numbers are ignored. A grid takes
      // them for any row or column, also one without items.
      if (box && name == QLatin1String("stretch") && index < box->count())
        box->setStretch(index, n);
      if (grid && name == QLatin1String("rowStretch")) grid->setRowStretch(index, n);
      if (grid && name == QLatin1String("columnStretch")) grid->setColumnStretch(index, n);
      if (grid && name == QLatin1String("rowMinimumHeight")) grid->setRowMinimumHeight(index, n);
      if (grid && name == QLatin1String("columnMinimumWidth"))
        grid->setColumnMinimumWidth(index, n);
    }
  }

  // The result belongs to the caller until it is added to a layout. Anything missing or unreadable
  // leaves the starting values: horizontal, expanding and a hint of 0 by 0.
  QSpacerItem* Spacer(const Node& node) {
    if (!Count(node)) return nullptr;
    Qt::Orientation orientation = Qt::Horizontal;
    QSizePolicy::Policy type = QSizePolicy::Expanding;
    QSize hint(0, 0);
    for (const Node& property : node.children) {
      if (property.name != QLatin1String("property") || property.children.empty()) continue;
      const QString name = property.Attr("name");
      const Node& value = property.children.front();
      if (name == QLatin1String("orientation")) {
        const std::optional<int> v =
            EnumValue(QMetaEnum::fromType<Qt::Orientation>(), value.text.trimmed());
        if (v) orientation = Qt::Orientation(*v);
        if (!v)
          Report(value.line,
                 QStringLiteral("unknown orientation \"%1\"; left out").arg(value.text.trimmed()));
      } else if (name == QLatin1String("sizeType")) {
        const std::optional<int> v =
            EnumValue(QMetaEnum::fromType<QSizePolicy::Policy>(), value.text.trimmed());
        if (v) type = QSizePolicy::Policy(*v);
        if (!v)
          Report(value.line,
                 QStringLiteral("unknown size type \"%1\"; left out").arg(value.text.trimmed()));
      } else if (name == QLatin1String("sizeHint")) {
        if (std::optional<QVariant> v = Value(value, nullptr, nullptr)) hint = v->toSize();
      } else {
        Report(property.line,
               QStringLiteral("spacer property \"%1\" is not read; left out").arg(name));
      }
    }
    // The size type works along the orientation and the other direction gets Minimum. A vertical
    // spacer of 20 by 40 that is Expanding thus asks for at least 20 across and grows in height.
    if (orientation == Qt::Horizontal)
      return new QSpacerItem(hint.width(), hint.height(), type, QSizePolicy::Minimum);
    return new QSpacerItem(hint.width(), hint.height(), QSizePolicy::Minimum, type);
  }

  // One <property> of object.
  void Property(QObject* object, const Node& property) {
    const QString name = property.Attr("name");
    if (property.children.empty()) {
      Report(property.line, QStringLiteral("property \"%1\" holds no value; left out").arg(name));
      return;
    }
    const Node& value = property.children.front();
    // A buddy is no Qt property but a call that needs the other widget, which may not exist yet,
    // so only its name is kept for Run(). On anything but a label it is treated as an ordinary
    // property.
    if (name == QLatin1String("buddy")) {
      if (auto* label = qobject_cast<QLabel*>(object)) {
        buddies_.emplace_back(label, Named{value.text.trimmed(), value.line});
        return;
      }
    }
    // Designer writes stdset="0" on properties that have no setter of their own, and dynamic ones
    // are among them.
    Assign(object, name, value, property.Attr("stdset") == QLatin1String("0"), property.line);
  }

  // Sets a declared property through its meta property, and any other one only if the layout
  // marked it as dynamic. Without that mark a mistyped name would quietly become a new property
  // that nobody reads.
  void Assign(QObject* object, const QString& name, const Node& value, bool dynamic, qint64 line) {
    const QByteArray key = name.toLatin1();
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(key.constData());
    std::optional<Source> source;
    if (index < 0) {
      // Designer's dynamic properties, which windows and controls read back by name.
      if (!dynamic) {
        Report(line, QStringLiteral("%1 has no property \"%2\"; left out")
                         .arg(QLatin1String(meta->className()), name));
        return;
      }
      const std::optional<QVariant> v = Value(value, nullptr, &source);
      if (!v) return;
      object->setProperty(key.constData(), *v);
    } else {
      const QMetaProperty target = meta->property(index);
      // Tells Value() where to look up enum keys. For a property of another type it gets null and
      // keeps a key as text.
      const QMetaEnum enumerator = target.isEnumType() ? target.enumerator() : QMetaEnum();
      const std::optional<QVariant> v =
          Value(value, enumerator.isValid() ? &enumerator : nullptr, &source);
      if (!v) return;
      // The write fails when the value cannot be converted to the property's type, which is how a
      // <size> given to a text property ends up in a report.
      if (!target.isWritable() || !target.write(object, *v)) {
        Report(line, QStringLiteral("%1's property \"%2\" does not take <%3>; left out")
                         .arg(QLatin1String(meta->className()), name, value.name));
        return;
      }
    }
    // Recorded only after the value was set, and only for widgets, so the texts of a layout object
    // are not set again.
    if (source && object->isWidgetType()) Texts().AddProperty(object, key, *source);
  }

  // The text of a <string>: resolved, and translated unless notr="true" (source then says what
  // to translate again on a language change).
  QString Text(const Node& value, std::optional<Source>* source) {
    if (value.name != QLatin1String("string")) {
      Report(value.line, QStringLiteral("<%1> where a string goes; left out").arg(value.name));
      return {};
    }
    // Resolved before translation, so the catalogue must contain the text in its resolved form.
    const QString text = reader_.resolve_(value.text);
    // A caller that passes no source gets the text untranslated, since it could not be followed on
    // a language change. source stays unset on this path, and callers take that to mean there is
    // nothing to record.
    if (value.Attr("notr") == QLatin1String("true") || text.isEmpty() || !source) return text;
    *source = Source{text, value.Attr("comment").toUtf8()};
    return QCoreApplication::translate(
        context_.toUtf8().constData(), text.toUtf8().constData(),
        (*source)->comment.isEmpty() ? nullptr : (*source)->comment.constData());
  }

  // The image file a text names, when it is a file of the skin. A layout must not make the
  // program read anything else: a device or a pipe there would hang the window's start.
  QString File(const QString& text, qint64 line) {
    const QString resolved = reader_.resolve_(text.trimmed());
    if (resolved.isEmpty()) return resolved;
    const QString& root = reader_.fileRoot_;
    // filePath leaves an absolute path as it is and cleanPath folds "..", so the result may lie
    // outside the root. The tests below settle that.
    const QString path = QDir::cleanPath(QDir(root).filePath(resolved));
    const QFileInfo file(path);
    bool inSkin = false;
    // Paths into Qt resources have no links, so comparing the cleaned text is enough. The added
    // slash keeps a root ":/skin" from matching ":/skin2/a.png".
    if (root.startsWith(QLatin1Char(':'))) {
      inSkin = path.startsWith(QDir::cleanPath(root) + QLatin1Char('/')) && file.isFile();
    } else if (!root.isEmpty()) {
      // On disk both paths are compared with their links followed, so a link inside the skin that
      // leads out of it is refused. A root that does not exist has an empty canonical path, which
      // would otherwise match any absolute file.
      const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
      inSkin = !canonicalRoot.isEmpty() && file.isFile() &&
               file.canonicalFilePath().startsWith(canonicalRoot + QLatin1Char('/'));
    }
    if (inSkin) return path;
    // The name is cut to 200 characters so that a huge text in the layout does not fill the trace.
    Report(line, QStringLiteral("image file \"%1\" is no file of the skin; left out")
                     .arg(resolved.left(200)));
    return {};
  }

  // The value an element stands for; nothing, reported, when it cannot be read.
  std::optional<QVariant> Value(const Node& value, const QMetaEnum* enumerator,
                                std::optional<Source>* source) {
    // The element's name chooses the reader, not the property's type; whether the two fit shows
    // when Assign() writes the value. Each branch either sets result or clears ok, and the shared
    // check at the end reports the failure.
    const QString& type = value.name;
    const QString text = value.text.trimmed();
    bool ok = true;
    std::optional<QVariant> result;
    if (type == QLatin1String("string")) {
      result = Text(value, source);
    } else if (type == QLatin1String("cstring")) {
      result = text;
    } else if (type == QLatin1String("number") || type == QLatin1String("UInt") ||
               type == QLatin1String("uInt") || type == QLatin1String("longLong") ||
               type == QLatin1String("uLongLong")) {
      const qlonglong n = text.toLongLong(&ok);
      // An int where it fits, since most Qt properties want one: 100 becomes an int, 3000000000
      // stays 64 bits wide.
      if (ok) result = (n >= INT_MIN && n <= INT_MAX) ? QVariant(int(n)) : QVariant(n);
    } else if (type == QLatin1String("double") || type == QLatin1String("float")) {
      const double d = text.toDouble(&ok);
      if (ok) result = d;
    } else if (type == QLatin1String("bool")) {
      // Only these two words count; "1" or "True" is reported, not taken as false.
      ok = text == QLatin1String("true") || text == QLatin1String("false");
      if (ok) result = text == QLatin1String("true");
    } else if (type == QLatin1String("enum") || type == QLatin1String("set")) {
      if (!enumerator) {
        result = text;  // a dynamic property keeps the key
      } else if (const std::optional<int> n = EnumValue(*enumerator, text)) {
        result = *n;
      } else {
        Report(value.line, QStringLiteral("\"%1\" is no key of %2; left out")
                               .arg(text, QLatin1String(enumerator->name())));
        return std::nullopt;
      }
    } else if (type == QLatin1String("size")) {
      // Both parts must be present, as a missing one reads as an empty text and fails. Each has
      // its own flag because a second call with the same flag would overwrite the first result.
      const int w = Clamped(value.ChildText("width"), 0, QWIDGETSIZE_MAX, &ok);
      bool okH = true;
      const int h = Clamped(value.ChildText("height"), 0, QWIDGETSIZE_MAX, &okH);
      ok = ok && okH;
      if (ok) result = QSize(w, h);
    } else if (type == QLatin1String("rect") || type == QLatin1String("point")) {
      // Bounded so that no window asks for a backing store of gigabytes.
      constexpr int kMaxExtent = 16384;
      int numbers[4] = {0, 0, 0, 0};
      const char* names[4] = {"x", "y", "width", "height"};
      const int count = type == QLatin1String("rect") ? 4 : 2;
      for (int i = 0; i < count && ok; ++i) {
        // Only x and y may be negative. The loop stops at the first bad number, so a later good
        // one cannot set ok back to true.
        numbers[i] = Clamped(value.ChildText(names[i]), i < 2 ? -kMaxExtent : 0, kMaxExtent, &ok);
      }
      if (ok)
        result = count == 4 ? QVariant(QRect(numbers[0], numbers[1], numbers[2], numbers[3]))
                            : QVariant(QPoint(numbers[0], numbers[1]));
    } else if (type == QLatin1String("sizepolicy")) {
      const QMetaEnum policies = QMetaEnum::fromType<QSizePolicy::Policy>();
      // The two policies are required, while a stretch that is absent counts as 0. A stretch has
      // to stay within 0 to 255, the range QSizePolicy accepts.
      const std::optional<int> h = EnumValue(policies, value.Attr("hsizetype"));
      const std::optional<int> v = EnumValue(policies, value.Attr("vsizetype"));
      bool okH = true, okV = true;
      const int hs =
          value.Child("horstretch") ? Clamped(value.ChildText("horstretch"), 0, 255, &okH) : 0;
      const int vs =
          value.Child("verstretch") ? Clamped(value.ChildText("verstretch"), 0, 255, &okV) : 0;
      ok = h && v && okH && okV;
      if (ok) {
        QSizePolicy policy{QSizePolicy::Policy(*h), QSizePolicy::Policy(*v)};
        policy.setHorizontalStretch(hs);
        policy.setVerticalStretch(vs);
        result = policy;
      }
    } else if (type == QLatin1String("cursorShape")) {
      const std::optional<int> shape = EnumValue(QMetaEnum::fromType<Qt::CursorShape>(), text);
      ok = shape.has_value();
      if (ok) result = QCursor(Qt::CursorShape(*shape));
    } else if (type == QLatin1String("cursor")) {
      // The older numeric form. Stopping at LastCursor leaves out the bitmap cursor, which needs
      // an image that a number cannot give.
      const int shape = Clamped(text, 0, Qt::LastCursor, &ok);
      if (ok) result = QCursor(Qt::CursorShape(shape));
    } else if (type == QLatin1String("color")) {
      int rgba[4] = {0, 0, 0, 255};
      const char* names[4] = {"red", "green", "blue", "alpha"};
      for (int i = 0; i < 4 && ok; ++i) {
        // A missing part keeps its starting value, so a colour with only <red> is an opaque red.
        // Alpha may come as a child or as an attribute, and the attribute is read last.
        if (value.Child(names[i])) rgba[i] = Clamped(value.ChildText(names[i]), 0, 255, &ok);
      }
      if (value.HasAttr("alpha")) rgba[3] = Clamped(value.Attr("alpha"), 0, 255, &ok);
      if (ok) result = QColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    } else if (type == QLatin1String("font")) {
      // Only the parts named in the layout are set. Qt tracks which ones these are, so a widget
      // takes the remaining ones from its parent's font.
      QFont font;
      if (value.Child("family")) font.setFamily(value.ChildText("family"));
      if (value.Child("pointsize"))
        font.setPointSize(Clamped(value.ChildText("pointsize"), 1, 500, &ok));
      if (value.Child("bold")) font.setBold(value.ChildText("bold") == QLatin1String("true"));
      if (value.Child("italic")) font.setItalic(value.ChildText("italic") == QLatin1String("true"));
      if (value.Child("underline"))
        font.setUnderline(value.ChildText("underline") == QLatin1String("true"));
      if (ok) result = font;
    } else if (type == QLatin1String("stringlist")) {
      QStringList list;
      for (const Node& item : value.children) {
        // The entries go through the resolver but are not translated, and no source is recorded
        // for them.
        if (item.name == QLatin1String("string")) list.append(reader_.resolve_(item.text));
      }
      result = list;
    } else if (type == QLatin1String("pixmap")) {
      const QString path = File(value.text, value.line);
      if (path.isEmpty()) return std::nullopt;  // reported
      result = QPixmap(path);
    } else if (type == QLatin1String("iconset")) {
      QIcon icon;
      bool any = false;
      for (const IconState& state : kIconStates) {
        if (const Node* file = value.Child(state.element)) {
          if (const QString path = File(file->text, file->line); !path.isEmpty()) {
            icon.addFile(path, QSize(), state.mode, state.state);
          }
          // Set even when the file was refused: the element shows the newer form is in use.
          // Designer repeats the path as plain text after these elements, and that copy must not
          // be tried as well.
          any = true;
        }
      }
      // The older form, in which the path is the element's own text.
      if (!any && !text.isEmpty()) {
        if (const QString path = File(text, value.line); !path.isEmpty()) icon.addFile(path);
      }
      // An icon whose files were all refused is still returned, as an empty icon; File() has
      // reported each of them.
      result = icon;
    } else {
      Report(value.line, QStringLiteral("values of type <%1> are not read; left out").arg(type));
      return std::nullopt;
    }
    if (!ok || !result) {
      Report(value.line,
             QStringLiteral("\"%1\" is no valid <%2>; left out").arg(text.left(40), type));
      return std::nullopt;
    }
    return result;
  }

  // Wires up the form by names and signatures. Names are looked up in the finished form, so sender
  // and receiver may be the form itself or anything below it.
  void Connect(QWidget* form, const Node& connections) {
    for (const Node& connection : connections.children) {
      if (connection.name != QLatin1String("connection")) continue;
      QObject* sender = Find(form, connection.ChildText("sender"));
      QObject* receiver = Find(form, connection.ChildText("receiver"));
      // Qt compares signatures as text, so spacing has to be brought into its form first:
      // "clicked( bool )" becomes "clicked(bool)".
      const QByteArray signal =
          QMetaObject::normalizedSignature(connection.ChildText("signal").toLatin1().constData());
      const QByteArray slot =
          QMetaObject::normalizedSignature(connection.ChildText("slot").toLatin1().constData());
      // A name that was not found gives -1 without touching the null pointer, so one test below
      // covers missing objects and missing methods. The receiving end may be any invokable method,
      // a signal too.
      const int signalIndex = sender ? sender->metaObject()->indexOfSignal(signal.constData()) : -1;
      const int slotIndex = receiver ? receiver->metaObject()->indexOfMethod(slot.constData()) : -1;
      if (signalIndex < 0 || slotIndex < 0 ||
          !QMetaObject::checkConnectArgs(signal.constData(), slot.constData())) {
        Report(connection.line, QStringLiteral("no connection from %1 %2 to %3 %4; left out")
                                    .arg(connection.ChildText("sender"), QLatin1String(signal),
                                         connection.ChildText("receiver"), QLatin1String(slot)));
        continue;
      }
      QObject::connect(sender, sender->metaObject()->method(signalIndex), receiver,
                       receiver->metaObject()->method(slotIndex));
    }
  }

  UiFormReader& reader_;
  // A reference to the caller's string, which must outlive this object; Read() holds both for the
  // length of the call.
  const QString& what_;
  QString context_;
  QHash<QString, QString> bases_;  // custom class -> the class it extends
  // The top widget, set by Widget() as soon as it is made, so it is in use long before Run()
  // returns the form.
  QWidget* form_ = nullptr;
  FormTexts* texts_ = nullptr;
  // Widgets, layouts and spacers together. An element counts when it is reached, even if its class
  // then turns out to be unknown.
  int objects_ = 0;
  // Empty while all goes well. Once set, Count() refuses everything further and Run() discards the
  // form.
  QString fatal_;
  // Labels waiting for their buddy, in document order, guarded because a label may be deleted
  // before Run() gets to it.
  std::vector<std::pair<QPointer<QLabel>, Named>> buddies_;
};

// The resolver is run on strings, string list entries and image paths, but not on object names,
// numbers or enum keys. fileRoot bounds the image files: with an empty root, none is accepted.
UiFormReader::UiFormReader(const ControlRegistry& controls, Resolver resolve, QString fileRoot)
    : controls_(controls), resolve_(std::move(resolve)), fileRoot_(std::move(fileRoot)) {}

// The XML is read to its end before the first widget is made, so a document that breaks off
// halfway leaves no widgets behind in parent.
UiFormReader::Result UiFormReader::Read(const QByteArray& ui, const QString& what,
                                        QWidget* parent) {
  Parsed parsed = Parse(ui);
  if (!parsed.root) return Result{nullptr, QString(), parsed.error};
  FormBuild build(*this, what);
  return build.Run(*parsed.root, parent);
}

}  // namespace kestrava::kit

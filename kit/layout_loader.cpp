/*
 * Builds a form from .ui text in steps: Prepare rewrites the XML with its references resolved,
 * FormBuilder creates the widgets, then the includes are filled and the ids applied. Filling an
 * include calls Load again, so loading is recursive, and loading_ holds the chain of layouts now
 * open. Each form root keeps its translation context as a property, which TranslationContextOf
 * finds by walking up the parents.
 */
#include "kit/layout_loader.h"

#include <QBuffer>
#include <QDir>
#include <QCoreApplication>
#include <QUiLoader>
#include <QVBoxLayout>
#include <QVariant>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "kit/control_registry.h"
#include "kit/layout_include.h"
#include "kit/named_ids.h"
#include "kit/skin.h"
#include "kit/trace.h"

namespace kestrava::kit {

namespace {

constexpr const char* kContextProperty = "kitContext";

// Elements whose text is resolved: strings, and the image files of pixmaps and icon sets.
bool HoldsReferences(const QString& element) {
  static const QStringList kElements = {
      QStringLiteral("string"),      QStringLiteral("pixmap"),      QStringLiteral("iconset"),
      QStringLiteral("normaloff"),   QStringLiteral("normalon"),    QStringLiteral("disabledoff"),
      QStringLiteral("disabledon"),  QStringLiteral("activeoff"),   QStringLiteral("activeon"),
      QStringLiteral("selectedoff"), QStringLiteral("selectedon")};
  return kElements.contains(element);
}

struct PreparedUi {
  QByteArray data;
  QString context;
  QString error;
};

// Copies the .ui text with the references of every <string>, <pixmap> and icon file resolved,
// and notes its <class>.
PreparedUi Prepare(const QByteArray& ui, const Skin& skin) {
  PreparedUi prepared;
  QXmlStreamReader reader(ui);
  QXmlStreamWriter writer(&prepared.data);
  // The names of the elements now open, outermost first; the last one decides how a piece of text
  // is treated.
  QStringList open;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::Invalid) break;
    if (token == QXmlStreamReader::StartElement) open.append(reader.name().toString());
    if (token == QXmlStreamReader::EndElement) open.removeLast();
    if (token == QXmlStreamReader::Characters && !open.isEmpty()) {
      if (HoldsReferences(open.last())) {
        // writeCharacters escapes the text again, so a resolved string holding "&" or "<" still
        // gives well-formed XML. The continue keeps the unresolved original from being copied as
        // well.
        writer.writeCharacters(skin.ResolveReferences(reader.text().toString()));
        continue;
      }
      // Depth 2 is the form's own class, directly under the root: the stack is "ui", "class". The
      // <class> of a custom widget sits at depth 4, under "customwidgets" and "customwidget", and
      // must not replace it.
      if (open.size() == 2 && open.last() == QLatin1String("class")) {
        prepared.context = reader.text().toString().trimmed();
      }
    }
    writer.writeCurrentToken(reader);
  }
  if (reader.hasError()) {
    prepared.error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
  }
  return prepared;
}

}  // namespace

class LayoutLoader::FormBuilder : public QUiLoader {
 public:
  explicit FormBuilder(const ControlRegistry& controls) : controls_(controls) {
    setLanguageChangeEnabled(true);
  }

  // The include tag comes before the registry, and Qt's own classes come last. Widgets made here
  // need their name set by hand; Qt's loader names its own.
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    QWidget* widget = nullptr;
    if (className == QLatin1String(LayoutInclude::kTag)) {
      widget = new LayoutInclude(parent);
    } else if (controls_.Has(className)) {
      widget = controls_.Create(className, parent);
    } else {
      return QUiLoader::createWidget(className, parent, name);
    }
    if (widget) widget->setObjectName(name);
    return widget;
  }

 private:
  const ControlRegistry& controls_;
};

LayoutLoader::LayoutLoader(const Skin& skin, const ControlRegistry& controls, const NamedIds& ids)
    : skin_(skin), ids_(ids) {
  // Our own controls come from the registry. Qt's loader would load every Qt Designer widget
  // plugin as it is built (the Qt Quick one brings Qt Quick and QML with it, some 10 MB and a
  // tenth of a second) and never use them: it is built with no library paths to look in.
  const QStringList libraryPaths = QCoreApplication::libraryPaths();
  QCoreApplication::setLibraryPaths({});
  builder_ = std::make_unique<FormBuilder>(controls);
  // Library paths belong to the whole process, so they are put back as soon as the builder exists.
  QCoreApplication::setLibraryPaths(libraryPaths);
  builder_->setWorkingDirectory(QDir(skin.Resources().Root()));
}

LayoutLoader::~LayoutLoader() = default;

QWidget* LayoutLoader::Load(const QString& layoutName, QWidget* parent) {
  const QString key = layoutName.toCaseFolded();
  // The folded key makes names that differ only in case count as one layout. With the limit at 8,
  // eight layouts can be open inside each other and a ninth is refused.
  if (loading_.contains(key) || loading_.size() >= kMaxIncludeDepth) {
    Trace(QStringLiteral("layout \"%1\" includes itself (through %2); left out")
              .arg(layoutName, loading_.join(QLatin1String(" > "))));
    return nullptr;
  }
  const std::optional<QByteArray> ui = skin_.Resources().Read(layoutName);
  if (!ui) return nullptr;
  // Must be in the list before LoadData, which fills includes and so comes back to Load. It is
  // removed afterwards even on failure, so the same layout can be used twice side by side.
  loading_.append(key);
  QWidget* form = LoadData(*ui, layoutName, parent);
  loading_.removeLast();
  return form;
}

QWidget* LayoutLoader::LoadData(const QByteArray& ui, const QString& what, QWidget* parent) {
  const PreparedUi prepared = Prepare(ui, skin_);
  if (!prepared.error.isEmpty()) {
    Trace(QStringLiteral("layout \"%1\" is not well-formed, %2").arg(what, prepared.error));
    return nullptr;
  }
  QBuffer buffer;
  buffer.setData(prepared.data);
  buffer.open(QIODevice::ReadOnly);
  QWidget* form = builder_->load(&buffer, parent);
  if (!form) {
    Trace(QStringLiteral("layout \"%1\" cannot be loaded: %2").arg(what, builder_->errorString()));
    return nullptr;
  }
  form->setProperty(kContextProperty, prepared.context);
  FillIncludes(form);
  // Comes after the includes, each of which has had its own ids applied by its own LoadData.
  ids_.Apply(form);
  return form;
}

void LayoutLoader::FillIncludes(QWidget* form) {
  // The list is taken before the first place is filled; includes inside an included layout are
  // handled by that layout's own LoadData.
  for (LayoutInclude* place : form->findChildren<LayoutInclude*>()) {
    if (!place->IsDeferred()) Fill(*place);
  }
}

QWidget* LayoutLoader::FillDeferred(QWidget* place) {
  auto* include = qobject_cast<LayoutInclude*>(place);
  return include ? Fill(*include) : nullptr;
}

QWidget* LayoutLoader::Fill(LayoutInclude& place) {
  if (place.IsFilled()) return nullptr;
  // Marked before loading, so a place whose layout is missing or broken is tried once and then
  // stays empty.
  place.MarkFilled();
  if (place.Source().isEmpty()) {
    Trace(QStringLiteral("include \"%1\" names no layout").arg(place.objectName()));
    return nullptr;
  }
  QWidget* included = Load(place.Source(), &place);
  if (!included) return nullptr;
  auto* layout = new QVBoxLayout(&place);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(included);
  // A place on screen shows its layout at once, not one event later.
  if (place.isVisible()) included->show();
  return included;
}

QString TranslationContextOf(const QObject* object) {
  for (const QObject* o = object; o; o = o->parent()) {
    // The nearest form wins: a widget on an included page gets the page's context, not the
    // window's. A form without a <class> still has the property, so the search ends there with an
    // empty context.
    const QVariant context = o->property(kContextProperty);
    if (context.isValid()) return context.toString();
  }
  return {};
}

}  // namespace kestrava::kit

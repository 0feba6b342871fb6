#include "kit/layout_loader.h"

#include <QVBoxLayout>
#include <QVariant>

#include "kit/control_registry.h"
#include "kit/layout_include.h"
#include "kit/named_ids.h"
#include "kit/skin.h"
#include "kit/trace.h"
#include "kit/ui_form_reader.h"

namespace kestrava::kit {

namespace {

constexpr const char* kContextProperty = "kitContext";

}  // namespace

class LayoutLoader::FormBuilder : public UiFormReader {
 public:
  using UiFormReader::UiFormReader;
};

LayoutLoader::LayoutLoader(const Skin& skin, const ControlRegistry& controls, const NamedIds& ids)
    : skin_(skin),
      ids_(ids),
      builder_(std::make_unique<FormBuilder>(
          controls, [&skin](const QString& text) { return skin.ResolveReferences(text); },
          skin.Resources().Root())) {}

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
  const UiFormReader::Result read = builder_->Read(ui, what, parent);
  if (!read.form) {
    Trace(QStringLiteral("layout \"%1\" cannot be loaded: %2").arg(what, read.error));
    return nullptr;
  }
  read.form->setProperty(kContextProperty, read.context);
  FillIncludes(read.form);
  ids_.Apply(read.form);
  return read.form;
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

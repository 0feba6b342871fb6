#include "kit/skin.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QXmlStreamReader>
#include <atomic>

#include "kit/png_image_plugin.h"
#include "kit/skin_lookup.h"
#include "kit/skin_references.h"
#include "kit/trace.h"

namespace kestrava::kit {

namespace {

// Does not own the skin; it is cleared by the destructor of the skin it points to.
std::atomic<Skin*> currentSkin{nullptr};

constexpr const char* kDoubleScaleSuffix = "@2x";
constexpr const char* kImageReferencePrefix = "@image/";

// On a screen scaled to 200% or more, "name@2x.png" beside "name.png" is taken in its place:
// Qt reads its scale from the name and draws it sharp at the size of the plain one.
QString ScaledVariant(const QString& path) {
  if (!qGuiApp || qGuiApp->devicePixelRatio() < 2.0) return path;
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot <= path.lastIndexOf(QLatin1Char('/')) + 1) return path;
  const QString candidate = path.left(dot) + QLatin1String(kDoubleScaleSuffix) + path.mid(dot);
  return QFileInfo(candidate).isFile() ? candidate : path;
}

// Reads one value table when the index lists it.
template <class Table>
Table ReadTable(const ResourceProvider& resources, const char* resourceName) {
  const QString name = QString::fromUtf8(resourceName);
  // Asking first keeps an absent table silent, since Read would report it as missing.
  if (!resources.Has(name)) return Table{};
  const std::optional<QByteArray> bytes = resources.Read(name);
  if (!bytes) return Table{};
  QStringList problems;
  Table table = Table::Parse(*bytes, &problems);
  for (const QString& problem : problems) {
    Trace(QStringLiteral("skin resource \"%1\", %2").arg(name, problem));
  }
  return table;
}

}  // namespace

// The tables read from the member resources_, not from the parameter, which has been moved from by
// then. This relies on resources_ being declared before them in the class.
Skin::Skin(ResourceProvider resources)
    : resources_(std::move(resources)),
      strings_(ReadTable<NamedStrings>(resources_, kStrings)),
      colors_(ReadTable<NamedColors>(resources_, kColors)),
      imageSkins_(ReadTable<ImageSkins>(resources_, kImageSkins)) {}

Skin::~Skin() {
  // A failed exchange writes the current pointer into its first argument, hence the local copy. If
  // another skin has been installed since, the exchange fails and that skin's lookups stay in
  // place.
  Skin* self = this;
  if (currentSkin.compare_exchange_strong(self, nullptr)) SetSkinLookups({}, {}, {});
}

// The callbacks capture this, so the skin must stay alive while they are installed. Installing
// another skin replaces all four.
void Skin::Install() {
  currentSkin.store(this);
  SetSkinLookups([this](const QString& name) { return Image(name); },
                 [this](const QString& name) { return String(name); },
                 [this](const QString& name) { return ImageStates(name); },
                 [this](const QString& name) { DecodeAhead(name); });
}

Skin* Skin::Current() { return currentSkin.load(); }

QString Skin::String(const QString& name) const {
  QString key = name;
  if (key.startsWith(QLatin1String(NamedStrings::kReferencePrefix))) {
    key = key.mid(static_cast<qsizetype>(strlen(NamedStrings::kReferencePrefix)));
  }
  if (std::optional<QString> text = strings_.Find(key)) return *text;
  Trace(QStringLiteral("skin has no named string \"%1\"").arg(key));
  // The name goes back as it was given, prefix included, so an unknown "@string/title" shows up as
  // exactly that.
  return name;
}

QString Skin::ImageFile(const QString& name) const {
  QString path;
  if (std::optional<ImageSkins::Entry> skin = imageSkins_.Find(name)) {
    path = resources_.FilePath(skin->source);
  } else {
    path = resources_.FilePath(name);
  }
  // A plain file or Qt resource path still works, as it did before a skin was installed.
  // Only a regular file: a FIFO would hang the reader (see ResourceProvider::Read).
  if (path.isEmpty() && QFileInfo(name).isFile()) path = name;
  return path;
}

// Must arrive at the same path as Image, through ImageFile and ScaledVariant, or the picture
// decoded ahead is not the one Image loads. A name already cached is skipped because Image would
// not read its file again.
void Skin::DecodeAhead(const QString& name) const {
  if (name.isEmpty() || images_.contains(name)) return;
  const QString path = ImageFile(name);
  if (!path.isEmpty()) DecodePngAhead(ScaledVariant(path));
}

QPixmap Skin::Image(const QString& name) const {
  if (name.isEmpty()) return {};
  auto cached = images_.constFind(name);
  if (cached != images_.constEnd()) return *cached;

  const QString path = ImageFile(name);
  QPixmap pixmap;
  if (!path.isEmpty()) pixmap.load(ScaledVariant(path));
  if (pixmap.isNull()) {
    if (!reportedMissing_.contains(name)) {
      reportedMissing_.insert(name);
      Trace(path.isEmpty()
                ? QStringLiteral("skin has no image \"%1\"").arg(name)
                : QStringLiteral("skin image \"%1\": %2 cannot be decoded").arg(name, path));
    }
    return {};
  }
  images_.insert(name, pixmap);
  return pixmap;
}

int Skin::ImageStates(const QString& name) const {
  if (std::optional<ImageSkins::Entry> skin = imageSkins_.Find(name)) return skin->states;
  return 1;
}

QString Skin::ResolveImageReferences(const QString& text, QStringList* files) const {
  return ReplaceReferences(text, QLatin1String(kImageReferencePrefix), ReferenceName::kScoped,
                           [this, files](const QString& name) -> std::optional<QString> {
                             // Goes straight to the index: image skin names and plain file paths,
                             // which ImageFile accepts, are not tried here.
                             const QString path = resources_.FilePath(name);
                             if (path.isEmpty()) {
                               Trace(QStringLiteral("skin has no image \"%1\"").arg(name));
                               return std::nullopt;
                             }
                             // A picture referenced twice is added twice.
                             if (files) files->append(path);
                             return path;
                           });
}

QString Skin::ResolveReferences(const QString& text) const {
  return ResolveReferences(text, nullptr);
}

QString Skin::ResolveReferences(const QString& text, QStringList* files) const {
  // Each pass works on the result of the one before, so a named string's text may itself hold
  // colour and image references.
  QString resolved = strings_.Resolve(text);
  resolved = colors_.Resolve(resolved);
  return ResolveImageReferences(resolved, files);
}

QPalette Skin::ReadPalette(QPalette palette, const QXmlStreamAttributes& attributes,
                           const QString& resourceName) const {
  static const QHash<QString, QPalette::ColorRole> kRoles = {
      {QStringLiteral("window"), QPalette::Window},
      {QStringLiteral("windowText"), QPalette::WindowText},
      {QStringLiteral("base"), QPalette::Base},
      {QStringLiteral("alternateBase"), QPalette::AlternateBase},
      {QStringLiteral("text"), QPalette::Text},
      {QStringLiteral("button"), QPalette::Button},
      {QStringLiteral("buttonText"), QPalette::ButtonText},
      {QStringLiteral("brightText"), QPalette::BrightText},
      {QStringLiteral("highlight"), QPalette::Highlight},
      {QStringLiteral("highlightedText"), QPalette::HighlightedText},
      {QStringLiteral("toolTipBase"), QPalette::ToolTipBase},
      {QStringLiteral("toolTipText"), QPalette::ToolTipText},
      {QStringLiteral("placeholderText"), QPalette::PlaceholderText},
      {QStringLiteral("link"), QPalette::Link},
      {QStringLiteral("light"), QPalette::Light},
      {QStringLiteral("mid"), QPalette::Mid},
      {QStringLiteral("dark"), QPalette::Dark},
      {QStringLiteral("shadow"), QPalette::Shadow},
  };
  for (const QXmlStreamAttribute& attribute : attributes) {
    const QString role = attribute.name().toString();
    const QColor color(colors_.Resolve(attribute.value().toString()));
    if (!kRoles.contains(role) || !color.isValid()) {
      Trace(QStringLiteral(
                "skin resource \"%1\": palette %2=\"%3\" is not a role and a colour; left out")
                .arg(resourceName, role, attribute.value().toString()));
      continue;
    }
    palette.setColor(kRoles.value(role), color);
  }
  return palette;
}

// Elements take effect in document order as they are read, and unknown ones are passed over
// without a report.
void Skin::ApplyUiDefinition(QApplication& app) const {
  const QString name = QString::fromUtf8(kUiDefinition);
  if (!resources_.Has(name)) return;
  const std::optional<QByteArray> bytes = resources_.Read(name);
  if (!bytes) return;
  QXmlStreamReader reader(*bytes);
  if (!reader.readNextStartElement() || reader.name() != QLatin1String("uidef")) {
    Trace(QStringLiteral("skin resource \"%1\" is not a <uidef>").arg(name));
    return;
  }
  while (reader.readNextStartElement()) {
    const QXmlStreamAttributes attributes = reader.attributes();
    if (reader.name() == QLatin1String("font")) {
      // Starting from the application's font keeps whatever the element leaves out.
      QFont font = app.font();
      const QString family = attributes.value(QLatin1String("family")).toString();
      if (!family.isEmpty()) font.setFamily(family);
      // An absent or non-numeric size converts to 0, which leaves the current size alone.
      const int size = attributes.value(QLatin1String("size")).toInt();
      if (size > 0) font.setPointSize(size);
      app.setFont(font);
    } else if (reader.name() == QLatin1String("style")) {
      const QString style = attributes.value(QLatin1String("name")).toString();
      if (!QApplication::setStyle(style)) {
        Trace(QStringLiteral("skin resource \"%1\" asks for the style \"%2\", which Qt lacks")
                  .arg(name, style));
      }
    } else if (reader.name() == QLatin1String("palette")) {
      app.setPalette(ReadPalette(app.palette(), attributes, name));
    } else if (reader.name() == QLatin1String("stylesheet")) {
      const QString source = attributes.value(QLatin1String("src")).toString();
      if (std::optional<QByteArray> sheet = resources_.Read(source)) {
        QStringList pictures;
        const QString resolved = ResolveReferences(QString::fromUtf8(*sheet), &pictures);
        // Qt decodes them as it styles the first window, by these very paths.
        for (const QString& picture : pictures) DecodePngAhead(picture);
        app.setStyleSheet(resolved);
      }
    }
    // Moves past the element's end tag. Without this, the next readNextStartElement would stop at
    // that tag and end the loop after the first element.
    reader.skipCurrentElement();
  }
  // Malformed XML also ends the loop; what was applied before the error stays applied.
  if (reader.hasError()) {
    Trace(QStringLiteral("skin resource \"%1\", line %2: %3")
              .arg(name)
              .arg(reader.lineNumber())
              .arg(reader.errorString()));
  }
}

}  // namespace kestrava::kit

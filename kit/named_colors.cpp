#include "kit/named_colors.h"

#include "kit/named_entries.h"
#include "kit/skin_references.h"

namespace kestrava::kit {

NamedColors NamedColors::Parse(const QByteArray& xml, QStringList* problems) {
  NamedColors table;
  ReadNamedEntries(
      xml, QStringLiteral("color"),
      [&table, problems](const NamedEntry& entry) {
        const QColor color = QColor::fromString(entry.text);
        if (!color.isValid()) {
          if (problems) {
            problems->append(QStringLiteral("colour \"%1\": \"%2\" is not a colour")
                                 .arg(entry.name, entry.text));
          }
          return;
        }
        table.colors_.insert(entry.name, color);
      },
      problems);
  return table;
}

std::optional<QColor> NamedColors::Find(const QString& name) const {
  auto found = colors_.constFind(name);
  if (found == colors_.constEnd()) return std::nullopt;
  return *found;
}

QString NamedColors::Resolve(const QString& text) const {
  return ReplaceReferences(
      text, QLatin1String(kReferencePrefix), ReferenceName::kPlain,
      [this](const QString& name) -> std::optional<QString> {
        const std::optional<QColor> color = Find(name);
        if (!color) return std::nullopt;
        return color->name(color->alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
      });
}

}  // namespace kestrava::kit

#include "kit/named_colors.h"

#include <QRegularExpression>

#include "kit/named_entries.h"

namespace kestrava::kit {

NamedColors NamedColors::Parse(const QByteArray& xml, QStringList* problems) {
  NamedColors table;
  ReadNamedEntries(
      xml, QStringLiteral("color"),
      [&table, problems](const NamedEntry& entry) {
        const QColor color = QColor::fromString(entry.text);
        if (!color.isValid()) {
          if (problems) {
            problems->append(
                QStringLiteral("colour \"%1\": \"%2\" is not a colour").arg(entry.name, entry.text));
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
  if (!text.contains(QLatin1String(kReferencePrefix))) return text;
  static const QRegularExpression reference(QStringLiteral("@color/([A-Za-z0-9_.\\-]+)"));
  QString result;
  qsizetype last = 0;
  for (const QRegularExpressionMatch& match : reference.globalMatch(text)) {
    result += text.mid(last, match.capturedStart() - last);
    const std::optional<QColor> color = Find(match.captured(1));
    if (color) {
      result += color->alpha() == 255 ? color->name(QColor::HexRgb) : color->name(QColor::HexArgb);
    } else {
      result += match.captured();
    }
    last = match.capturedEnd();
  }
  result += text.mid(last);
  return result;
}

}  // namespace kestrava::kit

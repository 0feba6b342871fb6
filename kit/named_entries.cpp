#include "kit/named_entries.h"

#include <QSet>
#include <QXmlStreamReader>

namespace kestrava::kit {

void ReadNamedEntries(const QByteArray& xml, const QString& element,
                      const std::function<void(const NamedEntry&)>& take, QStringList* problems) {
  auto report = [problems](const QString& what) {
    if (problems) problems->append(what);
  };
  QXmlStreamReader reader(xml);
  QSet<QString> seen;
  int depth = 0;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::EndElement) {
      --depth;
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    ++depth;
    if (depth != 2) continue;
    if (reader.name() != element) {
      report(QStringLiteral("line %1: <%2> is not a <%3>")
                 .arg(reader.lineNumber())
                 .arg(reader.name().toString(), element));
      continue;
    }
    NamedEntry entry;
    const qint64 line = reader.lineNumber();
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
      if (attribute.name() == QLatin1String("name")) {
        entry.name = attribute.value().toString();
      } else {
        entry.attributes.insert(attribute.name().toString(), attribute.value().toString());
      }
    }
    entry.text = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
    --depth;  // readElementText consumed the end element
    if (entry.name.isEmpty()) {
      report(QStringLiteral("line %1: <%2> without a name").arg(line).arg(element));
      continue;
    }
    if (seen.contains(entry.name)) {
      report(QStringLiteral("line %1: \"%2\" given again; the first is kept")
                 .arg(line)
                 .arg(entry.name));
      continue;
    }
    seen.insert(entry.name);
    take(entry);
  }
  if (reader.hasError()) {
    report(QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString()));
  }
}

}  // namespace kestrava::kit

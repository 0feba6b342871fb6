#include "kit/resource_index.h"

namespace kestrava::kit {

QString ResourceIndex::Key(const QString& resourceName) {
  return resourceName.trimmed().toCaseFolded();
}

ResourceIndex ResourceIndex::Parse(const QByteArray& text, QStringList* problems) {
  ResourceIndex index;
  auto report = [problems](int line, const QString& what) {
    if (problems) problems->append(QStringLiteral("line %1: %2").arg(line).arg(what));
  };
  const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    const int lineNumber = i + 1;
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) {
      report(lineNumber, QStringLiteral("no '=' in \"%1\"").arg(line));
      continue;
    }
    const QString name = line.left(equals).trimmed();
    const QString path = line.mid(equals + 1).trimmed();
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == name.size() - 1) {
      report(lineNumber, QStringLiteral("\"%1\" is not of the form type:name").arg(name));
      continue;
    }
    if (path.isEmpty()) {
      report(lineNumber, QStringLiteral("no path for \"%1\"").arg(name));
      continue;
    }
    // Qt's file functions take no NUL; they would warn of a broken file name at every lookup.
    if (path.contains(QChar(0))) {
      report(lineNumber, QStringLiteral("the path of \"%1\" holds a NUL character").arg(name));
      continue;
    }
    const QString key = Key(name);
    if (index.paths_.contains(key)) {
      report(lineNumber,
             QStringLiteral("\"%1\" is listed again; the first entry is kept").arg(name));
      continue;
    }
    index.paths_.insert(key, path);
  }
  return index;
}

std::optional<QString> ResourceIndex::PathOf(const QString& resourceName) const {
  auto found = paths_.constFind(Key(resourceName));
  if (found == paths_.constEnd()) return std::nullopt;
  return *found;
}

}  // namespace kestrava::kit

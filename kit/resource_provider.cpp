#include "kit/resource_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "kit/trace.h"

namespace kestrava::kit {

namespace {

// Only regular files (and Qt's resources) are read: opening a FIFO waits for a writer, and a
// device such as /dev/zero never ends. A missing file is left to the reader, which says so.
bool IsSpecialFile(const QString& path) {
  const QFileInfo info(path);
  return info.exists() && !info.isFile();
}

}  // namespace

ResourceProvider ResourceProvider::FromFolder(const QString& folder) {
  return ResourceProvider(QDir::cleanPath(folder));
}

ResourceProvider ResourceProvider::FromQtResources(const QString& prefix) {
  QString root = prefix;
  // Qt recognises resource paths by the leading colon: "/uires" becomes ":/uires", and ":/uires"
  // stays as it is.
  if (!root.startsWith(QLatin1Char(':'))) root.prepend(QLatin1Char(':'));
  return ResourceProvider(QDir::cleanPath(root));
}

ResourceProvider::ResourceProvider(const QString& root) : root_(root) {
  const QString indexPath = root_ + QLatin1Char('/') + QLatin1String(kIndexFile);
  if (IsSpecialFile(indexPath)) {
    Trace(QStringLiteral("skin index %1 is not a regular file; the skin has no resources")
              .arg(indexPath));
    return;
  }
  QFile file(indexPath);
  if (!file.open(QIODevice::ReadOnly)) {
    Trace(QStringLiteral("skin index %1 cannot be read (%2); the skin has no resources")
              .arg(indexPath, file.errorString()));
    return;
  }
  QStringList problems;
  index_ = ResourceIndex::Parse(file.readAll(), &problems);
  hasIndex_ = true;
  for (const QString& problem : problems) {
    Trace(QStringLiteral("skin index %1, %2").arg(indexPath, problem));
  }
}

bool ResourceProvider::Has(const QString& resourceName) const {
  return index_.PathOf(resourceName).has_value();
}

QString ResourceProvider::ListedPath(const QString& resourceName) const {
  const std::optional<QString> path = index_.PathOf(resourceName);
  if (!path) return {};
  return root_ + QLatin1Char('/') + *path;
}

QString ResourceProvider::FilePath(const QString& resourceName) const {
  const QString path = ListedPath(resourceName);
  if (path.isEmpty() || !IsSpecialFile(path)) return path;
  Trace(QStringLiteral("skin resource \"%1\": %2 is not a regular file; taken as missing")
            .arg(resourceName, path));
  return {};
}

std::optional<QByteArray> ResourceProvider::Read(const QString& resourceName) const {
  const QString path = ListedPath(resourceName);
  if (path.isEmpty()) {
    Trace(QStringLiteral("skin resource \"%1\" is not listed in %2/%3")
              .arg(resourceName, root_, QLatin1String(kIndexFile)));
    return std::nullopt;
  }
  if (IsSpecialFile(path)) {
    Trace(QStringLiteral("skin resource \"%1\": %2 is not a regular file; taken as missing")
              .arg(resourceName, path));
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    Trace(QStringLiteral("skin resource \"%1\": %2 cannot be read (%3)")
              .arg(resourceName, path, file.errorString()));
    return std::nullopt;
  }
  return file.readAll();
}

}  // namespace kestrava::kit

/*
 * Ties a root folder, on disk or in Qt resources, to the index found in it. Both factories clean
 * the root and hand it to the constructor, which reads the index once; later lookups use that
 * copy, while Read opens the resource's file anew on each call.
 */
#include "kit/resource_provider.h"

#include <QDir>
#include <QFile>

#include "kit/trace.h"

namespace kestrava::kit {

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
  QFile file(indexPath);
  if (!file.open(QIODevice::ReadOnly)) {
    Trace(QStringLiteral("skin index %1 cannot be read (%2); the skin has no resources")
              .arg(indexPath, file.errorString()));
    // index_ stays empty and hasIndex_ false, so each later lookup simply finds nothing.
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

QString ResourceProvider::FilePath(const QString& resourceName) const {
  const std::optional<QString> path = index_.PathOf(resourceName);
  if (!path) return {};
  return root_ + QLatin1Char('/') + *path;
}

std::optional<QByteArray> ResourceProvider::Read(const QString& resourceName) const {
  const QString path = FilePath(resourceName);
  // Empty can only mean "not listed": a listed resource's path has at least the '/' that FilePath
  // puts after the root.
  if (path.isEmpty()) {
    Trace(QStringLiteral("skin resource \"%1\" is not listed in %2/%3")
              .arg(resourceName, root_, QLatin1String(kIndexFile)));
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

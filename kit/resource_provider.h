// Where a skin's resources come from: a folder on disk (kestrava's "uires" beside the program) or
// Qt resources compiled into the executable (the updater, e.g. ":/uires"). Both hold the index
// "uires.idx" (format in resource_index.h) naming the file of each resource.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "kit/resource_index.h"

namespace kestrava::kit {

class ResourceProvider {
 public:
  static constexpr const char* kIndexFile = "uires.idx";

  // A missing or unreadable index gives a provider without resources and one line on standard
  // error; broken lines of the index are reported one by one.
  static ResourceProvider FromFolder(const QString& folder);
  static ResourceProvider FromQtResources(const QString& prefix);

  bool HasIndex() const { return hasIndex_; }

  // Whether the index lists the resource; says nothing on standard error (for optional ones).
  bool Has(const QString& resourceName) const;

  // The resource's bytes; nothing, with a line on standard error, when it is not listed or its
  // file cannot be read. What is not a regular file (a FIFO, a device, a folder) is missing.
  std::optional<QByteArray> Read(const QString& resourceName) const;

  // The resource's file as a path Qt opens (a file or a ":/" path); empty when not listed, and
  // empty with a line on standard error when something other than a regular file is there.
  QString FilePath(const QString& resourceName) const;

  // The path the index lists for the resource, whatever is there; empty when not listed.
  QString ListedPath(const QString& resourceName) const;

  // The folder the index's paths are relative to.
  const QString& Root() const { return root_; }

 private:
  explicit ResourceProvider(const QString& root);

  QString root_;
  ResourceIndex index_;
  bool hasIndex_ = false;
};

}  // namespace kestrava::kit

// The skin's index "uires.idx": which file holds each named resource of a skin.
//
// Format: UTF-8 text, one entry per line:
//     type:name = path
// for example `LAYOUT:XML_MAINWND = layout/main.ui` or `main:table_main_bg_png = image/bg.png`.
// Blank lines and lines whose first non-blank character is '#' are ignored. Blanks around the
// resource name and the path are ignored. Type and name are matched without regard to letter case
// ("smenuex:menu_more" finds "SMENUEX:menu_more"); the path is relative to the folder that holds
// the index and uses '/'. A line without ':' in its name, without '=' or without a path, or with
// a NUL character in its path, is reported and skipped; a name listed twice is reported and its
// first entry kept.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestrava::kit {

class ResourceIndex {
 public:
  // Every line that was skipped is described in *problems (with its line number) when given.
  static ResourceIndex Parse(const QByteArray& text, QStringList* problems = nullptr);

  // The path listed for "type:name"; nothing when the index has no such resource.
  std::optional<QString> PathOf(const QString& resourceName) const;

  int Size() const { return static_cast<int>(paths_.size()); }

 private:
  static QString Key(const QString& resourceName);

  QHash<QString, QString> paths_;  // by case-folded "type:name"
};

}  // namespace kestrava::kit

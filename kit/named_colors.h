// The skin's named colours ("values:color"), which layouts and the style sheet use as
// "@color/name".
//
// Format:
//     <colors>
//       <color name="text">#e8e8e8</color>
//       <color name="shade">#80000000</color>
//     </colors>
// A colour is anything QColor reads: "#rgb", "#rrggbb", "#aarrggbb" or an SVG colour name.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestrava::kit {

class NamedColors {
 public:
  static constexpr const char* kReferencePrefix = "@color/";

  // Broken entries and unreadable colours are described in *problems and left out.
  static NamedColors Parse(const QByteArray& xml, QStringList* problems = nullptr);

  std::optional<QColor> Find(const QString& name) const;
  int Size() const { return static_cast<int>(colors_.size()); }

  // Replaces every "@color/name" in text by the colour in a form style sheets read; unknown
  // names stay as they are.
  QString Resolve(const QString& text) const;

 private:
  QHash<QString, QColor> colors_;
};

}  // namespace kestrava::kit

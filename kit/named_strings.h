// The skin's named strings ("values:string"), kept in order of name: kestrava's instance name is
// the entry at index 1 counting from 0. Layouts refer to them as "@string/title".
//
// Format:
//     <strings>
//       <string name="title">Firmware upgrade</string>
//     </strings>
// The order of names is by UTF-16 code units (so "Z" sorts before "a").
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace kestrava::kit {

class NamedStrings {
 public:
  static constexpr const char* kReferencePrefix = "@string/";

  // Broken entries are described in *problems and left out.
  static NamedStrings Parse(const QByteArray& xml, QStringList* problems = nullptr);

  std::optional<QString> Find(const QString& name) const;
  // The text at index in name order; empty when index is out of range.
  QString At(int index) const;
  int Size() const { return static_cast<int>(entries_.size()); }

  // "@string/name" gives the named text; any other text, or an unknown name, stays as it is.
  QString Resolve(const QString& text) const;

 private:
  std::vector<std::pair<QString, QString>> entries_;  // sorted by name
};

}  // namespace kestrava::kit

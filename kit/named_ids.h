// The named-identifier table: the numeric ids of the controls that layouts name, registered once at
// start (kestrava has 92, the updater 14). Window code compares these ids in its event maps; after
// a layout loads, every object whose name is in the table carries its id, read back with IdOf.
#pragma once

#include <QHash>
#include <QString>
#include <initializer_list>
#include <span>

class QObject;

namespace kestrava::kit {

struct NamedId {
  const char* name;
  int id;
};

// The id of an object the table does not name.
inline constexpr int kNoId = 0;

// The dynamic property that carries an object's id.
inline constexpr const char* kIdProperty = "kitId";

class NamedIds {
 public:
  NamedIds() = default;
  NamedIds(std::initializer_list<NamedId> table) { Add(std::span(table.begin(), table.size())); }

  // A name already in the table keeps its first id (reported on standard error).
  void Add(std::span<const NamedId> table);

  int IdOf(const QString& name) const { return ids_.value(name, kNoId); }
  QString NameOf(int id) const { return names_.value(id); }
  int Size() const { return static_cast<int>(ids_.size()); }

  // Gives root and every object below it whose name is in the table its id.
  void Apply(QObject* root) const;

 private:
  QHash<QString, int> ids_;
  QHash<int, QString> names_;
};

// The id the table gave the object; kNoId when it has none (or object is null).
int IdOf(const QObject* object);

}  // namespace kestrava::kit

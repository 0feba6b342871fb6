/*
 * Keeps ids by name and names by id, and stamps the ids on a tree of objects as a dynamic
 * property. The free IdOf reads that property back without needing the table.
 */
#include "kit/named_ids.h"

#include <QObject>
#include <QVariant>

#include "kit/trace.h"

namespace kestrava::kit {

void NamedIds::Add(std::span<const NamedId> table) {
  for (const NamedId& entry : table) {
    const QString name = QString::fromUtf8(entry.name);
    if (ids_.contains(name)) {
      if (ids_.value(name) != entry.id) {
        Trace(QStringLiteral("named id \"%1\" given twice (%2, then %3); %2 is kept")
                  .arg(name)
                  .arg(ids_.value(name))
                  .arg(entry.id));
      }
      continue;
    }
    ids_.insert(name, entry.id);
    // Names may share an id; the first added then answers NameOf.
    if (!names_.contains(entry.id)) names_.insert(entry.id, name);
  }
}

void NamedIds::Apply(QObject* root) const {
  if (!root) return;
  auto apply = [this](QObject* object) {
    const QString name = object->objectName();
    if (name.isEmpty()) return;
    const int id = IdOf(name);
    if (id != kNoId) object->setProperty(kIdProperty, id);
  };
  apply(root);
  // findChildren searches all levels but leaves out root itself, hence the separate call above.
  for (QObject* child : root->findChildren<QObject*>()) apply(child);
}

int IdOf(const QObject* object) {
  if (!object) return kNoId;
  bool ok = false;
  const int id = object->property(kIdProperty).toInt(&ok);
  return ok ? id : kNoId;
}

}  // namespace kestrava::kit

// Reading the skin's small value tables ("values:string", "values:color", "values:skin"): a root
// element holding one element per entry, each with a "name" attribute. Shared by their readers.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace kestrava::kit {

struct NamedEntry {
  QString name;
  QHash<QString, QString> attributes;  // besides "name"
  QString text;                        // the element's text, blanks around it removed
};

// Calls `take` for each child element of the root called `element`, in document order. Entries
// without a name, a name seen before, and an XML error (what was read before it is kept) are
// described in *problems.
void ReadNamedEntries(const QByteArray& xml, const QString& element,
                      const std::function<void(const NamedEntry&)>& take, QStringList* problems);

}  // namespace kestrava::kit

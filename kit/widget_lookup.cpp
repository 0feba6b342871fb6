#include "kit/widget_lookup.h"

#include <functional>

#include "kit/named_ids.h"
#include "kit/trace.h"

namespace kestrava::kit {

namespace {

// Depth first, so that a window's own control is found before one of the same name inside a
// page it includes further down.
QObject* FindFirst(const QObject* parent, const std::function<bool(const QObject*)>& matches) {
  // The starting object itself is not tested, only what lies below it.
  for (QObject* child : parent->children()) {
    if (matches(child)) return child;
    if (QObject* below = FindFirst(child, matches)) return below;
  }
  return nullptr;
}

QString Describe(const QObject* root) {
  if (!root) return QStringLiteral("(no window)");
  return root->objectName().isEmpty() ? QString::fromUtf8(root->metaObject()->className())
                                      : root->objectName();
}

}  // namespace

QObject* FindChildByName(const QObject* root, const QMetaObject& type, const QString& name) {
  QObject* found = nullptr;
  if (root) {
    found = FindFirst(root, [&](const QObject* o) {
      // An object of the right name but another class does not end the search; a later match can
      // still be found.
      return o->objectName() == name && o->metaObject()->inherits(&type);
    });
  }
  if (!found) {
    Trace(QStringLiteral("no control of class [%1] named [%2] below [%3]")
              .arg(QString::fromUtf8(type.className()), name, Describe(root)));
  }
  return found;
}

QObject* FindChildById(const QObject* root, const QMetaObject& type, int id) {
  QObject* found = nullptr;
  if (root && id != kNoId) {
    found = FindFirst(
        root, [&](const QObject* o) { return IdOf(o) == id && o->metaObject()->inherits(&type); });
  }
  if (!found) {
    Trace(QStringLiteral("no control of class [%1] with id [%2] below [%3]")
              .arg(QString::fromUtf8(type.className()))
              .arg(id)
              .arg(Describe(root)));
  }
  return found;
}

}  // namespace kestrava::kit

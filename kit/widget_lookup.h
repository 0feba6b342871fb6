// Finding a window's controls by name or by named id. A control that is missing, or is not of the
// class asked for, gives null and one line on standard error naming it; callers check for null
// and go on, so a skin without some control never crashes the program.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

namespace kestrava::kit {

// The first object below root (depth first, in creation order) with that name or id and of
// class `type` or a subclass; null when there is none.
QObject* FindChildByName(const QObject* root, const QMetaObject& type, const QString& name);
QObject* FindChildById(const QObject* root, const QMetaObject& type, int id);

template <class T>
T* FindChildByName(const QObject* root, const QString& name) {
  return static_cast<T*>(FindChildByName(root, T::staticMetaObject, name));
}

template <class T>
T* FindChildById(const QObject* root, int id) {
  return static_cast<T*>(FindChildById(root, T::staticMetaObject, id));
}

}  // namespace kestrava::kit

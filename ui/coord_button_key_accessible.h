// One key of the keyboard picture as an accessible object: a checkable button named after the
// key, checked while the key is marked, whose press action clicks it.
#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPointer>

namespace kestrava::ui {

class CoordButtonImage;

class CoordButtonKeyAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CoordButtonKeyAccessible(CoordButtonImage* image, int id);

  int KeyId() const { return id_; }

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<CoordButtonImage> image_;
  int id_;
};

}  // namespace kestrava::ui

// What assistive technology sees of the keyboard picture: one accessible child per key, in id
// order, so that screen readers and scripts find a key by its name and press it.
#pragma once

#include <QAccessibleWidget>
#include <map>

namespace kestrava::ui {

class CoordButtonImage;

class CoordButtonImageAccessible : public QAccessibleWidget {
 public:
  explicit CoordButtonImageAccessible(CoordButtonImage* image);
  ~CoordButtonImageAccessible() override;

  // Makes Qt build this interface for every CoordButtonImage; installed once per process.
  static void InstallFactory();

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  // The child of the key with that id; null when there is no such key.
  QAccessibleInterface* ChildForKey(int id) const;

 private:
  CoordButtonImage* Image() const;

  // Children are made on first request and kept, so a key keeps one identity for the tools.
  mutable std::map<int, unsigned> childIds_;
};

}  // namespace kestrava::ui

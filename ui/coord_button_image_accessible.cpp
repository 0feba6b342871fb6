/*
 * Presents the keyboard picture to assistive technology as a grouping whose children are its keys,
 * numbered by their position in the control's id-ordered key map. Lookups by index and by screen
 * point both work out a key id and hand it to ChildForKey, which builds the child on first use and
 * remembers the id Qt registered it under. The key map is read again on each call, so no copy of
 * it has to be kept in step.
 */
#include "ui/coord_button_image_accessible.h"

#include <iterator>
#include <mutex>

#include "ui/coord_button_image.h"
#include "ui/coord_button_key_accessible.h"

namespace kestrava::ui {

namespace {

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className != QLatin1String(CoordButtonImage::staticMetaObject.className())) return nullptr;
  auto* image = qobject_cast<CoordButtonImage*>(object);
  return image ? new CoordButtonImageAccessible(image) : nullptr;
}

}  // namespace

CoordButtonImageAccessible::CoordButtonImageAccessible(CoordButtonImage* image)
    : QAccessibleWidget(image, QAccessible::Grouping) {}

CoordButtonImageAccessible::~CoordButtonImageAccessible() {
  // Registered children live in Qt's accessibility cache; deleting them by id also removes them
  // from that cache.
  for (const auto& [id, accessibleId] : childIds_)
    QAccessible::deleteAccessibleInterface(accessibleId);
}

void CoordButtonImageAccessible::InstallFactory() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(Factory); });
}

CoordButtonImage* CoordButtonImageAccessible::Image() const {
  return static_cast<CoordButtonImage*>(widget());
}

int CoordButtonImageAccessible::childCount() const {
  return static_cast<int>(Image()->Keys().size());
}

QAccessibleInterface* CoordButtonImageAccessible::ChildForKey(int id) const {
  // Checked before the cache, so a child kept for a key that has since gone is not handed out.
  if (!Image()->FindKey(id, nullptr)) return nullptr;
  auto found = childIds_.find(id);
  if (found == childIds_.end()) {
    auto* child = new CoordButtonKeyAccessible(Image(), id);
    found = childIds_.emplace(id, QAccessible::registerAccessibleInterface(child)).first;
  }
  return QAccessible::accessibleInterface(found->second);
}

QAccessibleInterface* CoordButtonImageAccessible::child(int index) const {
  const CoordButtonImage::KeyMap& keys = Image()->Keys();
  if (index < 0 || index >= static_cast<int>(keys.size())) return nullptr;
  // With key ids 3, 7 and 12, index 1 steps once from the start and gives key 7; indexOfChild
  // reverses this by distance.
  return ChildForKey(std::next(keys.begin(), index)->first);
}

int CoordButtonImageAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* key = dynamic_cast<const CoordButtonKeyAccessible*>(child);
  if (!key) return -1;
  const CoordButtonImage::KeyMap& keys = Image()->Keys();
  const auto found = keys.find(key->KeyId());
  return found == keys.end() ? -1 : static_cast<int>(std::distance(keys.begin(), found));
}

QAccessibleInterface* CoordButtonImageAccessible::childAt(int x, int y) const {
  const QPoint local = Image()->mapFromGlobal(QPoint(x, y));
  // The key the tooltip names: the last in id order whose region holds the point.
  int hit = -1;
  // A separate flag, so that no id value, -1 included, has to mean a miss.
  bool found = false;
  for (const auto& [id, key] : Image()->Keys()) {
    // Right and bottom edges are exclusive: left 10 and right 40 take x from 10 to 39, so keys
    // that merely touch never share a point.
    if (local.x() >= key.rect.left && local.x() < key.rect.right && local.y() >= key.rect.top &&
        local.y() < key.rect.bottom) {
      hit = id;
      found = true;
    }
  }
  return found ? ChildForKey(hit) : nullptr;
}

}  // namespace kestrava::ui

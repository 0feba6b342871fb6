#include "ui/coord_button_image.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/diagnostics.h"
#include "kit/skin_lookup.h"
#include "platform/program_folder.h"
#include "ui/attribute_number.h"
#include "ui/coord_button_image_accessible.h"
#include "ui/key_region_file.h"

namespace kestrava::ui {

namespace {

// A region file reference with this prefix is looked up among the skin's strings; any other text
// is the path itself.
constexpr const char* kStringReference = "@string/";

// The right and bottom edges are outside, so neighbours that share an edge never both match: with
// keys from 0 to 40 and 40 to 80, x = 40 belongs to the second.
bool Contains(const kit::KeyRect& r, QPoint p) {
  return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

// Mouse positions are fractional on scaled screens; a key's region is whole pixels.
QPoint PixelAt(const QPointF& position) {
  return QPoint(static_cast<int>(std::floor(position.x())),
                static_cast<int>(std::floor(position.y())));
}

unsigned MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  unsigned flags = 0;
  if (buttons & Qt::LeftButton) flags |= CoordButtonImage::kMouseLeft;
  if (buttons & Qt::RightButton) flags |= CoordButtonImage::kMouseRight;
  if (buttons & Qt::MiddleButton) flags |= CoordButtonImage::kMouseMiddle;
  if (modifiers & Qt::ShiftModifier) flags |= CoordButtonImage::kMouseShift;
  if (modifiers & Qt::ControlModifier) flags |= CoordButtonImage::kMouseControl;
  return flags;
}

QString TipOf(const kit::CoordButtonInfo& key) {
  return QString::fromStdWString(key.tip.empty() ? key.name : key.tip);
}

}  // namespace

CoordButtonImage::CoordButtonImage(QWidget* parent) : QWidget(parent) {
  CoordButtonImageAccessible::InstallFactory();
  // Without tracking, Qt sends move events only while a button is held, and hovering would
  // highlight nothing.
  setMouseTracking(true);
}

CoordButtonImage::~CoordButtonImage() = default;

void CoordButtonImage::SetKeyClickListener(KeyClickListener listener) {
  listener_ = std::move(listener);
}

QPixmap CoordButtonImage::LoadImage(const char* attribute, const QString& name) const {
  if (name.isEmpty()) return {};
  QPixmap image = kit::SkinImage(name);
  if (image.isNull()) {
    WarnPrint("%s \"%s\": image \"%s\" not found in the skin (attribute \"%s\")\n", kTag,
              qUtf8Printable(objectName()), qUtf8Printable(name), attribute);
  }
  return image;
}

void CoordButtonImage::SetBackgroundImage(const QString& name) {
  background_.name = name;
  background_.image.reset();
  kit::DecodeSkinImageAhead(name);
  // Only the background decides the size hint, so the hover and mark setters do without this call.
  updateGeometry();
  update();
}

const QPixmap& CoordButtonImage::Loaded(const LateImage& late) const {
  // A null result is stored as well, so a missing picture is looked up and reported once rather
  // than at every repaint. The returned reference refers to this stored pixmap and must not be
  // kept across a setter, which discards it.
  if (!late.image) late.image = LoadImage(late.attribute, late.name);
  return *late.image;
}

void CoordButtonImage::SetHoverImage(const QString& name) {
  hover_.name = name;
  hover_.image.reset();
  update();
}

void CoordButtonImage::SetMarkImage(const QString& name) {
  mark_.name = name;
  mark_.image.reset();
  update();
}

void CoordButtonImage::SetRegionFile(const QString& reference) {
  regionFile_ = reference;
  LoadRegions();
}

void CoordButtonImage::SetSelectionTypeText(const QString& text) {
  // Text that is not a number turns selection by click off. Keys already marked keep their marks.
  selectionType_ = AttributeNumberOr(text, kNoSelection, kTag, "type");
}

void CoordButtonImage::LoadRegions() {
  keys_.clear();
  QString path = regionFile_;
  if (path.startsWith(QLatin1String(kStringReference))) path = kit::SkinString(path);
  if (path.isEmpty()) {
    updateGeometry();
    update();
    return;
  }
  // Layouts are written with either separator, and the file always lies below the program's
  // folder, even when the name starts with a separator.
  path.replace(u'\\', u'/');
  while (path.startsWith(u'/')) path.remove(0, 1);
  const std::filesystem::path file = platform::ProgramFolder() / path.toStdString();
  KeyRegionFile::Result result = KeyRegionFile::Read(file);
  if (!result.error.empty()) {
    WarnPrint("%s \"%s\": %s; the picture has no clickable keys\n", kTag,
              qUtf8Printable(objectName()), result.error.c_str());
  }
  keys_ = std::move(result.keys);
  updateGeometry();
  update();
}

QSize CoordButtonImage::sizeHint() const {
  const QPixmap& background = Loaded(background_);
  if (!background.isNull()) return background.deviceIndependentSize().toSize();
  QSize extent(0, 0);
  for (const auto& [id, key] : keys_)
    extent = extent.expandedTo(QSize(key.rect.right, key.rect.bottom));
  return extent.isEmpty() ? QWidget::sizeHint() : extent;
}

QRect CoordButtonImage::RectOf(const kit::CoordButtonInfo& key) const {
  return QRect(key.rect.left, key.rect.top, key.rect.right - key.rect.left,
               key.rect.bottom - key.rect.top);
}

void CoordButtonImage::DrawKeysFrom(QPainter& painter, LateImage& late,
                                    int kit::CoordButtonInfo::*flag) {
  // The flag is a pointer to the field to test, hot or checked. Testing it before calling Loaded
  // means that a picture no key needs yet is not loaded.
  const bool any = std::any_of(keys_.begin(), keys_.end(),
                               [flag](const auto& entry) { return entry.second.*flag; });
  if (!any) return;
  const QPixmap& picture = Loaded(late);
  if (picture.isNull()) return;
  // The source is in the picture's own pixels: twice the key's rectangle in a 2x picture.
  const qreal scale = picture.devicePixelRatio();
  for (const auto& [id, key] : keys_) {
    if (!(key.*flag)) continue;
    const QRect target = RectOf(key);
    const QRectF source(target.x() * scale, target.y() * scale, target.width() * scale,
                        target.height() * scale);
    // Each key is cut from the same place it occupies in the control, so the hover and mark
    // pictures must be laid out like the whole keyboard. At scale 2, a key at 10,20 sized 30 by 30
    // comes from 20,40 sized 60 by 60.
    painter.drawPixmap(QRectF(target), picture, source);
  }
}

void CoordButtonImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Key colours first: they show only where the background is transparent. The colour number
  // is 0xRRGGBB; a higher byte is ignored and the colour is opaque.
  for (const auto& [id, key] : keys_) {
    painter.fillRect(RectOf(key), QColor::fromRgb(static_cast<QRgb>(key.color)));
  }
  const QPixmap& background = Loaded(background_);
  if (!background.isNull()) painter.drawPixmap(rect(), background);
  // A marked key shows its mark over its highlight.
  DrawKeysFrom(painter, hover_, &kit::CoordButtonInfo::hot);
  DrawKeysFrom(painter, mark_, &kit::CoordButtonInfo::checked);
}

void CoordButtonImage::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = PixelAt(event->position());
  QString tip;
  // Every key is visited, because the one the mouse has left must lose its highlight as the new
  // one gains it. Only a key whose state changes is repainted.
  for (auto& [id, key] : keys_) {
    const int hot = Contains(key.rect, point) ? 1 : 0;
    if (hot) tip = TipOf(key);
    if (key.hot != hot) {
      key.hot = hot;
      update(RectOf(key));
    }
  }
  if (tip != toolTip()) {
    setToolTip(tip);
    // A tip already on screen follows the mouse to the next key.
    if (QToolTip::isVisible()) {
      if (tip.isEmpty()) {
        QToolTip::hideText();
      } else {
        QToolTip::showText(event->globalPosition().toPoint(), tip, this);
      }
    }
  }
  QWidget::mouseMoveEvent(event);
}

void CoordButtonImage::leaveEvent(QEvent* event) {
  // No further move event arrives once the mouse is outside, so the last highlight has to be
  // removed here.
  for (auto& [id, key] : keys_) {
    if (key.hot) {
      key.hot = 0;
      update(RectOf(key));
    }
  }
  setToolTip(QString());
  QWidget::leaveEvent(event);
}

// Where rectangles overlap, the first match in the map's order takes the click.
CoordButtonImage::KeyMap::iterator CoordButtonImage::FirstKeyAt(QPoint point) {
  for (auto it = keys_.begin(); it != keys_.end(); ++it) {
    if (Contains(it->second.rect, point)) return it;
  }
  return keys_.end();
}

void CoordButtonImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint point = PixelAt(event->position());
  const auto key = FirstKeyAt(point);
  if (key != keys_.end())
    PressKey(key->first, MouseKeyFlags(event->buttons(), event->modifiers()), point);
}

void CoordButtonImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const QPoint point = PixelAt(event->position());
  const auto key = FirstKeyAt(point);
  // On a release, Qt's buttons() no longer contains the button just let go, so the listener gets
  // kButtonUp without kMouseLeft.
  const unsigned flags = MouseKeyFlags(event->buttons(), event->modifiers());
  if (key != keys_.end()) {
    ReleaseKey(key->first, flags, point);
  } else {
    // Released off every key (Qt delivers releases outside the control too): no click, and no
    // key stays pressed to turn a later release over it into a click it never had.
    ClearPressed();
  }
}

// The listener is asked first, and a nonzero answer suppresses the built-in selection. The key
// counts as pressed either way, so the matching release is still reported.
void CoordButtonImage::PressKey(int id, unsigned flags, QPoint point) {
  auto key = keys_.find(id);
  if (key == keys_.end()) return;
  int handled = 0;
  if (listener_) {
    const kit::CoordButtonInfo record = key->second;  // the listener may change the marks
    // The listener may delete this control; the guard then turns null, and no member may be
    // touched afterwards.
    QPointer<CoordButtonImage> alive(this);
    handled = listener_(id, record, kButtonDown, flags, point.x(), point.y());
    if (!alive) return;
  }
  if (!handled) {
    if (selectionType_ == kSingleSelection) {
      // Everything is unmarked before the toggle, so clicking the marked key marks it again: in
      // single selection a click never leaves the picture without a mark.
      SetKeyChecked(kAllKeys, false);
      ToggleKeyChecked(id);
    } else if (selectionType_ == kMultipleSelection) {
      ToggleKeyChecked(id);
    }
  }
  // The listener may have loaded another region file, which empties the map and invalidates the
  // earlier iterator, so the key is looked up afresh.
  key = keys_.find(id);
  if (key == keys_.end()) return;
  key->second.pressed = 1;
  update(RectOf(key->second));
}

void CoordButtonImage::ReleaseKey(int id, unsigned flags, QPoint point) {
  auto key = keys_.find(id);
  if (key == keys_.end()) return;
  // A click needs press and release on the same key. After a press on one key and a release on
  // another, the second was never pressed, so no kButtonUp is sent, and ClearPressed resets the
  // first.
  if (key->second.pressed && listener_) {
    const kit::CoordButtonInfo record = key->second;
    QPointer<CoordButtonImage> alive(this);
    listener_(id, record, kButtonUp, flags, point.x(), point.y());
    if (!alive) return;
  }
  ClearPressed();
}

void CoordButtonImage::ClearPressed() {
  for (auto& [id, key] : keys_) {
    if (key.pressed) {
      key.pressed = 0;
      update(RectOf(key));
    }
  }
}

// The click runs from the event loop after the caller has returned. Because this control is the
// call's context object, Qt drops the call if the control is destroyed first.
void CoordButtonImage::ClickKeyLater(int id) {
  QMetaObject::invokeMethod(
      this,
      [this, id] {
        kit::CoordButtonInfo key;
        // The regions may have been reloaded since the click was queued, and the key may be gone.
        if (!FindKey(id, &key)) return;
        const QPoint centre = RectOf(key).center();
        QPointer<CoordButtonImage> alive(this);
        PressKey(id, kMouseLeft, centre);
        if (alive) ReleaseKey(id, 0, centre);
      },
      Qt::QueuedConnection);
}

void CoordButtonImage::SetChecked(kit::CoordButtonInfo& key, int checked) {
  if (key.checked == checked) return;
  key.checked = checked;
  update(RectOf(key));
  if (QAccessible::isActive()) {
    auto* self =
        dynamic_cast<CoordButtonImageAccessible*>(QAccessible::queryAccessibleInterface(this));
    if (QAccessibleInterface* child = self ? self->ChildForKey(key.id) : nullptr) {
      QAccessible::State changed;
      changed.checked = true;
      QAccessibleStateChangeEvent event(child, changed);
      QAccessible::updateAccessibility(&event);
    }
  }
}

void CoordButtonImage::SetKeyChecked(int id, bool checked) {
  if (id == kAllKeys) {
    for (auto& [keyId, key] : keys_) SetChecked(key, checked ? 1 : 0);
    return;
  }
  if (auto key = keys_.find(id); key != keys_.end()) SetChecked(key->second, checked ? 1 : 0);
}

void CoordButtonImage::ToggleKeyChecked(int id) {
  if (id == kAllKeys) {
    for (auto& [keyId, key] : keys_) SetChecked(key, key.checked ? 0 : 1);
    return;
  }
  if (auto key = keys_.find(id); key != keys_.end())
    SetChecked(key->second, key->second.checked ? 0 : 1);
}

// Passing null for out just asks whether the key exists. Otherwise the caller receives a copy that
// later changes do not reach, and an unknown id leaves out untouched.
bool CoordButtonImage::FindKey(int id, kit::CoordButtonInfo* out) const {
  const auto key = keys_.find(id);
  if (key == keys_.end()) return false;
  if (out) *out = key->second;
  return true;
}

}  // namespace kestrava::ui

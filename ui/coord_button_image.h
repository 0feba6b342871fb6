// The keyboard picture control ("cbimg"): a picture of the keyboard whose keys are clickable
// regions read from a key-region file. It paints each key's colour under the background picture,
// highlights the key under the mouse, draws marked keys with the mark picture, reports clicks to
// one listener and, unless the listener handles them, applies its selection rule.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <climits>
#include <functional>
#include <map>
#include <optional>

#include "core/model_records.h"

namespace kestrava::ui {

class CoordButtonImage : public QWidget {
  Q_OBJECT
  // Skin image names: the background, and the whole board in the hover and in the marked look.
  // The hover and mark pictures must have the control's size: each key's own rectangle is
  // copied out of them. An image whose devicePixelRatio is 2 is drawn at full resolution.
  Q_PROPERTY(QString bg READ BackgroundImage WRITE SetBackgroundImage)
  Q_PROPERTY(QString chking READ HoverImage WRITE SetHoverImage)
  Q_PROPERTY(QString chked READ MarkImage WRITE SetMarkImage)
  // The key-region file, relative to the program's folder ("\" or "/" separators), or a named
  // string "@string/name" holding that path. Setting it reads the file.
  Q_PROPERTY(QString crdxml READ RegionFile WRITE SetRegionFile)
  // Selection rule, decimal or 0x hexadecimal: 1 single, 2 multiple, anything else none.
  Q_PROPERTY(QString type READ SelectionTypeText WRITE SetSelectionTypeText)

 public:
  static constexpr char kTag[] = "cbimg";

  using KeyMap = std::map<int, kit::CoordButtonInfo>;

  // The id that stands for every key in SetKeyChecked and ToggleKeyChecked.
  static constexpr int kAllKeys = INT_MAX;

  enum SelectionType { kNoSelection = 0, kSingleSelection = 1, kMultipleSelection = 2 };
  enum ClickPhase { kButtonDown = 0, kButtonUp = 1 };

  // Mouse-key flags of a listener call: the buttons held and the modifier keys down.
  static constexpr unsigned kMouseLeft = 0x0001;
  static constexpr unsigned kMouseRight = 0x0002;
  static constexpr unsigned kMouseShift = 0x0004;
  static constexpr unsigned kMouseControl = 0x0008;
  static constexpr unsigned kMouseMiddle = 0x0010;

  // Called with (id, key, phase, mouse-key flags, x, y), x and y relative to the control.
  // Nonzero means the listener handled a button-down itself: the selection rule is skipped.
  // The answer to a button-up is ignored.
  using KeyClickListener = std::function<int(int id, const kit::CoordButtonInfo& key, int phase,
                                             unsigned flags, int x, int y)>;

  explicit CoordButtonImage(QWidget* parent = nullptr);
  ~CoordButtonImage() override;

  // The owner and its member function; the owner must outlive the control. Null clears.
  template <class Owner>
  void SetKeyClickListener(Owner* owner, int (Owner::*handler)(int, const kit::CoordButtonInfo&,
                                                               int, unsigned, int, int)) {
    if (!owner || !handler) return SetKeyClickListener(KeyClickListener());
    SetKeyClickListener(
        [owner, handler](int id, const kit::CoordButtonInfo& key, int phase, unsigned flags, int x,
                         int y) { return (owner->*handler)(id, key, phase, flags, x, y); });
  }
  void SetKeyClickListener(KeyClickListener listener);

  // Marks or unmarks the key (every key for kAllKeys); an id without a region changes nothing.
  void SetKeyChecked(int id, bool checked);
  void ToggleKeyChecked(int id);
  // Copies the key's record to `out` (when not null); false when no key has that id.
  bool FindKey(int id, kit::CoordButtonInfo* out) const;
  const KeyMap& Keys() const { return keys_; }

  int SelectionType() const { return selectionType_; }
  void SetSelectionType(int type) { selectionType_ = type; }

  // A click on the key as the mouse would make it (button down, then up), run from the event
  // loop: the accessibility press action uses it, and the listener may open a modal window.
  void ClickKeyLater(int id);

  QString BackgroundImage() const { return background_.name; }
  void SetBackgroundImage(const QString& name);
  QString HoverImage() const { return hover_.name; }
  void SetHoverImage(const QString& name);
  QString MarkImage() const { return mark_.name; }
  void SetMarkImage(const QString& name);
  QString RegionFile() const { return regionFile_; }
  void SetRegionFile(const QString& reference);
  QString SelectionTypeText() const { return QString::number(selectionType_); }
  void SetSelectionTypeText(const QString& text);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Whole-board pictures, read when first needed. The background decodes on another thread from
  // the moment it is named, while the window goes on being built. The highlight and the mark
  // are needed only once a key is hovered or marked; a window that never shows them never
  // decodes them.
  struct LateImage {
    const char* attribute;
    QString name;
    mutable std::optional<QPixmap> image;
  };

  QPixmap LoadImage(const char* attribute, const QString& name) const;
  const QPixmap& Loaded(const LateImage& late) const;
  void LoadRegions();
  KeyMap::iterator FirstKeyAt(QPoint point);
  void PressKey(int id, unsigned flags, QPoint point);
  void ReleaseKey(int id, unsigned flags, QPoint point);
  void ClearPressed();
  void SetChecked(kit::CoordButtonInfo& key, int checked);
  void DrawKeysFrom(QPainter& painter, LateImage& late, int kit::CoordButtonInfo::*flag);
  QRect RectOf(const kit::CoordButtonInfo& key) const;

  QString regionFile_;
  LateImage background_{"bg", {}, {}};
  LateImage hover_{"chking", {}, {}};
  LateImage mark_{"chked", {}, {}};
  KeyMap keys_;
  int selectionType_ = kNoSelection;
  KeyClickListener listener_;
};

}  // namespace kestrava::ui

// A click on a key of the keyboard picture opens the macro editor for that key; the way the
// editor is closed becomes the write, the keeping or the delete of the key's assignment, which
// the driver service carries out on "record.transfer". OnKeyClick is the picture's click
// listener (KeyAssignment sets it).
#pragma once

#include <QPointer>

#include "core/model_records.h"
#include "core/profile_model.h"

class QWidget;

namespace kestrava::kit {
class LayoutLoader;
}

namespace kestrava::ui {

class CoordButtonImage;
class MacroRecordDlg;

class KeyAssignmentEditor {
 public:
  // All four must outlive the editor; parent is the main window, the editor's owner.
  KeyAssignmentEditor(ProfileModel& model, CoordButtonImage& image, kit::LayoutLoader& loader,
                      QWidget* parent);

  // The picture's listener call. A click (phase 1: the button released over the key it went
  // down on) stores the key in "sel.keys", runs the macro editor modally and writes
  // "record.transfer" by its result; without a keyboard ("hid.inserted" false) it asks for one
  // instead. Always 0: the picture applies its own selection rule.
  int OnKeyClick(int id, const kit::CoordButtonInfo& key, int phase, unsigned flags, int x, int y);

  // The editor while it runs, else null.
  MacroRecordDlg* Editor() const { return editor_; }

  // The value of "record.transfer" for a result of the editor; -1 for none.
  static int TransferCommandFor(int editorResult);

 private:
  ProfileModel& model_;
  CoordButtonImage& image_;
  kit::LayoutLoader& loader_;
  QPointer<QWidget> parent_;
  MacroRecordDlg* editor_ = nullptr;
};

}  // namespace kestrava::ui

#include "ui/key_assignment_editor.h"

#include <QString>

#include "kit/message_box.h"
#include "macro/macro_transfer.h"
#include "ui/coord_button_image.h"
#include "ui/macro_record_dlg.h"

namespace kestrava::ui {

namespace {
constexpr int kNoCommand = -1;
// What the more-menu's update command answers without a keyboard, too.
constexpr const char* kInsertDevice = "Please insert USB device";
constexpr const char* kCaption = "Warning";
}  // namespace

KeyAssignmentEditor::KeyAssignmentEditor(ProfileModel& model, CoordButtonImage& image,
                                         kit::LayoutLoader& loader, QWidget* parent)
    : model_(model), image_(image), loader_(loader), parent_(parent) {}

int KeyAssignmentEditor::TransferCommandFor(int editorResult) {
  switch (editorResult) {
    case MacroRecordDlg::kResultOk:
      return macro::kTransferWrite;
    case MacroRecordDlg::kResultCancel:
      return macro::kTransferCancel;
    case MacroRecordDlg::kResultDelete:
      return macro::kTransferDelete;
    default:
      return kNoCommand;
  }
}

int KeyAssignmentEditor::OnKeyClick(int, const kit::CoordButtonInfo& key, int phase, unsigned, int,
                                    int) {
  constexpr int kNotHandled = 0;
  // One editor at a time: a click that reaches the picture while one runs opens nothing.
  if (phase != CoordButtonImage::kButtonUp || editor_) return kNotHandled;
  // Without a keyboard an assignment can only fail: the user learns why before making one.
  if (!model_.hidInserted.Get(0)) {
    kit::MessageBox::Ask(nullptr, QString::fromLatin1(kInsertDevice), QString::fromLatin1(kCaption),
                         kit::MessageBox::Buttons::Ok);
    return kNotHandled;
  }
  model_.selKeys.Set(key, kNoParam, kNotifySelf, kIfChanged);

  // Guarded: the main window going away during the modal run takes the editor with it.
  QPointer<MacroRecordDlg> editor = new MacroRecordDlg(model_, &image_, loader_, parent_.data());
  editor_ = editor.data();
  const int result = editor->exec();
  editor_ = nullptr;
  if (!editor) return kNotHandled;
  const int command = TransferCommandFor(result);
  // Forced, so that the same command as last time is carried out again. Nothing in the param:
  // the transfer reads the key from "sel.keys".
  if (command != kNoCommand) model_.recordTransfer.Set(command, kNoParam, kNotifySelf, kForce);
  delete editor.data();
  return kNotHandled;
}

}  // namespace kestrava::ui

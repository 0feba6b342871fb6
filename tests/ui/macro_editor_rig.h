// The macro editor as the main window runs it, against the in-process emulated keyboard: the
// driver rig (window model, driver service, keyboard), a host window that takes the UI-thread
// deliveries, the editor's skin (its layout, drawings and translations from uires/, built into
// the test folder), a keyboard picture with a few keys, and the key click that opens the editor.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "kit/accessible_roles.h"
#include "kit/control_registry.h"
#include "kit/layout_loader.h"
#include "kit/named_ids.h"
#include "kit/resource_provider.h"
#include "kit/skin.h"
#include "kit/ui_thread_delivery.h"
#include "macro/keyboard_hook.h"
#include "tests/support/driver_rig.h"
#include "tests/support/program_folder_files.h"
#include "tests/support/qt_wait.h"
#include "ui/coord_button_image.h"
#include "ui/key_assignment_editor.h"
#include "ui/macro_record_dlg.h"
#include "ui/s_check_box_ex.h"
#include "ui/s_edit_ex.h"
#include "ui/s_radio_box_ex.h"
#include "ui/s_tab_ctrl2.h"
#include "ui/s_tab_page2.h"

namespace kestrava::testing {

inline QString MacroSkinFolder() { return QStringLiteral(MACRO_TEST_SKIN); }

// The editor's part of the program's named-id table.
inline const kit::NamedIds& MacroEditorIds() {
  static const kit::NamedIds ids{
      {"btnMin", 65545},
      {"btnRestore", 65546},
      {"btnCancel", 65547},
      {"text_recording_keys", 65548},
      {"tab_macro_mode_selection", 65549},
      {"item_up", 65550},
      {"item_down", 65551},
      {"item_delete", 65552},
      {"item_clear", 65553},
      {"groupDel", 65554},
      {"groupAdd", 65555},
      {"groupImport", 65556},
      {"groupExport", 65557},
      {"macro_group", 65558},
      {"group_name", 65559},
      {"key_info", 65560},
      {"col1", 65561},
      {"key_code", 65562},
      {"col2", 65563},
      {"key_name", 65564},
      {"col3", 65565},
      {"key_state", 65566},
      {"col4", 65567},
      {"key_delay", 65568},
      {"edit_macro_repeat_times", 65569},
      {"edit_macro_delay_time", 65570},
      {"chk_macro_realy_delay", 65571},
      {"chk_macro_fixed_delay", 65572},
      {"chk_macro_no_delay", 65573},
      {"chk_macro_record", 65574},
      {"chk_single_record", 65575},
      {"edit_single_key", 65576},
      {"cmb_media_keys", 65577},
      {"cmb_function_keys", 65578},
      {"btnOK", 65579},
      {"btnDelete", 65580},
  };
  return ids;
}

// Usages of the picture's keys.
inline constexpr int kKeyA = 0x04;
inline constexpr int kKeyB = 0x05;
inline constexpr int kKeyC = 0x06;
inline constexpr int kKeyF1 = 0x3A;

// X keycodes (Linux input codes + 8) of keys typed into the editor.
inline constexpr quint32 kNativeA = 30 + 8;
inline constexpr quint32 kNativeB = 48 + 8;
inline constexpr quint32 kNativeF1 = 59 + 8;

inline constexpr char kPictureRegions[] = R"(<positions>
  <key id="4" value="0" name="A" color="#404040" rect="10,10,30,30"/>
  <key id="5" value="0" name="B" color="#404040" rect="50,10,30,30"/>
  <key id="6" value="0" name="C" color="#404040" rect="90,10,30,30"/>
  <key id="58" value="0" name="F1" color="#404040" rect="130,10,30,30"/>
</positions>)";

// The settings file with the keyboard and the media-key and function-key lists.
inline constexpr char kEditorSettings[] =
    R"(<local language="en"/><usb vid="1a2c" pid="8b03" interface="1" subdevice="7"/>
<funkey>
  <key name="Mute" code="226" path="" argm=""/>
  <key name="Volume Up" code="233" path="" argm=""/>
</funkey>
<combkey>
  <key name="Copy" code="224:0,6:0"/>
  <key name="Paste" code="224:0,25:0"/>
</combkey>)";

class MacroEditorRig : public ::testing::Test {
 protected:
  // Longest a test lets an editor run before closing it itself.
  static constexpr int kEditorTimeLimitMs = 20000;

  MacroEditorRig() {
    controls.Register<ui::CoordButtonImage>(QString::fromLatin1(ui::CoordButtonImage::kTag));
    controls.Register<ui::STabCtrl2>(QString::fromLatin1(ui::STabCtrl2::kTag));
    controls.Register<ui::STabPage2>(QString::fromLatin1(ui::STabPage2::kTag));
    controls.Register<ui::SCheckBoxEx>(QString::fromLatin1(ui::SCheckBoxEx::kTag));
    controls.Register<ui::SRadioBoxEx>(QString::fromLatin1(ui::SRadioBoxEx::kTag));
    controls.Register<ui::SEditEx>(QString::fromLatin1(ui::SEditEx::kTag));
    skin->Install();
    kit::AccessibleRoles::Install();  // as the program's kit does, before any editor is built
    kit::UiThreadDelivery::Install(&mainWindow);
    files.Write("keys.xml", kPictureRegions);
    picture->setProperty("crdxml", QString::fromStdString(files.Relative("keys.xml")));
    picture->resize(200, 60);
    picture->SetKeyClickListener(&editor, &ui::KeyAssignmentEditor::OnKeyClick);
    mainWindow.resize(240, 100);
    rig.SysInit();
    Settle();
  }

  ~MacroEditorRig() override { Settle(); }

  ProfileModel& Model() { return *rig.window; }

  // The notifier's queue and the deliveries it posted to the UI thread, until both are done.
  static void Settle() {
    constexpr int kRounds = 4;
    for (int i = 0; i < kRounds; ++i) {
      DriverRig::Settle();
      TakePostedEvents();
    }
  }

  // A new editor on the window model, shown without a modal run.
  std::unique_ptr<ui::MacroRecordDlg> OpenEditor() {
    auto dialog = std::make_unique<ui::MacroRecordDlg>(Model(), picture, loader, &mainWindow);
    dialog->show();
    Settle();
    return dialog;
  }

  // Clicks the key on the picture; drive runs in the editor's modal run and must close it.
  // Returns whether the editor was opened.
  bool ClickKey(int id, const std::function<void(ui::MacroRecordDlg&)>& drive) {
    kit::CoordButtonInfo key;
    if (!picture->FindKey(id, &key)) return false;
    bool opened = false;
    QTimer::singleShot(0, [&] {
      ui::MacroRecordDlg* dialog = editor.Editor();
      if (!dialog) return;
      opened = true;
      // A test that fails to close the editor must not hang the run.
      QTimer::singleShot(kEditorTimeLimitMs, dialog, [dialog] { dialog->done(0); });
      Settle();
      drive(*dialog);
    });
    const QPoint centre(key.rect.left + 5, key.rect.top + 5);
    QTest::mousePress(picture, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(picture, Qt::LeftButton, Qt::NoModifier, centre);
    Settle();
    return opened;
  }

  // A key typed into the editor, as the window system delivers it.
  static void Type(QWidget& target, quint32 nativeKey, bool press) {
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, 0, Qt::NoModifier, nativeKey, 0,
                    0);
    QApplication::sendEvent(&target, &event);
  }

  template <class T>
  static T* Child(QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QString::fromLatin1(name));
  }

  // Clicks a named button of the editor.
  static void Press(QWidget& dialog, const char* name) {
    auto* button = Child<QAbstractButton>(dialog, name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
    Settle();
  }

  static bool HookInstalled() { return macro::KeyboardHook::Instance().IsInstalled(); }

  std::vector<RecordGroup> Groups() {
    auto groups = Model().recordGroup.Load();
    return groups->empty() ? std::vector<RecordGroup>{} : (*groups)[0];
  }
  static std::vector<RecordItem> ItemsOf(const RecordGroup& group) {
    auto items = group.items.Load();
    return items->empty() ? std::vector<RecordItem>{} : (*items)[0];
  }

  void SetParams(const std::function<void(RecordParam&)>& change) {
    RecordParam params = Model().recordParams.Get(0);
    change(params);
    Model().recordParams.Set(params, 0, true, false);
    Settle();
  }

  void SetGroups(const std::vector<RecordGroup>& groups) {
    Model().recordGroup.SetArray(&groups, 1, 0, true, true);
    Settle();
  }

  DriverRig rig{std::make_shared<emulator::Keyboard>(), nullptr, kEditorSettings};
  QWidget mainWindow;
  std::unique_ptr<kit::Skin> skin =
      std::make_unique<kit::Skin>(kit::ResourceProvider::FromFolder(MacroSkinFolder()));
  kit::ControlRegistry controls;
  kit::LayoutLoader loader{*skin, controls, MacroEditorIds()};
  ProgramFolderFiles files;
  ui::CoordButtonImage* picture = nullptr;
  ui::KeyAssignmentEditor editor{Model(), *PictureSlot(), loader, &mainWindow};

 private:
  // The editor member is built before the picture exists; it keeps a reference to this slot's
  // picture, made here.
  ui::CoordButtonImage* PictureSlot() {
    if (!picture) picture = new ui::CoordButtonImage(&mainWindow);
    return picture;
  }
};

}  // namespace kestrava::testing

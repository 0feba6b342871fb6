// The macro editor on the window model, with the driver service and the emulated keyboard
// behind it: opening from a key click, recording typed keys in each delay mode, the single-key
// capture, media and function keys, the three ways of closing and what reaches the keyboard,
// group and event commands, and deliveries that come after the editor is gone.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "kit/shared_icon_engine.h"
#include "macro/macro_transfer.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/macro_editor_rig.h"
#include "ui/macro_group_exchange.h"

namespace kestrava::testing {
namespace {

using ui::MacroRecordDlg;

// How long a key is held, and the gap before the next, when real delays are recorded.
constexpr int kPauseMs = 60;

// Delay encodings are the transfer's business; these tests check which events arrive in order.
struct StoredEvent {
  // The first byte of an event pair. A pair of zeros stands after the last event, which is why a
  // test can expect {0, false} as a terminator.
  int code;
  // Taken from the top bit of the pair's second byte: set for a release, clear for a press. The
  // other seven bits are dropped here, so two events that differ only in delay compare equal.
  bool release;
  bool operator==(const StoredEvent&) const = default;
};

// Adds to the rig the helpers that work the editor through its widgets' object names, and the ones
// that turn a stored block or the picture's marks into values a test can compare. Renaming a
// widget in the layout breaks the lookups here.
class MacroRecordDlgTest : public MacroEditorRig {
 protected:
  // Selects row `row` of the group list as a click does.
  static void ClickGroup(MacroRecordDlg& dialog, int row) {
    // A failed ASSERT in this helper leaves only the helper; the calling test goes on with its
    // next line.
    auto* list = Child<QListView>(dialog, "macro_group");
    ASSERT_NE(list, nullptr);
    const QModelIndex index = list->model()->index(row, 0);
    // Changing the current index from code does not make a Qt view emit clicked, so the signal is
    // emitted by hand below. Both are needed to look like a real click: the selection first, then
    // the signal.
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    emit list->clicked(index);
    Settle();
  }

  // Makes the row current and selects all its columns, since Rows widens the index in column 0 to
  // the full row. No clicked signal is sent, unlike ClickGroup.
  static void SelectEvent(MacroRecordDlg& dialog, int row) {
    auto* list = Child<QTableView>(dialog, "key_info");
    list->selectionModel()->setCurrentIndex(
        list->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  // Turns recording on and waits until the driver service has installed the hook.
  static void StartRecording(MacroRecordDlg& dialog) {
    // The press toggles the box, so call this only while recording is off. A second press on the
    // same box is how a test stops recording.
    Press(dialog, "chk_macro_record");
    // The hook is put in place some time after the press. Keys typed before that would be missed,
    // so typing must wait for it.
    ASSERT_TRUE(WaitUntil([] { return HookInstalled(); })) << "the hook was not installed";
  }

  // Press and release follow each other with no pause, which adds two events to the list, not one.
  static void TypeKey(MacroRecordDlg& dialog, quint32 key) {
    Type(dialog, key, true);
    Type(dialog, key, false);
  }

  // Reads `count` pairs that start after the four header bytes: event i has its code at byte 4 +
  // 2i and its attribute at 5 + 2i, so event 1 is bytes 6 and 7. The count is not checked against
  // the block's length; the caller keeps 4 + 2 * count within it.
  static std::vector<StoredEvent> EventsOf(
      const std::array<uint8_t, emulator::kMacroBlockLength>& block, size_t count) {
    constexpr size_t kHeader = 4;
    std::vector<StoredEvent> events;
    for (size_t i = 0; i < count; ++i) {
      events.push_back({block[kHeader + 2 * i], (block[kHeader + 2 * i + 1] & 0x80) != 0});
    }
    return events;
  }

  // Collects the ids of the checked keys into a set, so a comparison does not depend on the order
  // in which the picture holds its keys.
  std::set<int> MarkedKeys() {
    std::set<int> ids;
    for (const auto& [id, key] : picture->Keys()) {
      if (key.checked) ids.insert(id);
    }
    return ids;
  }

  // What the main window does with "recorded.keys" and "single.keys": marks their union.
  void MarkSlots() {
    // Everything is unmarked first, because the loop below only ever adds marks. Without this a
    // key whose slot was deleted would keep its mark from an earlier call.
    picture->SetKeyChecked(ui::CoordButtonImage::kAllKeys, false);
    for (const ShapeType<int>* keys : {&Model().recordedKeys, &Model().singleKeys}) {
      // The loaded value stays in a local for the whole inner loop. Dereferencing the temporary in
      // the loop header instead would, before C++23, destroy it before the first pass.
      auto values = keys->Load();
      for (int id : *values) {
        // An id of 0 is an empty slot and not a key, so it is skipped.
        if (id != 0) picture->SetKeyChecked(id, true);
      }
    }
  }

  // Starts from one group without events and from default parameters. Assigning a fresh
  // RecordParam matters where a test calls this again: type, delay and captured key from the round
  // before are wiped, not just the group index.
  void OneGroupSelected() {
    SetGroups({RecordGroup(0, 0, L"Group 0")});
    SetParams([](RecordParam& p) {
      p = RecordParam{};
      p.group = 0;
    });
  }
};

TEST_F(MacroRecordDlgTest, AClickOpensTheEditorOnTheKeyAndAPressAloneOpensNothing) {
  OneGroupSelected();
  QString caption;
  int tab = -1;
  EXPECT_TRUE(ClickKey(kKeyB, [&](MacroRecordDlg& dialog) {
    // Caption and tab are copied out while the editor is open, since it no longer exists once
    // ClickKey returns. The callback also has to close the editor, here with Cancel.
    caption = Child<QLabel>(dialog, "text_recording_keys")->text();
    tab = Child<QTabWidget>(dialog, "tab_macro_mode_selection")->currentIndex();
    Press(dialog, "btnCancel");
  }));
  EXPECT_EQ(caption, QStringLiteral("B"));
  EXPECT_EQ(tab, 0);
  EXPECT_EQ(Model().selKeys.Get(0).id, kKeyB);
  EXPECT_EQ(editor.Editor(), nullptr) << "the editor is gone after its run";

  // The button goes down on A and comes up on B: no click.
  bool opened = false;
  // Queued before the mouse events, so that an editor opened by mistake is noticed and closed from
  // within its own event loop. Otherwise its run would hold up the test instead of failing it.
  QTimer::singleShot(0, [&] {
    if (editor.Editor()) {
      opened = true;
      editor.Editor()->done(0);
    }
  });
  QTest::mousePress(picture, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
  QTest::mouseRelease(picture, Qt::LeftButton, Qt::NoModifier, QPoint(55, 15));
  // Runs the queued timer even when no editor opened, so that it fires while `opened` is still in
  // scope.
  Settle();
  EXPECT_FALSE(opened);
}

TEST_F(MacroRecordDlgTest, RecordsTwoKeysInEachDelayModeAndOkWritesTheMacroIntoTheKeyboard) {
  // One delay mode: the option to press, the fixed delay to enter, and the check for the delays
  // that come out.
  struct Case {
    const char* what;
    const char* option;
    // 0 leaves the delay field alone. Any other value makes the test type the literal 250 below,
    // so a case with another number needs that line changed too.
    int fixedDelay;
    // Receives exactly four items, in the order press A, release A, press B, release B; the size
    // is asserted before the call, so the fixed indexes are in range.
    std::function<void(const std::vector<RecordItem>&)> checkDelays;
  };
  const Case cases[] = {
      {"real delay", "chk_macro_realy_delay", 0,
       [](const std::vector<RecordItem>& items) {
         // Each key was held, and released before the next, at least the pause.
         EXPECT_GE(items[0].delay, kPauseMs);
         // A delay belongs to the event before the pause: item 0 holds how long A was down, item 1
         // the gap until B, item 2 how long B was down.
         EXPECT_GE(items[1].delay, kPauseMs);
         EXPECT_GE(items[2].delay, kPauseMs);
         // The last event has no successor to wait for, so its delay is 0 even though the typing
         // loop pauses once more after it.
         EXPECT_EQ(items[3].delay, 0);
       }},
      {"fixed delay", "chk_macro_fixed_delay", 250,
       [](const std::vector<RecordItem>& items) {
         EXPECT_EQ(items[0].delay, 250);
         EXPECT_EQ(items[1].delay, 250);
         EXPECT_EQ(items[2].delay, 250);
         // The fixed delay too is put between events only: four events carry 250 three times.
         EXPECT_EQ(items[3].delay, 0);
       }},
      {"no delay", "chk_macro_no_delay", 0,
       [](const std::vector<RecordItem>& items) {
         for (const RecordItem& item : items) EXPECT_EQ(item.delay, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the group again, so that the four events expected below are those of this case alone
    // and do not follow the ones recorded before.
    OneGroupSelected();
    ASSERT_TRUE(ClickKey(kKeyA, [&](MacroRecordDlg& dialog) {
      Press(dialog, c.option);
      if (c.fixedDelay) Child<QLineEdit>(dialog, "edit_macro_delay_time")->setText("250");
      StartRecording(dialog);
      for (quint32 key : {kNativeA, kNativeB}) {
        Type(dialog, key, true);
        QTest::qWait(kPauseMs);  // the time being measured, not a synchronisation
        Type(dialog, key, false);
        QTest::qWait(kPauseMs);
      }
      // Two keys give four rows, as press and release are separate events.
      EXPECT_EQ(dialog.KeyAdapter().rowCount(), 4) << "the list shows what was recorded";
      Press(dialog, "btnOK");
    }));
    // OK returns before the transfer to the keyboard has finished, so the emulator is polled, with
    // the event queue run on each try.
    ASSERT_TRUE(WaitUntil([&] {
      Settle();
      return rig.keyboard->Profile(1).MacroKeys()[0] == kKeyA;
    })) << "the macro did not reach the keyboard";

    const std::vector<RecordGroup> groups = Groups();
    ASSERT_EQ(groups.size(), 1u);
    const std::vector<RecordItem> items = ItemsOf(groups[0]);
    ASSERT_EQ(items.size(), 4u);
    // The item's own delay is put into the expected value, so this compares only code, state and
    // name. The delays are judged by checkDelays.
    EXPECT_EQ(items[0], (RecordItem{kKeyA, 1, items[0].delay, L"A"}));
    EXPECT_EQ(items[3], (RecordItem{kKeyB, 0, items[3].delay, L"B"}));
    c.checkDelays(items);

    const emulator::MacroSlot slot = rig.keyboard->Profile(1).macroSlots[0];
    EXPECT_EQ(slot.block[2], kKeyA) << "the block is for the clicked key";
    for (size_t i = 0; i < items.size(); ++i) {
      // Byte 5 + 2i is the attribute of event i, so the fourth event's is byte 11. The expected
      // byte is worked out from the recorded item, which ties the block to the list whatever the
      // measured delay was.
      EXPECT_EQ(slot.block[5 + 2 * i], macro::EventAttribute(items[i].state, items[i].delay))
          << "event " << i << " carries its recorded delay";
    }
    // Five pairs are read though four events were recorded: the fifth must be zero, which shows
    // that the macro ends where the recording did.
    EXPECT_EQ(EventsOf(slot.block, 5),
              (std::vector<StoredEvent>{
                  {kKeyA, false}, {kKeyA, true}, {kKeyB, false}, {kKeyB, true}, {0, false}}));
    MarkSlots();
    EXPECT_EQ(MarkedKeys(), (std::set<int>{kKeyA}));
    EXPECT_FALSE(HookInstalled()) << "recording ends with the editor";
  }
}

TEST_F(MacroRecordDlgTest, TheSingleKeyPageCapturesAKeyF1TooAndOkAssignsIt) {
  OneGroupSelected();
  QString shown, spoken;
  ASSERT_TRUE(ClickKey(kKeyC, [&](MacroRecordDlg& dialog) {
    // The pages go by index: 0 is the macro list, 1 the single key, 2 the media keys and 3 the
    // function keys.
    Child<QTabWidget>(dialog, "tab_macro_mode_selection")->setCurrentIndex(1);
    Settle();
    ASSERT_TRUE(WaitUntil([] { return HookInstalled(); }))
        << "the single-key page records without the check box";
    // Captured on the press, by the picture's key for F1's usage (virtual key 0x70 is no key
    // of the picture).
    Type(dialog, kNativeF1, true);
    EXPECT_EQ(Model().recordParams.Get(0).skcode, kKeyF1);
    Type(dialog, kNativeF1, false);
    Settle();
    shown = Child<QLabel>(dialog, "edit_single_key")->text();
    // A screen reader reads the captured key by its name.
    spoken = QAccessible::queryAccessibleInterface(Child<QLabel>(dialog, "edit_single_key"))
                 ->text(QAccessible::Name);
    Press(dialog, "btnOK");
  }));
  EXPECT_EQ(shown, QStringLiteral("F1"));
  EXPECT_EQ(spoken, QStringLiteral("F1"));
  EXPECT_EQ(Model().recordParams.Get(0).skcode, kKeyF1);
  ASSERT_TRUE(WaitUntil([&] {
    Settle();
    // In a single-key slot `key` is the key that was clicked in the picture, and `target` is what
    // it now sends.
    return rig.keyboard->Profile(1).singleKeySlots[0].key == kKeyC;
  }));
  EXPECT_EQ(rig.keyboard->Profile(1).singleKeySlots[0].target, kKeyF1);
  EXPECT_TRUE(ItemsOf(Groups()[0]).empty()) << "capturing records no macro";
}

TEST_F(MacroRecordDlgTest, MediaAndFunctionKeysComeFromTheSettingsFileAndAreAssigned) {
  OneGroupSelected();
  QStringList media, functions;
  ASSERT_TRUE(ClickKey(kKeyB, [&](MacroRecordDlg& dialog) {
    auto* mediaBox = Child<QComboBox>(dialog, "cmb_media_keys");
    auto* functionBox = Child<QComboBox>(dialog, "cmb_function_keys");
    // The texts are copied into lists because both boxes are gone by the time they are compared.
    for (int i = 0; i < mediaBox->count(); ++i) media << mediaBox->itemText(i);
    for (int i = 0; i < functionBox->count(); ++i) functions << functionBox->itemText(i);
    Child<QTabWidget>(dialog, "tab_macro_mode_selection")->setCurrentIndex(2);
    mediaBox->setCurrentIndex(1);
    Settle();
    Press(dialog, "btnOK");
  }));
  EXPECT_EQ(media, (QStringList{"Mute", "Volume Up"}));
  EXPECT_EQ(functions, (QStringList{"Copy", "Paste"}));
  EXPECT_EQ(Model().recordParams.Get(0).type, static_cast<int>(AssignType::MediaKey));
  EXPECT_EQ(Model().recordParams.Get(0).media, 1);
  ASSERT_TRUE(WaitUntil([&] {
    Settle();
    return rig.keyboard->Profile(1).singleKeySlots[0].key == kKeyB;
  }));
  // The slot holds the value that belongs to the chosen entry, not its position in the box, which
  // is 1.
  EXPECT_EQ(rig.keyboard->Profile(1).singleKeySlots[0].target, 233);

  ASSERT_TRUE(ClickKey(kKeyC, [&](MacroRecordDlg& dialog) {
    // The parameters are not kept per key: the editor is now open on C, yet it shows the media
    // choice made for B, because nothing reset them in between.
    EXPECT_EQ(Child<QComboBox>(dialog, "cmb_media_keys")->currentIndex(), 1)
        << "the choice is shown again";
    Child<QTabWidget>(dialog, "tab_macro_mode_selection")->setCurrentIndex(3);
    Child<QComboBox>(dialog, "cmb_function_keys")->setCurrentIndex(1);
    Settle();
    Press(dialog, "btnOK");
  }));
  ASSERT_TRUE(WaitUntil([&] {
    Settle();
    // A function key takes a macro slot, unlike a media key, as it stands for several key events.
    return rig.keyboard->Profile(1).MacroKeys()[0] == kKeyC;
  }));
  // Paste: Ctrl and V pressed, then released.
  EXPECT_EQ(EventsOf(rig.keyboard->Profile(1).macroSlots[0].block, 4),
            (std::vector<StoredEvent>{{0xE0, false}, {0x19, false}, {0xE0, true}, {0x19, true}}));
}

TEST_F(MacroRecordDlgTest, DeleteClearsTheSlotAndTheMarkAndCancelSendsNothing) {
  OneGroupSelected();
  // With the type and the key set beforehand, the editor only has to be confirmed with OK; nothing
  // needs to be captured.
  SetParams([](RecordParam& p) {
    p.type = static_cast<int>(AssignType::SingleKey);
    p.skcode = kKeyB;
  });
  ASSERT_TRUE(ClickKey(kKeyA, [&](MacroRecordDlg& dialog) { Press(dialog, "btnOK"); }));
  ASSERT_TRUE(WaitUntil([&] {
    Settle();
    return rig.keyboard->Profile(1).singleKeySlots[0].key == kKeyA;
  }));
  MarkSlots();
  EXPECT_EQ(MarkedKeys(), (std::set<int>{kKeyA}));

  // Cancel keeps what the editor's list holds but leaves the keyboard alone.
  const size_t reportsBefore = rig.keyboard->Log().size();
  ASSERT_TRUE(ClickKey(kKeyA, [&](MacroRecordDlg& dialog) {
    Child<QTabWidget>(dialog, "tab_macro_mode_selection")->setCurrentIndex(0);
    Settle();
    const std::vector<RecordItem> events{{kKeyC, 1, 5, L"C"}};
    // Fills the working list directly, without the hook. The group is still empty at this point,
    // so the event found in it after Cancel can only have come from closing the editor.
    dialog.KeyAdapter().items.Assign(&events, 1, false);
    Press(dialog, "btnCancel");
  }));
  // Gives a report sent by mistake the time to reach the log before the sizes are compared.
  Settle();
  EXPECT_EQ(rig.keyboard->Log().size(), reportsBefore) << "Cancel sends no report";
  EXPECT_EQ(ItemsOf(Groups()[0]), (std::vector<RecordItem>{{kKeyC, 1, 5, L"C"}}))
      << "Cancel stores the working list as OK does";
  EXPECT_EQ(Model().recordTransfer.Get(0), macro::kTransferCancel);

  ASSERT_TRUE(ClickKey(kKeyA, [&](MacroRecordDlg& dialog) {
    Child<QTabWidget>(dialog, "tab_macro_mode_selection")->setCurrentIndex(1);
    Settle();
    Press(dialog, "btnDelete");
  }));
  ASSERT_TRUE(WaitUntil([&] {
    Settle();
    // A slot whose key is 0 is free.
    return rig.keyboard->Profile(1).singleKeySlots[0].key == 0;
  })) << "Delete frees the key's slot";
  EXPECT_EQ(Model().recordTransfer.Get(0), macro::kTransferDelete);
  // MarkSlots rereads both the recorded and the single keys, so an empty result shows that the key
  // has left both lists.
  MarkSlots();
  EXPECT_TRUE(MarkedKeys().empty());
}

TEST_F(MacroRecordDlgTest, KeysTypedWhileRecordingAreRecordedAndReachNoWindow) {
  OneGroupSelected();
  // Here the test owns the editor and drives it directly, with no callback. It lives until the
  // pointer is reset or goes out of scope.
  auto dialog = OpenEditor();
  auto* repeat = Child<QLineEdit>(*dialog, "edit_macro_repeat_times");
  const QString before = repeat->text();
  // Sends a press and a release straight to the field. The event carries the native code, which
  // recording goes by, as well as the text, which a line edit would insert, so the same event can
  // show either outcome.
  auto typeInto = [&](quint32 nativeKey, Qt::Key key, const char* text) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, key, Qt::NoModifier, nativeKey, 0, 0, QString::fromLatin1(text));
      QApplication::sendEvent(repeat, &event);
    }
  };
  StartRecording(*dialog);
  typeInto(kNativeA, Qt::Key_A, "a");
  EXPECT_EQ(repeat->text(), before) << "the recorded key was swallowed";
  EXPECT_EQ(dialog->KeyAdapter().rowCount(), 2);

  Press(*dialog, "chk_macro_record");
  // Removal of the hook is not immediate either; a key sent too early could still be recorded and
  // swallowed.
  ASSERT_TRUE(WaitUntil([] { return !HookInstalled(); }));
  // The cursor goes to the end so that the digit is appended and the result is simply the old text
  // followed by 7.
  repeat->setCursorPosition(repeat->text().size());
  typeInto(8 + 8, Qt::Key_7, "7");  // the 7 key of the main block
  EXPECT_EQ(repeat->text(), before + "7") << "with recording off the field takes the key";
  EXPECT_EQ(dialog->KeyAdapter().rowCount(), 2);
}

TEST_F(MacroRecordDlgTest, EscapeClosesLikeCancel) {
  OneGroupSelected();
  ASSERT_TRUE(ClickKey(kKeyA, [&](MacroRecordDlg& dialog) {
    const std::vector<RecordItem> events{{kKeyB, 1, 7, L"B"}};
    dialog.KeyAdapter().items.Assign(&events, 1, false);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  }));
  EXPECT_EQ(Model().recordTransfer.Get(0), macro::kTransferCancel);
  EXPECT_EQ(ItemsOf(Groups()[0]), (std::vector<RecordItem>{{kKeyB, 1, 7, L"B"}}))
      << "the working list is kept";
}

TEST_F(MacroRecordDlgTest, AddingAGroupWithNoneSelectedSelectsTheNewOne) {
  SetGroups({RecordGroup(0, 0, L"first", {{kKeyA, 1, 0, L"A"}})});
  // A group index of -1 means that no group is selected.
  SetParams([](RecordParam& p) { p.group = -1; });
  auto dialog = OpenEditor();
  auto* list = Child<QListView>(*dialog, "macro_group");
  EXPECT_FALSE(list->selectionModel()->hasSelection());
  Press(*dialog, "groupAdd");
  EXPECT_EQ(Model().recordParams.Get(0).group, 1);
  EXPECT_EQ(list->selectionModel()->currentIndex().row(), 1);
  ASSERT_EQ(Groups().size(), 2u);
  // The name is made from the number of groups there were before: one group gives "Group 1".
  EXPECT_EQ(Groups()[1].name, L"Group 1");
  EXPECT_EQ(dialog->KeyAdapter().rowCount(), 0) << "the list shows the new, empty group";

  // With a group selected, "+" adds one and keeps the selection.
  Press(*dialog, "groupAdd");
  ASSERT_EQ(Groups().size(), 3u);
  EXPECT_EQ(Model().recordParams.Get(0).group, 1);
  EXPECT_EQ(list->selectionModel()->currentIndex().row(), 1);

  // Deleting the selected group selects what is now at its row.
  Press(*dialog, "groupDel");
  ASSERT_EQ(Groups().size(), 2u);
  // The third group has moved up to row 1 and kept its name. The selected index stays 1 but now
  // means another group, so the editor has to reload its list although the number is the same.
  EXPECT_EQ(Groups()[1].name, L"Group 2");
  EXPECT_EQ(Model().recordParams.Get(0).group, 1);
  ClickGroup(*dialog, 0);
  EXPECT_EQ(dialog->KeyAdapter().rowCount(), 1);
  // The first press removes row 0 and selects the group that moves up; the second removes that
  // one. With nothing left the index falls back to -1.
  Press(*dialog, "groupDel");
  Press(*dialog, "groupDel");
  EXPECT_TRUE(Groups().empty());
  EXPECT_EQ(Model().recordParams.Get(0).group, -1);
}

// The first use: an empty list, "+", then recording goes into the new group.
TEST_F(MacroRecordDlgTest, AGroupAddedToAnEmptyListIsSelectedAndRecords) {
  SetGroups({});
  // The added group gets index 0, the very value the parameters already hold. The selection must
  // therefore be made even though the number does not change.
  SetParams([](RecordParam& p) { p = RecordParam{}; });  // group 0, which names none yet
  auto dialog = OpenEditor();
  QStringList warnings;
  dialog->SetWarner([&](const QString& text) { warnings << text; });
  Press(*dialog, "groupAdd");
  auto* list = Child<QListView>(*dialog, "macro_group");
  EXPECT_EQ(list->selectionModel()->currentIndex().row(), 0);
  // In Qt an item can be current without being selected, so both are checked.
  EXPECT_TRUE(list->selectionModel()->isSelected(list->model()->index(0, 0)));
  StartRecording(*dialog);
  // The editor can refuse to record and uncheck the box again, so the box tells whether recording
  // really began.
  EXPECT_TRUE(Child<QAbstractButton>(*dialog, "chk_macro_record")->isChecked());
  TypeKey(*dialog, kNativeA);
  ASSERT_TRUE(WaitUntil([&] { return dialog->KeyAdapter().rowCount() == 2; }));
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();
}

TEST_F(MacroRecordDlgTest, RecordingWithoutASelectedGroupIsRefusedAndSaysWhy) {
  SetGroups({RecordGroup(0, 0, L"g")});
  SetParams([](RecordParam& p) { p.group = -1; });
  auto dialog = OpenEditor();
  QStringList warnings;
  dialog->SetWarner([&](const QString& text) { warnings << text; });
  Press(*dialog, "chk_macro_record");
  // The press checks the box, and the refusal must take that back; otherwise the editor would show
  // a recording that is not running.
  EXPECT_FALSE(Child<QAbstractButton>(*dialog, "chk_macro_record")->isChecked());
  EXPECT_FALSE(Model().startRecord.Get(0));
  EXPECT_EQ(warnings, QStringList{QStringLiteral(
                          "Select a macro group, or add one with \"+\", before recording.")});
}

TEST_F(MacroRecordDlgTest, ItemCommandsChangeTheWorkingListAndTheGroup) {
  const std::vector<RecordItem> events{
      {kKeyA, 1, 1, L"A"}, {kKeyB, 1, 2, L"B"}, {kKeyC, 1, 3, L"C"}};
  SetGroups({RecordGroup(0, 0, L"g", events)});
  SetParams([](RecordParam& p) { p.group = 0; });
  auto dialog = OpenEditor();
  ClickGroup(*dialog, 0);
  // Reads the codes from the group in the model, not from the editor's list. The loop checks the
  // list's row count separately, so the two cannot drift apart unnoticed.
  auto codes = [&] {
    std::vector<int> out;
    for (const RecordItem& item : ItemsOf(Groups()[0])) out.push_back(item.code);
    return out;
  };
  // One command on one row. The steps share a single list and each starts from what the step
  // before left, so they cannot be reordered or removed on their own.
  struct Step {
    const char* command;
    int selected;
    std::vector<int> expected;
    // The row that must be current afterwards. A negative value skips the check, as for the
    // deletes.
    int selectedAfter;
  };
  // Starts from A, B, C. Moving row 2 up gives A, C, B; moving row 0 down then gives C, A, B;
  // deleting row 1 takes out A and leaves C, B. The two moves past an end change nothing.
  const Step steps[] = {
      {"item_up", 2, {kKeyA, kKeyC, kKeyB}, 1},
      {"item_up", 0, {kKeyA, kKeyC, kKeyB}, 0},  // the first cannot go up
      {"item_down", 0, {kKeyC, kKeyA, kKeyB}, 1},
      {"item_down", 2, {kKeyC, kKeyA, kKeyB}, 2},  // the last cannot go down
      {"item_delete", 1, {kKeyC, kKeyB}, -2},
      {"item_clear", 0, {}, -2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.command) + " on row " + std::to_string(s.selected));
    SelectEvent(*dialog, s.selected);
    Press(*dialog, s.command);
    EXPECT_EQ(codes(), s.expected);
    EXPECT_EQ(dialog->KeyAdapter().rowCount(), static_cast<int>(s.expected.size()));
    if (s.selectedAfter >= 0) {
      EXPECT_EQ(Child<QTableView>(*dialog, "key_info")->currentIndex().row(), s.selectedAfter);
    }
  }
}

TEST_F(MacroRecordDlgTest, ADelayEditedInARowReachesTheGroupWithOk) {
  SetGroups({RecordGroup(0, 0, L"g", {{kKeyA, 1, 10, L"A"}, {kKeyA, 0, 0, L"A"}})});
  SetParams([](RecordParam& p) { p.group = 0; });
  ASSERT_TRUE(ClickKey(kKeyA, [&](MacroRecordDlg& dialog) {
    auto* list = Child<QTableView>(dialog, "key_info");
    const QModelIndex cell = list->model()->index(0, ui::KeyAndDelayAdapter::kDelayColumn);
    list->setCurrentIndex(cell);
    list->edit(cell);
    // The delay box exists only while the cell is being edited, so it is looked up after edit()
    // and not before.
    auto* editor = list->findChild<QLineEdit*>(QStringLiteral("key_delay"));
    ASSERT_NE(editor, nullptr) << "the row's delay box";
    // The typed digits must replace the old 10, not be added to it.
    editor->selectAll();
    QTest::keyClicks(editor, "345");
    EXPECT_EQ(ItemsOf(Groups()[0])[0].delay, 10) << "the group takes it when the editor closes";
    // OK is pressed with the delay box still open, so closing has to commit the box before the
    // group is stored. In the other order 10 would be saved and 345 lost.
    Press(dialog, "btnOK");
  }));
  EXPECT_EQ(ItemsOf(Groups()[0])[0].delay, 345);
  ASSERT_TRUE(WaitUntil([&] {
    Settle();
    return rig.keyboard->Profile(1).MacroKeys()[0] == kKeyA;
  }));
}

TEST_F(MacroRecordDlgTest, TheDelayOptionsAndFieldsFollowAndChangeParams) {
  // Mode 0 takes real delays, 1 the fixed one, 2 none. A stored delay of 77 is set as well, to
  // show that it survives while it is not in use.
  SetParams([](RecordParam& p) {
    p.mode = 0;
    p.delay = 77;
    p.repeat = 3;
  });
  auto dialog = OpenEditor();
  auto* delay = Child<QLineEdit>(*dialog, "edit_macro_delay_time");
  auto* repeat = Child<QLineEdit>(*dialog, "edit_macro_repeat_times");
  EXPECT_EQ(repeat->text(), QStringLiteral("3"));
  // The field shows 0, not the stored 77, as long as the fixed delay is not chosen.
  EXPECT_EQ(delay->text(), QStringLiteral("0"));
  EXPECT_TRUE(Child<QAbstractButton>(*dialog, "chk_macro_realy_delay")->isChecked());

  Press(*dialog, "chk_macro_fixed_delay");
  EXPECT_TRUE(delay->isEnabled());
  EXPECT_EQ(delay->text(), QStringLiteral("77"));
  EXPECT_FALSE(Child<QAbstractButton>(*dialog, "chk_macro_realy_delay")->isChecked());
  // setText emits textChanged but not textEdited, so this reaches the parameters only as long as
  // the editor listens to the former.
  delay->setText(QStringLiteral("120"));
  EXPECT_EQ(Model().recordParams.Get(0).delay, 120);

  Press(*dialog, "chk_macro_no_delay");
  EXPECT_FALSE(delay->isEnabled());
  EXPECT_EQ(delay->text(), QStringLiteral("0"));
  // The 0 now shown in the field must not be written back as the delay, although the field's text
  // did change.
  EXPECT_EQ(Model().recordParams.Get(0).delay, 120) << "the fixed delay is kept";
  EXPECT_EQ(Model().recordParams.Get(0).mode, 2);
  Press(*dialog, "chk_macro_no_delay");
  EXPECT_TRUE(Child<QAbstractButton>(*dialog, "chk_macro_no_delay")->isChecked())
      << "a click on the chosen option keeps it";

  repeat->setText(QStringLiteral("5"));
  EXPECT_EQ(Model().recordParams.Get(0).repeat, 5);
  Settle();
  EXPECT_EQ(rig.driver->Model().recordParams.Get(0).repeat, 5) << "published to the driver";
}

TEST_F(MacroRecordDlgTest, ADeliveryAfterTheEditorIsGoneDoesNotReachIt) {
  auto dialog = OpenEditor();
  // Queued for the UI thread while the editor still exists, delivered after it is gone.
  Model().recordParams.Set(RecordParam{}, 0, true, true);
  Model().recordGroup.Notify(0, true, -1);
  Model().functionKey.Notify(0, true, -1);
  Model().compseKey.Notify(0, true, -1);
  DriverRig::Settle();
  // The editor has to go before Settle runs the UI queue. Settling first would deliver to a living
  // editor, and the case in question would not arise.
  dialog.reset();
  Settle();
  // And one written after it is gone.
  SetParams([](RecordParam& p) { p.type = 2; });
  SetGroups({RecordGroup(0, 0, L"after")});
  // A delivery reaching the destroyed editor would use freed memory: the sanitizer build
  // reports it, and a plain build most likely crashes here.
  EXPECT_EQ(Groups().size(), 1u);
  EXPECT_EQ(Model().recordParams.Get(0).type, 2);
}

TEST_F(MacroRecordDlgTest, LongMacrosUnicodeNamesAndManyGroups) {
  // Ten thousand groups with names in any script; one with a 120-event macro.
  constexpr int kGroups = 10000;
  // Chosen above the limit of 80 events that the end of this test checks.
  constexpr int kLongMacro = 120;
  std::vector<RecordItem> events;
  // Even positions are presses and odd ones releases, so the macro is 60 complete strokes of A.
  for (int i = 0; i < kLongMacro; ++i) events.push_back({kKeyA, i % 2 == 0 ? 1 : 0, 5, L"A"});
  std::vector<RecordGroup> groups;
  groups.reserve(kGroups);
  // The last character lies outside the 16-bit range, so it takes two units in a QString. The name
  // must come through that conversion whole.
  groups.emplace_back(0, 0, L"\u5b8f \u00e9t\u00e9 \U0001F3AE", events);
  for (int i = 1; i < kGroups; ++i) groups.emplace_back(0, 0, L"g" + std::to_wstring(i));
  SetGroups(groups);
  SetParams([](RecordParam& p) {
    p = RecordParam{};
    p.group = 0;
  });

  QElapsedTimer opening;
  opening.start();
  auto dialog = OpenEditor();
  // The time is only printed; no limit is set, so a slow machine does not fail the test.
  std::printf("opening the editor on %d groups took %lld ms\n", kGroups,
              static_cast<long long>(opening.elapsed()));
  auto* list = Child<QListView>(*dialog, "macro_group");
  EXPECT_EQ(list->model()->rowCount(), kGroups);
  EXPECT_EQ(list->model()->index(0, 0).data().toString(),
            QString::fromStdWString(L"\u5b8f \u00e9t\u00e9 \U0001F3AE"));
  EXPECT_EQ(dialog->KeyAdapter().rowCount(), kLongMacro);
  list->scrollToBottom();
  Press(*dialog, "groupAdd");
  // 10000 groups existed before the press, so the new one is numbered 10000, as its index is.
  EXPECT_EQ(Groups().back().name, L"Group 10000");
  dialog->done(MacroRecordDlg::kResultCancel);
  dialog.reset();
  Settle();

  // At most 80 events go to the keyboard.
  ASSERT_TRUE(ClickKey(kKeyA, [&](MacroRecordDlg& d) { Press(d, "btnOK"); }));
  // The wait is given a longer limit than the default the other waits use, as the list of ten
  // thousand groups is still in the model.
  ASSERT_TRUE(WaitUntil(
      [&] {
        Settle();
        return rig.keyboard->Profile(1).MacroKeys()[0] == kKeyA;
      },
      std::chrono::seconds(20)));
  const auto block = rig.keyboard->Profile(1).macroSlots[0].block;
  // Event 79, counted from 0, is the 80th and has its code at byte 4 + 158 = 162. The next one
  // would be at byte 164, which must still be zero.
  EXPECT_EQ(block[4 + 2 * 79], kKeyA);
  EXPECT_EQ(block[4 + 2 * 80], 0) << "the 81st event is not sent";
}

// What assistive technology sees of the editor: a dialog with its title, the delay choices as
// the radio buttons they are, and the captured key by its name once there is one.
TEST_F(MacroRecordDlgTest, AssistiveTechnologySeesADialogRadioButtonsAndTheCapturedKey) {
  OneGroupSelected();
  auto dialog = OpenEditor();
  // Qt owns the interface it returns and keeps it for the object's lifetime, so it must not be
  // deleted here.
  QAccessibleInterface* top = QAccessible::queryAccessibleInterface(dialog.get());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->role(), QAccessible::Dialog);
  EXPECT_EQ(top->text(QAccessible::Name), QStringLiteral("Assign key"));
  for (const char* option :
       {"chk_macro_realy_delay", "chk_macro_fixed_delay", "chk_macro_no_delay"}) {
    SCOPED_TRACE(option);
    QAccessibleInterface* radio =
        QAccessible::queryAccessibleInterface(Child<QWidget>(*dialog, option));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->role(), QAccessible::RadioButton);
  }
  QAccessibleInterface* fixed =
      QAccessible::queryAccessibleInterface(Child<QWidget>(*dialog, "chk_macro_fixed_delay"));
  // Goes through the accessibility action, as a screen reader would, with no mouse event involved.
  fixed->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(Model().recordParams.Get(0).mode, 1) << "chosen as a click chooses it";
  EXPECT_TRUE(fixed->state().checked);

  QAccessibleInterface* captured =
      QAccessible::queryAccessibleInterface(Child<QWidget>(*dialog, "edit_single_key"));
  ASSERT_NE(captured, nullptr);
  EXPECT_EQ(captured->text(QAccessible::Name), QStringLiteral("Captured key")) << "none yet";
  SetParams([](RecordParam& p) { p.skcode = kKeyF1; });
  Settle();
  // Once a key is captured its name takes the place of the label, and the label moves to the
  // description, so neither is lost.
  EXPECT_EQ(captured->text(QAccessible::Name), QStringLiteral("F1"));
  EXPECT_EQ(captured->text(QAccessible::Description), QStringLiteral("Captured key"));
}

// The import and export dialogs open where the user keeps documents, then where a file was last
// chosen: never in the program's folder.
TEST_F(MacroRecordDlgTest, TheFileDialogsOpenInTheDocumentsFolderThenTheLastOneUsed) {
  OneGroupSelected();
  // The remembered folder belongs to the program and not to one editor, so an earlier test may
  // have set it. It is cleared here and again at the end, so that no later test starts from a
  // folder of this one.
  ui::MacroGroupExchange::UseFolderOf(QString());
  auto folderShown = [&] {
    auto dialog = OpenEditor();
    QString shown;
    // The press on the import button does not return while the file dialog is open. The timer
    // fires inside that wait, notes the folder and rejects the dialog, which lets the press
    // return.
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* files = qobject_cast<QFileDialog*>(window);
        // Other top-level windows are passed over, the editor among them, and so is a file dialog
        // not yet on screen; the next tick looks again.
        if (!files || !files->isVisible()) continue;
        shown = files->directory().absolutePath();
        files->reject();
      }
    });
    look.start();
    Press(*dialog, "groupImport");
    return shown;
  };
  // A home of the test's own, with its documents folder.
  TempFolder home;
  std::filesystem::create_directory(home.Path() / "Documents");
  const ScopedVariable homeVariable("HOME", home.Path().string().c_str());
  // Qt also reads the documents folder from a file in the configuration folder. Pointing that to
  // the empty home keeps the settings of whoever runs the test out of it.
  const ScopedVariable configVariable("XDG_CONFIG_HOME",
                                      (home.Path() / ".config").string().c_str());
  const QString documents = QString::fromStdString((home.Path() / "Documents").string());
  // Makes sure that Qt follows the changed variables. If it did not, the checks below would
  // compare against the wrong folder.
  ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);
  EXPECT_EQ(folderShown(), QDir(documents).absolutePath());

  TempFolder folder;
  const QString file = QString::fromStdString((folder.Path() / "mine.xml").string());
  {
    // The export is what sets the last used folder. The inner scope closes this editor before
    // folderShown opens its own.
    auto dialog = OpenEditor();
    dialog->SetFilePicker([&](MacroRecordDlg::FileUse) { return file; });
    Press(*dialog, "groupExport");
  }
  EXPECT_EQ(folderShown(), QDir(QString::fromStdString(folder.Path().string())).absolutePath());
  ui::MacroGroupExchange::UseFolderOf(QString());
}

TEST_F(MacroRecordDlgTest, ExportedGroupsImportBackWithAClashRenamedAndABadFileChangesNothing) {
  TempFolder folder;
  const QString file = QString::fromStdString((folder.Path() / "shared.xml").string());
  SetGroups({RecordGroup(0, 0, L"Jump", {{kKeyA, 1, 5, L"A"}}), RecordGroup(0, 0, L"Run"),
             RecordGroup(0, 0, L"Duck \u8e72", {{kKeyB, 1, 0, L"B"}})});
  SetParams([](RecordParam& p) { p.group = 0; });
  auto dialog = OpenEditor();
  QStringList warnings;
  dialog->SetWarner([&](const QString& text) { warnings << text; });
  // The same path serves both export and import, so the import reads back just what was written.
  dialog->SetFilePicker([&](MacroRecordDlg::FileUse) { return file; });

  // Export the first and the third group.
  auto* list = Child<QListView>(*dialog, "macro_group");
  list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
  // Select adds to the selection where ClearAndSelect replaces it, so rows 0 and 2 are selected
  // and "Run" is left out.
  list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
  Press(*dialog, "groupExport");
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();

  Press(*dialog, "groupImport");
  std::vector<std::wstring> names;
  for (const RecordGroup& g : Groups()) names.push_back(g.name);
  // Both imported names are already taken, so the copies are named after their position: "Group 3"
  // and "Group 4". The three groups already there keep their names and places.
  EXPECT_EQ(names,
            (std::vector<std::wstring>{L"Jump", L"Run", L"Duck \u8e72", L"Group 3", L"Group 4"}));
  // The second imported group still has the event of the third original, so only the name was
  // changed and the order in the file was kept.
  EXPECT_EQ(ItemsOf(Groups()[4]), (std::vector<RecordItem>{{kKeyB, 1, 0, L"B"}}));
  EXPECT_EQ(list->model()->rowCount(), 5);
  Settle();
  EXPECT_EQ(rig.driver->Model().recordGroup.Size(), 5) << "published, and so saved";

  // The stream is a temporary, closed at the end of this statement, so the new content is on disk
  // before the import reads it.
  std::ofstream(folder.Path() / "shared.xml", std::ios::binary) << "not xml at all <<<";
  Press(*dialog, "groupImport");
  // Exactly one warning also means that the good import before this one gave none.
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].contains(QStringLiteral("is not a macro group file")));
  EXPECT_EQ(Groups().size(), 5u) << "nothing changed";
}

// Every open builds the editor anew from its layout, whose style sheet gives the buttons their
// icons from the skin's files. The pictures Qt draws those icons from (and caches scaled copies
// of, program-wide) must be the same for every editor: one set for the program, not one more set
// per open.
TEST_F(MacroRecordDlgTest, OpeningTheEditorAgainAndAgainKeepsOneSetOfIconPictures) {
  OneGroupSelected();
  constexpr int kOpens = 25;
  const char* iconButtons[] = {"groupAdd", "groupDel",  "groupImport", "groupExport",
                               "item_up",  "item_down", "item_delete", "item_clear",
                               "btnMin",   "btnRestore"};
  // Collects the cache keys over all opens. Pixmaps that share their data have the same key, so a
  // picture built anew for a later editor would show up as an extra entry.
  std::set<qint64> pictures;
  size_t picturesAfterFirstOpen = 0;
  int sharedAfterFirstOpen = 0;
  for (int open = 0; open < kOpens; ++open) {
    SCOPED_TRACE(open);
    int withIcon = 0;
    ASSERT_TRUE(ClickKey(kKeyA, [&](MacroRecordDlg& dialog) {
      for (const char* name : iconButtons) {
        auto* button = Child<QAbstractButton>(dialog, name);
        // A button that is missing or has no icon is only skipped here; the count after the run
        // then comes out short and fails.
        if (!button || button->icon().isNull()) continue;
        ++withIcon;
        // What painting the button asks for, and what Qt caches.
        pictures.insert(button->icon().pixmap(button->iconSize()).cacheKey());
      }
      Press(dialog, "btnCancel");
    }));
    // All ten buttons must have had an icon. Without this check an editor with no icons at all
    // would pass, as an empty set never grows.
    ASSERT_EQ(withIcon, static_cast<int>(std::size(iconButtons))) << "the skin's icons are shown";
    // The first open may load the pictures, so it sets the mark. The 24 opens after it must add
    // nothing to either count.
    if (open == 0) {
      picturesAfterFirstOpen = pictures.size();
      sharedAfterFirstOpen = kit::SharedFilePixmapCount();
    }
  }
  EXPECT_EQ(pictures.size(), picturesAfterFirstOpen);
  EXPECT_EQ(kit::SharedFilePixmapCount(), sharedAfterFirstOpen);
  EXPECT_EQ(Model().recordTransfer.Get(0), macro::kTransferCancel);
}

}  // namespace
}  // namespace kestrava::testing

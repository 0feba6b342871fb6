#include "ui/macro_record_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <cwchar>

#include "kit/accessible_names.h"
#include "kit/event_map.h"
#include "kit/event_router.h"
#include "kit/kit_event.h"
#include "kit/layout_loader.h"
#include "kit/message_box.h"
#include "kit/title_bar_drag.h"
#include "kit/translator_manager.h"
#include "kit/ui_thread_delivery.h"
#include "kit/widget_lookup.h"
#include "macro/key_name_table.h"
#include "macro/keyboard_hook.h"
#include "ui/coord_button_image.h"
#include "ui/delay_cell_delegate.h"
#include "ui/group_name_delegate.h"
#include "ui/macro_group_exchange.h"
#include "ui/window_key_feed.h"

namespace kestrava::ui {

namespace {

// Ids of the delay options in the order of the delay modes.
constexpr int kDelayOptionIds[3] = {kIdChkMacroRealyDelay, kIdChkMacroFixedDelay,
                                    kIdChkMacroNoDelay};
constexpr int kFixedDelayMode = 1;
constexpr int kSingleKeyPage = 1;
constexpr char kRecordStartText[] = QT_TRANSLATE_NOOP("macro", "Start record");
constexpr char kRecordStopText[] = QT_TRANSLATE_NOOP("macro", "Stop record");
constexpr char kGroupFileFilter[] = QT_TRANSLATE_NOOP("macro", "Macro groups (*.xml)");
constexpr char kImportTitle[] = QT_TRANSLATE_NOOP("macro", "Import macro groups");
constexpr char kExportTitle[] = QT_TRANSLATE_NOOP("macro", "Export macro groups");
constexpr char kNoGroupsToExport[] =
    QT_TRANSLATE_NOOP("macro", "There are no macro groups to export.");
constexpr char kWarningCaption[] = QT_TRANSLATE_NOOP("macro", "Warning");
// The layout's accessible name of "edit_single_key".
constexpr char kCapturedKeyName[] = QT_TRANSLATE_NOOP("macro", "Captured key");
constexpr char kRecordNeedsGroup[] =
    QT_TRANSLATE_NOOP("macro", "Select a macro group, or add one with \"+\", before recording.");

QString Text(const char* text) { return kit::Tr(MacroRecordDlg::kContext, text); }

// Gives the current row if it is selected, else the first selected row, else -1. The test matters
// because the current index can remain on a row that is no longer selected, for example after a
// Ctrl+click or after clearSelection() in SelectGroupRow.
int SelectedRowOf(const QAbstractItemView* view) {
  if (!view || !view->selectionModel()) return -1;
  const QModelIndex current = view->selectionModel()->currentIndex();
  if (current.isValid() && view->selectionModel()->isSelected(current)) return current.row();
  const QModelIndexList rows = view->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

// The C runtime's atol on the text: leading blanks, a sign, digits; 0 without digits.
int TextNumber(const QString& text) {
  return static_cast<int>(std::wcstol(text.toStdWString().c_str(), nullptr, 10));
}

}  // namespace

// The recorder's view of the key list.
class MacroRecordDlg::KeyList : public macro::RecorderKeyList {
 public:
  explicit KeyList(MacroRecordDlg& dialog) : dialog_(dialog) {}
  void NotifyDataChanged() override { dialog_.keyAdapter_.NotifyDataChanged(); }
  void ScrollToEnd() override {
    if (dialog_.keyList_) dialog_.keyList_->scrollToBottom();
  }

 private:
  MacroRecordDlg& dialog_;
};

// The recorder's view of the keyboard picture.
class MacroRecordDlg::KeyImage : public macro::RecorderKeyImage {
 public:
  explicit KeyImage(MacroRecordDlg& dialog) : dialog_(dialog) {}
  // Without a keyboard picture, no key counts as present.
  bool HasKey(int id) const override {
    return dialog_.image_ && dialog_.image_->FindKey(id, nullptr);
  }

 private:
  MacroRecordDlg& dialog_;
};

MacroRecordDlg::MacroRecordDlg(ProfileModel& model, CoordButtonImage* image,
                               kit::LayoutLoader& loader, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      model_(model),
      image_(image),
      groupAdapter_(model.recordGroup),
      keyListHook_(std::make_unique<KeyList>(*this)),
      keyImageHook_(std::make_unique<KeyImage>(*this)),
      self_(std::make_shared<MacroRecordDlg*>(this)) {
  setObjectName(kObjectName);
  setModal(true);
  recorder_ =
      std::make_unique<macro::KeyRecorder>(model_, keyAdapter_.items, keyListHook_.get(),
                                           keyImageHook_.get(), macro::KeyboardHook::Instance());
  keyFeed_ = new WindowKeyFeed([this] { return model_.startRecord.Get(0); }, this);
  filePicker_ = [this](FileUse use) {
    const QDir folder(MacroGroupExchange::DialogFolder());
    if (use == FileUse::kImport) {
      return QFileDialog::getOpenFileName(this, Text(kImportTitle), folder.path(),
                                          Text(kGroupFileFilter));
    }
    return QFileDialog::getSaveFileName(this, Text(kExportTitle),
                                        folder.filePath(QStringLiteral("macros.xml")),
                                        Text(kGroupFileFilter));
  };
  warner_ = [this](const QString& text) {
    kit::MessageBox::Ask(this, text, QString::fromLatin1(kWarningCaption),
                         kit::MessageBox::Buttons::Ok);
  };
  LoadForm(loader);
  InitDialog();
}

MacroRecordDlg::~MacroRecordDlg() {
  // Recording ends with the window: the driver service removes the hook.
  model_.startRecord.Set(false, kNoParam, kNotifySelf, kIfChanged);
  self_.reset();
  recorder_.reset();
  delete keyFeed_;
  keyFeed_ = nullptr;
  // The views go before the adapters they show.
  delete form_;
  form_ = nullptr;
}

void MacroRecordDlg::LoadForm(kit::LayoutLoader& loader) {
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  form_ = loader.Load(QString::fromLatin1(kLayout), this);
  if (!form_) form_ = new QWidget(this);  // reported by the loader; the dialog still closes
  rows->addWidget(form_);
  setWindowTitle(form_->windowTitle());
  resize(form_->size().expandedTo(form_->minimumSizeHint()));
  // Enter in a field must not press a button of the dialog.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  kit::AccessibleNames::Apply(form_);
  // The dialog's own title bar moves it.
  kit::TitleBarDrag::Install(kit::FindChildByName<QWidget>(form_, QStringLiteral("macro_title")));
}

void MacroRecordDlg::InitDialog() {
  commands_ = std::make_unique<kit::EventMap>();
  router_ =
      new kit::EventRouter(this, [this](const kit::KitEvent& e) { return commands_->Dispatch(e); });

  // 1. Control events that come before the command table.
  modeTabs_ = kit::FindChildByName<QTabWidget>(form_, QStringLiteral("tab_macro_mode_selection"));
  recordCheck_ = kit::FindChildByName<QAbstractButton>(form_, QStringLiteral("chk_macro_record"));
  repeatField_ = kit::FindChildByName<QLineEdit>(form_, QStringLiteral("edit_macro_repeat_times"));
  if (modeTabs_) {
    router_->Subscribe(modeTabs_, kit::kEventTabSelChanged,
                       [this](const kit::KitEvent& e) { return OnTabSelChanged(e); });
  }
  if (recordCheck_) {
    router_->Subscribe(recordCheck_, kit::kEventCommand,
                       [this](const kit::KitEvent& e) { return OnRecordCheckEvent(e); });
  }
  // 2. The delay field.
  delayField_ = kit::FindChildByName<QLineEdit>(form_, QStringLiteral("edit_macro_delay_time"));
  for (QLineEdit* edit : {delayField_, repeatField_}) {
    if (edit) {
      router_->Subscribe(edit, kit::kEventEditChange,
                         [this](const kit::KitEvent& e) { return OnEditChange(e); });
    }
  }

  // 3. The two lists and their adapters.
  keyList_ = kit::FindChildByName<QTableView>(form_, QStringLiteral("key_info"));
  if (keyList_) {
    keyList_->setModel(&keyAdapter_);
    keyList_->setItemDelegateForColumn(KeyAndDelayAdapter::kDelayColumn,
                                       new DelayCellDelegate(keyList_));
    keyList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    keyList_->setSelectionMode(QAbstractItemView::SingleSelection);
    keyList_->setEditTriggers(QAbstractItemView::DoubleClicked |
                              QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed);
    QHeaderView* header = keyList_->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(true);
    for (int column = 0; column < KeyAndDelayAdapter::kDelayColumn; ++column) {
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int column) {
      if (!keyAdapter_.SortColumn(column)) return;
      const int mark = keyAdapter_.SortMarks()[static_cast<size_t>(column)];
      header->setSortIndicatorShown(mark != KeyAndDelayAdapter::kNoSort);
      header->setSortIndicator(column, mark == KeyAndDelayAdapter::kDescending
                                           ? Qt::DescendingOrder
                                           : Qt::AscendingOrder);
    });
  }
  groupAdapter_.SetClickListener(
      [this](int index, const std::wstring& name) { OnGroupClicked(index, name); });
  groupList_ = kit::FindChildByName<QListView>(form_, QStringLiteral("macro_group"));
  if (groupList_) {
    groupList_->setModel(&groupAdapter_);
    groupList_->setItemDelegate(new GroupNameDelegate(groupList_));
    groupList_->setUniformItemSizes(true);
    groupList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    groupList_->setEditTriggers(QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed);
    auto clicked = [this](const QModelIndex& index) {
      // A click that extends the selection loads nothing.
      if (index.isValid() && groupList_->selectionModel()->isSelected(index)) {
        groupAdapter_.OnItemClicked(index.row());
      }
    };
    connect(groupList_, &QAbstractItemView::clicked, this, clicked);
    connect(groupList_, &QAbstractItemView::activated, this, clicked);
  }

  // 4. The combo boxes.
  mediaKeys_ = kit::FindChildByName<QComboBox>(form_, QStringLiteral("cmb_media_keys"));
  functionKeys_ = kit::FindChildByName<QComboBox>(form_, QStringLiteral("cmb_function_keys"));
  for (QComboBox* combo : {mediaKeys_, functionKeys_}) {
    if (combo) {
      router_->Subscribe(combo, kit::kEventComboSelChange,
                         [this](const kit::KitEvent& e) { return OnComboChanged(e); });
    }
  }

  // 5. The delay options, all unchecked.
  for (int i = 0; i < 3; ++i) {
    delayOptions_[i] = kit::FindChildById<QAbstractButton>(form_, kDelayOptionIds[i]);
    if (delayOptions_[i]) {
      // The dialog keeps exactly one checked; a click on the checked one must not clear it.
      delayOptions_[i]->setAutoExclusive(false);
      delayOptions_[i]->setChecked(false);
    }
  }
  // 6. Nothing recorded yet.
  recorder_->ResetTicks();
  // 7. The clicked key.
  keyCaption_ = kit::FindChildByName<QLabel>(form_, QStringLiteral("text_recording_keys"));
  if (keyCaption_) keyCaption_->setText(QString::fromStdWString(model_.selKeys.Get(0).name));
  singleKey_ = kit::FindChildByName<QLabel>(form_, QStringLiteral("edit_single_key"));

  // The command table.
  using kit::kEventCommand;
  commands_->OnName(kEventCommand, QStringLiteral("btnRestore"), [this](auto&) { showNormal(); })
      .OnName(kEventCommand, QStringLiteral("btnMin"), [this](auto&) { showMinimized(); })
      .OnName(kEventCommand, QStringLiteral("btnOK"), [this](auto&) { Close(kResultOk); })
      .OnName(kEventCommand, QStringLiteral("btnDelete"), [this](auto&) { Close(kResultDelete); })
      .OnName(kEventCommand, QStringLiteral("btnCancel"), [this](auto&) { Close(kResultCancel); })
      .OnName(kEventCommand, QStringLiteral("groupAdd"), [this](auto&) { OnGroupAdd(); })
      .OnName(kEventCommand, QStringLiteral("groupDel"), [this](auto&) { OnGroupDelete(); })
      .OnName(kEventCommand, QStringLiteral("groupImport"), [this](auto&) { OnGroupImport(); })
      .OnName(kEventCommand, QStringLiteral("groupExport"), [this](auto&) { OnGroupExport(); })
      .OnName(kEventCommand, QStringLiteral("item_up"), [this](auto&) { OnItemUp(); })
      .OnName(kEventCommand, QStringLiteral("item_down"), [this](auto&) { OnItemDown(); })
      .OnName(kEventCommand, QStringLiteral("item_delete"), [this](auto&) { OnItemDelete(); })
      .OnName(kEventCommand, QStringLiteral("item_clear"), [this](auto&) { OnItemClear(); })
      .OnName(kEventCommand, QStringLiteral("chk_macro_record"),
              [this](auto&) { OnRecordToggled(); })
      .OnIds(kEventCommand, kIdChkMacroRealyDelay, kIdChkMacroNoDelay,
             [this](const kit::KitEvent& e) { OnDelayModeCommand(e.senderId); });

  // 8. The four properties, each handler run once at once.
  BindHandlers();
}

void MacroRecordDlg::BindHandlers() {
  constexpr int kTag = UiThreadTag();
  // Each handler goes through the guard: a delivery may still be on its way to the UI thread
  // when the dialog is destroyed, and the bindings outlive it.
  std::weak_ptr<MacroRecordDlg*> guard = self_;
  auto guarded = [guard](auto member) {
    return [guard, member](int tag, const auto* values, int count, int param) {
      if (std::shared_ptr<MacroRecordDlg*> self = guard.lock()) {
        ((*self)->*member)(tag, values, count, param);
      }
    };
  };
  model_.functionKey.BindAndFire(this, guarded(&MacroRecordDlg::OnMediaKeysChanged), kTag,
                                 kFireNow);
  model_.compseKey.BindAndFire(this, guarded(&MacroRecordDlg::OnFunctionKeysChanged), kTag,
                               kFireNow);
  model_.recordParams.BindAndFire(this, guarded(&MacroRecordDlg::OnParamsChanged), kTag, kFireNow);
  model_.recordGroup.BindAndFire(this, guarded(&MacroRecordDlg::OnGroupsChanged), kTag, kFireNow);
}

// --- property handlers ---------------------------------------------------------------------

void MacroRecordDlg::OnMediaKeysChanged(int, const std::vector<MacroFuncKey>* values, int count,
                                        int) {
  if (!mediaKeys_) return;
  // Refilling is no choice of the user's: params.media must not follow it.
  const QSignalBlocker quiet(mediaKeys_);
  mediaKeys_->setCurrentIndex(-1);
  mediaKeys_->clear();
  // The box is emptied before this test, so a delivery without values leaves it empty instead of
  // showing the old names.
  if (count < 1 || !values) return;
  for (const MacroFuncKey& key : values[0]) mediaKeys_->addItem(QString::fromStdWString(key.name));
}

void MacroRecordDlg::OnFunctionKeysChanged(int, const std::vector<MacroCombKey>* values, int count,
                                           int) {
  if (!functionKeys_) return;
  const QSignalBlocker quiet(functionKeys_);
  functionKeys_->setCurrentIndex(-1);
  functionKeys_->clear();
  if (count < 1 || !values) return;
  for (const MacroCombKey& key : values[0]) {
    functionKeys_->addItem(QString::fromStdWString(key.name));
  }
}

void MacroRecordDlg::OnParamsChanged(int, const RecordParam* values, int count, int) {
  if (count < 1 || !values) return;
  // Works on a copy, because setting the tab and the fields below can run handlers that change
  // recordParams.
  const RecordParam params = values[0];
  // The tab's own change event runs: on the single-key page recording starts at once.
  if (modeTabs_) modeTabs_->setCurrentIndex(params.type);
  for (int i = 0; i < 3; ++i) {
    if (delayOptions_[i]) delayOptions_[i]->setChecked(i == params.mode);
  }
  const QString repeat = QString::number(params.repeat);
  // Writes only a text that differs: setText moves the cursor to the end, which would disturb a
  // user who is typing in the field.
  if (repeatField_ && repeatField_->text() != repeat) repeatField_->setText(repeat);
  // Outside fixed mode the field shows 0 while params.delay keeps its value. With mode 2 and delay
  // 50 it reads 0, and choosing the fixed delay brings 50 back.
  const QString delay = QString::number(params.mode == kFixedDelayMode ? params.delay : 0);
  if (delayField_ && delayField_->text() != delay) delayField_->setText(delay);
  ShowSingleKey(params.skcode);
  if (functionKeys_) {
    const QSignalBlocker quiet(functionKeys_);
    // An index past the end shows no choice: with 3 entries, index 2 is selected and index 3
    // becomes -1.
    functionKeys_->setCurrentIndex(params.function < functionKeys_->count() ? params.function : -1);
  }
  if (mediaKeys_) {
    const QSignalBlocker quiet(mediaKeys_);
    mediaKeys_->setCurrentIndex(params.media < mediaKeys_->count() ? params.media : -1);
  }
  // Selecting a row from code emits no clicked signal, so the keys of the group are loaded here
  // explicitly.
  if (NamesGroup(params.group)) LoadWorkingList(params.group);
  SelectGroupRow(params.group);
}

void MacroRecordDlg::ShowSingleKey(int usage) {
  if (!singleKey_) return;
  const QString label = QString::fromWCharArray(
      macro::KeyNameTable::LabelOf(macro::KeyNameTable::FindByUsage(static_cast<uint32_t>(usage))));
  singleKey_->setText(label);
  // A screen reader reads the captured key by its name; what the field is, it says after.
  const QString field = Text(kCapturedKeyName);
  // For a key labelled "A" the name is "A" and the description is the field's name. With no label
  // the field's name moves up to be the name, so the control still announces itself.
  singleKey_->setAccessibleName(label.isEmpty() ? field : label);
  singleKey_->setAccessibleDescription(label.isEmpty() ? QString() : field);
}

// The delivered values are not used: the adapter was built on model_.recordGroup and only needs to
// be told to refresh.
void MacroRecordDlg::OnGroupsChanged(int, const std::vector<RecordGroup>*, int, int) {
  groupAdapter_.NotifyDataChanged();
}

// --- control events ------------------------------------------------------------------------

bool MacroRecordDlg::OnRecordCheckEvent(const kit::KitEvent&) {
  if (!recordCheck_) return false;
  // Read before the next line clears the check; after that, a refused start could not be told from
  // switching the recording off.
  const bool refused = recordCheck_->isChecked() && SelectedGroupRow() < 0;
  if (SelectedGroupRow() < 0) recordCheck_->setChecked(false);
  SetRecordCheckText();
  // Recorded keys go into the selected group: without one, the user learns why nothing records.
  if (refused) Warn(Text(kRecordNeedsGroup));
  return false;
}

void MacroRecordDlg::SetRecordCheckText() {
  if (recordCheck_)
    recordCheck_->setText(Text(recordCheck_->isChecked() ? kRecordStopText : kRecordStartText));
}

bool MacroRecordDlg::OnTabSelChanged(const kit::KitEvent& event) {
  const int page = event.value;
  ChangeParams([&](RecordParam& p) { p.type = page; });
  PublishParams();
  const bool record = page == kSingleKeyPage || (recordCheck_ && recordCheck_->isChecked());
  model_.startRecord.Set(record, kNoParam, kPeersOnly, kForce);
  return false;
}

bool MacroRecordDlg::OnEditChange(const kit::KitEvent& event) {
  auto* edit = qobject_cast<QLineEdit*>(event.sender);
  if (!edit) return false;
  const int value = TextNumber(edit->text());
  if (event.senderId == kIdEditMacroRepeatTimes) {
    ChangeParams([&](RecordParam& p) { p.repeat = value; });
    PublishParams();
  } else if (event.senderId == kIdEditMacroDelayTime) {
    if (Params().mode == kFixedDelayMode) ChangeParams([&](RecordParam& p) { p.delay = value; });
    PublishParams();
  }
  return false;
}

bool MacroRecordDlg::OnComboChanged(const kit::KitEvent& event) {
  if (event.senderId == kIdCmbMediaKeys) {
    ChangeParams([&](RecordParam& p) { p.media = event.value; });
  } else if (event.senderId == kIdCmbFunctionKeys) {
    ChangeParams([&](RecordParam& p) { p.function = event.value; });
  } else {
    return false;
  }
  PublishParams();
  return false;
}

// --- commands ------------------------------------------------------------------------------

void MacroRecordDlg::OnRecordToggled() {
  if (!recordCheck_) return;
  model_.startRecord.Set(recordCheck_->isChecked(), kNoParam, kNotifySelf, kIfChanged);
}

void MacroRecordDlg::OnDelayModeCommand(int id) {
  const int mode = id - kIdChkMacroRealyDelay;
  for (int i = 0; i < 3; ++i) {
    if (delayOptions_[i]) delayOptions_[i]->setChecked(i == mode);
  }
  ChangeParams([&](RecordParam& p) { p.mode = mode; });
  if (delayField_) {
    if (mode == kFixedDelayMode) {
      delayField_->setEnabled(true);
      delayField_->setText(QString::number(Params().delay));
    } else {
      delayField_->setEnabled(false);
      delayField_->setText(QStringLiteral("0"));
    }
  }
  PublishParams();
}

void MacroRecordDlg::OnGroupAdd() {
  // Decided before the new row exists. The stored group must be valid and a row must be selected;
  // if either is missing, the new group becomes the chosen one.
  const bool noneSelected = !NamesGroup(Params().group) || SelectedGroupRow() < 0;
  groupAdapter_.AddGroup({});
  // With no group selected, the new one is: recording can start at once.
  if (noneSelected && groupAdapter_.rowCount() > 0) {
    // The last row is taken as the new group: with 3 rows after the add, it is group 2.
    const int added = groupAdapter_.rowCount() - 1;
    ChangeParams([&](RecordParam& p) { p.group = added; });
    PublishParams();
    SelectGroupRow(added);
  }
  const int group = Params().group;
  if (NamesGroup(group)) LoadWorkingList(group);
}

void MacroRecordDlg::OnGroupDelete() {
  const int selected = SelectedGroupRow();
  if (selected >= 0) groupAdapter_.RemoveGroup(selected);
  // Read again, because the removal can shift the selection or leave none. In that case -1 is
  // stored as the group and the key list is emptied, so it does not go on showing keys of the
  // removed group.
  const int group = SelectedGroupRow();
  ChangeParams([&](RecordParam& p) { p.group = group; });
  if (group < 0) {
    keyAdapter_.items.Clear();
    keyAdapter_.NotifyDataChanged();
  }
  PublishParams();
  if (NamesGroup(group)) LoadWorkingList(group);
}

// The arguments are ignored: several rows can be selected, and SelectedGroupRow decides which
// group is loaded.
void MacroRecordDlg::OnGroupClicked(int, const std::wstring&) {
  const int group = SelectedGroupRow();
  ChangeParams([&](RecordParam& p) { p.group = group; });
  PublishParams();
  if (NamesGroup(group)) LoadWorkingList(group);
}

void MacroRecordDlg::OnItemUp() {
  if (!keyList_) return;
  const int sel = SelectedKeyRow();
  // Row 0 has nothing above it and -1 means that no key is selected; both end here.
  if (sel < 1) return;
  const int group = SelectedGroupRow();
  ChangeParams([&](RecordParam& p) { p.group = group; });
  const bool moved = keyAdapter_.items.MoveUp(sel) != 0;
  // The list is refreshed before the row is selected, so SelectKeyRow builds its index on the new
  // contents. A key moved up from row 3 stays selected at row 2, and a second press moves the same
  // key again.
  keyAdapter_.NotifyDataChanged();
  if (moved && NamesGroup(group)) {
    SelectKeyRow(sel - 1);
    StoreWorkingList(group);
    PublishParams();
  }
}

void MacroRecordDlg::OnItemDown() {
  if (!keyList_) return;
  const int sel = SelectedKeyRow();
  // The last row passes this test. Whether it can move is left to MoveDown, and selecting and
  // storing need its nonzero result.
  if (sel < 0 || sel >= keyAdapter_.items.Size()) return;
  const int group = SelectedGroupRow();
  ChangeParams([&](RecordParam& p) { p.group = group; });
  const bool moved = keyAdapter_.items.MoveDown(sel) != 0;
  keyAdapter_.NotifyDataChanged();
  if (moved && NamesGroup(group)) {
    SelectKeyRow(sel + 1);
    StoreWorkingList(group);
    PublishParams();
  }
}

void MacroRecordDlg::OnItemDelete() {
  if (!keyList_) return;
  keyAdapter_.items.RemoveAt(SelectedKeyRow());
  keyAdapter_.NotifyDataChanged();
  const int group = SelectedGroupRow();
  ChangeParams([&](RecordParam& p) { p.group = group; });
  // The shortened list goes back into the group at once; without a valid group it stays in the
  // adapter alone.
  if (NamesGroup(group)) {
    StoreWorkingList(group);
    PublishParams();
  }
}

void MacroRecordDlg::OnItemClear() {
  if (!keyList_) return;
  const int group = SelectedGroupRow();
  ChangeParams([&](RecordParam& p) { p.group = group; });
  // The list is cleared inside this test, so without a valid group the keys stay. The other edits
  // change the working list first and test the group afterwards.
  if (NamesGroup(group)) {
    keyAdapter_.items.Clear();
    StoreWorkingList(group);
    PublishParams();
    keyAdapter_.NotifyDataChanged();
  }
}

void MacroRecordDlg::OnGroupImport() {
  const QString file = filePicker_ ? filePicker_(FileUse::kImport) : QString();
  if (file.isEmpty()) return;
  MacroGroupExchange::UseFolderOf(file);
  std::vector<RecordGroup> existing;
  if (auto groups = model_.recordGroup.Load(); !groups->empty()) existing = (*groups)[0];
  QString error;
  std::optional<std::vector<RecordGroup>> imported =
      MacroGroupExchange::Import(file, existing, error);
  if (!imported) {
    Warn(error);
    return;
  }
  const bool added = model_.recordGroup.ModifyIf([&](std::vector<RecordGroup>* values, int count) {
    if (count < 1) return false;
    values[0].insert(values[0].end(), imported->begin(), imported->end());
    return true;
  });
  if (!added) return;
  // Published as an added group is: every peer, so the driver service saves the groups.
  model_.recordGroup.Notify(kNoParam, kForce, kScopeAll);
  groupAdapter_.NotifyDataChanged();
}

void MacroRecordDlg::OnGroupExport() {
  std::vector<RecordGroup> chosen;
  {
    auto groups = model_.recordGroup.Load();
    if (groups->empty() || (*groups)[0].empty()) {
      Warn(Text(kNoGroupsToExport));
      return;
    }
    const std::vector<RecordGroup>& all = (*groups)[0];
    QModelIndexList rows;
    if (groupList_ && groupList_->selectionModel())
      rows = groupList_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows) {
      if (row.row() < static_cast<int>(all.size()))
        chosen.push_back(all[static_cast<size_t>(row.row())]);
    }
    // Nothing chosen: every group goes.
    if (chosen.empty()) chosen = all;
  }
  const QString file = filePicker_ ? filePicker_(FileUse::kExport) : QString();
  if (file.isEmpty()) return;
  MacroGroupExchange::UseFolderOf(file);
  const QString error = MacroGroupExchange::Export(chosen, file);
  if (!error.isEmpty()) Warn(error);
}

void MacroRecordDlg::CommitItems() {
  const int group = Params().group;
  if (NamesGroup(group)) StoreWorkingList(group);
  model_.recordGroup.NotifyOthers(kNoParam, kIfChanged);
}

// The OK, delete and cancel buttons all come through here, so cancelling also stores the working
// list. The result code tells the caller which way the dialog was closed.
void MacroRecordDlg::Close(int result) {
  CommitItems();
  done(result);
}

// QDialog calls this for Escape and when the window is closed; without the override both would end
// the dialog without CommitItems.
void MacroRecordDlg::reject() { Close(kResultCancel); }

// --- helpers -------------------------------------------------------------------------------

RecordParam MacroRecordDlg::Params() const { return model_.recordParams.Get(0); }

// Changes the first parameter record in place and does nothing when there is none. It calls no
// notification itself, so a caller that wants others to learn of the change follows it with
// PublishParams.
template <class F>
void MacroRecordDlg::ChangeParams(F&& change) {
  model_.recordParams.Modify([&](RecordParam* values, int count) {
    if (count > 0) change(values[0]);
  });
}

void MacroRecordDlg::PublishParams() { model_.recordParams.NotifyOthers(kNoParam, kIfChanged); }

// The value -1, which SelectedGroupRow gives without a selection, names no group.
bool MacroRecordDlg::NamesGroup(int group) const {
  return group >= 0 && group < model_.recordGroup.Size();
}

void MacroRecordDlg::LoadWorkingList(int group) {
  auto groups = model_.recordGroup.Load();
  // Checked against the very groups that are read below, since the index comes from stored
  // parameters or from a selection and may no longer fit. An index out of range leaves the working
  // list as it is.
  if (groups->empty() || group < 0 || group >= static_cast<int>((*groups)[0].size())) return;
  // Assigned into the existing list object, because that is the one the recorder was given.
  keyAdapter_.items = (*groups)[0][static_cast<size_t>(group)].items;
  keyAdapter_.NotifyDataChanged();
}

// Writes the working list over the items of the group; an index outside the groups changes
// nothing. The announcement is left to CommitItems.
void MacroRecordDlg::StoreWorkingList(int group) {
  ShapeVector<RecordItem> events;
  events = keyAdapter_.items;
  model_.recordGroup.Modify([&](std::vector<RecordGroup>* values, int count) {
    if (count > 0 && group >= 0 && group < static_cast<int>(values[0].size())) {
      values[0][static_cast<size_t>(group)].items = events;
    }
  });
}

int MacroRecordDlg::SelectedGroupRow() const { return SelectedRowOf(groupList_); }
int MacroRecordDlg::SelectedKeyRow() const { return SelectedRowOf(keyList_); }

void MacroRecordDlg::SelectGroupRow(int row) {
  if (!groupList_ || !groupList_->selectionModel()) return;
  const QModelIndex index = groupAdapter_.index(row);
  if (!index.isValid()) {
    // clearSelection() keeps the current index, but SelectedRowOf also asks whether that index is
    // selected and so gives -1 afterwards. A stored group of -1 ends here.
    groupList_->selectionModel()->clearSelection();
    return;
  }
  groupList_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  groupList_->scrollTo(index);
}

void MacroRecordDlg::SelectKeyRow(int row) {
  if (!keyList_ || !keyList_->selectionModel()) return;
  const QModelIndex index = keyAdapter_.index(row, 0);
  if (!index.isValid()) return;
  // The Rows flag extends the selection from column 0 over the whole row, which selectedRows()
  // needs to count the row as selected.
  keyList_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MacroRecordDlg::Warn(const QString& text) {
  if (warner_) warner_(text);
}

// --- window --------------------------------------------------------------------------------

void MacroRecordDlg::changeEvent(QEvent* event) {
  // The texts set here depend on the dialog's state, so code has to set them again. The dialog is
  // the timer's context object, so the call is dropped if the dialog is destroyed first.
  if (event->type() == QEvent::LanguageChange) {
    // After the form has taken its own texts from the layout again.
    QTimer::singleShot(0, this, [this] {
      SetRecordCheckText();
      ShowSingleKey(Params().skcode);
      keyAdapter_.Retranslate();
    });
  }
  QDialog::changeEvent(event);
}

}  // namespace kestrava::ui

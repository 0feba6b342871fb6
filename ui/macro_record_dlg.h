// The macro editor: the modal dialog in which the user decides what one key of the keyboard does
// (a recorded macro, another single key, a media key or a key combination), manages the named
// macro groups, records key events into the selected group and edits their order and delays. It
// never talks to the keyboard: it changes the window model's properties, and the caller turns the
// way it was closed (OK, Cancel, Delete) into a write or delete of the key's assignment.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/model_records.h"
#include "core/profile_model.h"
#include "macro/key_recorder.h"
#include "ui/kestrava_named_ids.h"
#include "ui/key_and_delay_adapter.h"
#include "ui/macro_group_adapter.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QTabWidget;
class QTableView;

namespace kestrava::kit {
class EventMap;
class EventRouter;
class LayoutLoader;
struct KitEvent;
}  // namespace kestrava::kit

namespace kestrava::ui {

class CoordButtonImage;
class WindowKeyFeed;

class MacroRecordDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr char kLayout[] = "LAYOUT:macro";
  static constexpr char kObjectName[] = "dlg_macro";
  // Translation context of the texts the dialog computes (the layout's own class).
  static constexpr char kContext[] = "macro";

  // How the dialog was closed: the modal run's result (Delete: the delete button's id).
  enum Result { kResultOk = 1, kResultCancel = 2, kResultDelete = kIdBtnDelete };

  // Where a group file is read from or written to; an empty answer cancels.
  enum class FileUse { kImport, kExport };
  using FilePicker = std::function<QString(FileUse use)>;
  // Tells the user something went wrong (a message box, caption "Warning").
  using Warner = std::function<void(const QString& text)>;

  // model: the main window's model; image: its keyboard picture, asked by the single-key
  // capture (may be null). The dialog is built from loader's "LAYOUT:macro".
  MacroRecordDlg(ProfileModel& model, CoordButtonImage* image, kit::LayoutLoader& loader,
                 QWidget* parent = nullptr);
  ~MacroRecordDlg() override;

  MacroGroupAdapter& GroupAdapter() { return groupAdapter_; }
  KeyAndDelayAdapter& KeyAdapter() { return keyAdapter_; }

  void SetFilePicker(FilePicker picker) { filePicker_ = std::move(picker); }
  void SetWarner(Warner warner) { warner_ = std::move(warner); }

 protected:
  // Escape and the window's close box close like Cancel: the working list is kept.
  void reject() override;
  void changeEvent(QEvent* event) override;

 private:
  class KeyList;
  class KeyImage;

  void LoadForm(kit::LayoutLoader& loader);
  void InitDialog();
  void BindHandlers();

  // Property handlers (bound with UiThreadTag(): on the UI thread).
  void OnMediaKeysChanged(int tag, const std::vector<MacroFuncKey>* values, int count, int param);
  void OnFunctionKeysChanged(int tag, const std::vector<MacroCombKey>* values, int count,
                             int param);
  void OnParamsChanged(int tag, const RecordParam* values, int count, int param);
  void OnGroupsChanged(int tag, const std::vector<RecordGroup>* values, int count, int param);

  // Control events; they never take the event, so that the command table runs as well.
  bool OnRecordCheckEvent(const kit::KitEvent& event);
  bool OnTabSelChanged(const kit::KitEvent& event);
  bool OnEditChange(const kit::KitEvent& event);
  bool OnComboChanged(const kit::KitEvent& event);

  void OnRecordToggled();
  void OnDelayModeCommand(int id);
  void OnGroupAdd();
  void OnGroupDelete();
  void OnGroupClicked(int index, const std::wstring& name);
  void OnItemUp();
  void OnItemDown();
  void OnItemDelete();
  void OnItemClear();
  void OnGroupImport();
  void OnGroupExport();
  void CommitItems();
  void Close(int result);
  void SetRecordCheckText();
  // The label of the key the single-key page captured, on screen and for assistive technology.
  void ShowSingleKey(int usage);

  // params: element 0 of "record.params".
  RecordParam Params() const;
  template <class F>
  void ChangeParams(F&& change);
  void PublishParams();
  bool NamesGroup(int group) const;
  // The working list takes the group's events, or the group the working list.
  void LoadWorkingList(int group);
  void StoreWorkingList(int group);
  int SelectedGroupRow() const;
  int SelectedKeyRow() const;
  void SelectGroupRow(int row);
  void SelectKeyRow(int row);
  void Warn(const QString& text);

  ProfileModel& model_;
  QPointer<CoordButtonImage> image_;
  MacroGroupAdapter groupAdapter_;
  KeyAndDelayAdapter keyAdapter_;
  std::unique_ptr<KeyList> keyListHook_;
  std::unique_ptr<KeyImage> keyImageHook_;
  std::unique_ptr<macro::KeyRecorder> recorder_;
  // Deliveries to the four properties check it: one that arrives after the dialog is gone (it
  // may already be queued for the UI thread) finds it empty and does nothing.
  std::shared_ptr<MacroRecordDlg*> self_;

  QWidget* form_ = nullptr;
  kit::EventRouter* router_ = nullptr;
  std::unique_ptr<kit::EventMap> commands_;
  QListView* groupList_ = nullptr;
  QTableView* keyList_ = nullptr;
  QAbstractButton* delayOptions_[3] = {};
  QLineEdit* delayField_ = nullptr;
  QLineEdit* repeatField_ = nullptr;
  QLabel* keyCaption_ = nullptr;
  QTabWidget* modeTabs_ = nullptr;
  QAbstractButton* recordCheck_ = nullptr;
  QLabel* singleKey_ = nullptr;
  QComboBox* mediaKeys_ = nullptr;
  QComboBox* functionKeys_ = nullptr;
  WindowKeyFeed* keyFeed_ = nullptr;

  FilePicker filePicker_;
  Warner warner_;
};

}  // namespace kestrava::ui

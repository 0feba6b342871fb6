#include "ui/c_main_dlg.h"

#include <QAbstractSlider>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <utility>

#include "core/diagnostics.h"
#include "device/hid_discovery.h"
#include "device/system_hid.h"
#include "kit/accessible_names.h"
#include "kit/event_router.h"
#include "kit/kit_event.h"
#include "kit/layout_include.h"
#include "kit/layout_loader.h"
#include "kit/message_box.h"
#include "kit/skin.h"
#include "kit/title_bar_drag.h"
#include "kit/trace.h"
#include "kit/translator_manager.h"
#include "kit/ui_thread_delivery.h"
#include "kit/widget_lookup.h"
#include "platform/program_folder.h"
#include "ui/coord_button_image.h"
#include "ui/kestrava_kit.h"
#include "ui/kestrava_named_ids.h"
#include "ui/s_shell_notify_icon.h"

namespace kestrava::ui {

namespace {

using kit::KitEvent;
using kit::MessageBox;

// "sys.init" carries no meaning in its value; the driver service connects on any.
constexpr int kInitValue = 1;
// The presses of a double click, or of a click that reaches a control and then its parent, ask
// the keyboard for its profile once.
constexpr qint64 kProfileCheckIntervalMs = 100;

// Params of "sys.device.changed".
enum DeviceChange : int { kRemoved = 0, kArrived = 1, kBeforeUpdate = 2, kAfterUpdate = 3 };

// "keyboard.version" before the keyboard has reported one.
constexpr int kUnknownVersion = -1;
constexpr int kMinorVersionBits = 8;
constexpr int kMinorVersionMask = 0xFF;

// Texts, in English; shown through the translator.
constexpr const char* kUpdateQuestion = "Please update to the latest firmware to use";
constexpr const char* kAlreadyCurrent =
    "The firmware is already the latest version and no upgrade is required.";
constexpr const char* kInsertDevice = "Please insert USB device";
constexpr const char* kResetQuestion =
    "All settings will be restored, are you sure you want to continue?";
constexpr const char* kUpdaterMissing = "The firmware updater could not be started.";
constexpr const char* kConnected = "Connected";
constexpr const char* kDisconnected = "Disconnected";
constexpr const char* kFirmware = "Firmware";
constexpr const char* kSeparator = ": ";
constexpr const char* kEarlierVersion = "Earlier version";
constexpr const char* kVersionPrefix = ": v";

// Named controls of the main layout.
constexpr const char* kVersionLabel = "version";
constexpr const char* kFuncTabs = "tab_func_selection";
constexpr const char* kProfileTabs = "tab_profile_sel";
constexpr const char* kKeyboardPicture = "img_keyboard";
constexpr const char* kTitle = "title";
constexpr const char* kMaximise = "btn_max";
constexpr const char* kRestore = "btn_restore";
constexpr const char* kClose = "btn_close";
constexpr const char* kProfileSelection = "cbx_in_lv";
// Where the layout puts each profile's page; a deferred one is built when its tab first opens.
constexpr const char* kPagePlaces[] = {"include_profile0", "include_profile1", "include_profile2"};

QString Name(const char* name) { return QString::fromUtf8(name); }

}  // namespace

CMainDlg::CMainDlg(KestravaKit& kit, MainWindowParts parts)
    : QWidget(nullptr),
      kit_(kit),
      folder_(parts.folder.empty() ? platform::ProgramFolder() : parts.folder),
      watchFactory_(std::move(parts.deviceWatch)),
      instanceName_(kit.InstanceName()) {
  if (!parts.driver.messageBox) parts.driver.messageBox = &transferMessageBox_;
  driver_ = std::make_unique<driver::DriverService>(folder_, std::move(parts.driver));
  kit::UiThreadDelivery::Install(this);

  // The layout draws its own title bar, as a rule: frameless before the layout is there, since
  // changing a window's flags re-styles every widget in it.
  setWindowFlag(Qt::FramelessWindowHint, true);
  // The notification-area icon, near the layout's end, shows it; the window's icon too.
  kit.Skin().DecodeAhead(Name(kIcon));
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  form_ = kit.Layouts().Load(Name(kLayout), this);
  hasLayout_ = form_ != nullptr;
  if (form_) {
    frame->addWidget(form_);
  } else {
    form_ = new QWidget(this);  // an empty window, still closable, rather than none
    frame->addWidget(form_);
  }
  // Without a title bar of the layout's the system's frame comes back, so that the window can
  // always be moved and closed.
  const bool ownTitleBar = form_->findChild<QWidget*>(Name(kClose)) != nullptr;
  if (!ownTitleBar) setWindowFlag(Qt::FramelessWindowHint, false);

  router_ = new kit::EventRouter(this, [this](const KitEvent& e) { return events_.Dispatch(e); });
  BuildEventMap();

  version_ = kit::FindChildByName<QLabel>(form_, Name(kVersionLabel));
  funcTabs_ = kit::FindChildByName<QTabWidget>(form_, Name(kFuncTabs));
  profileTabs_ = kit::FindChildByName<QTabWidget>(form_, Name(kProfileTabs));
  profileSelector_ = kit::FindChildByName<QComboBox>(form_, Name(kProfileSelection));
  title_ = kit::FindChildByName<QWidget>(form_, Name(kTitle));
  maximiseButton_ = kit::FindChildByName<QWidget>(form_, Name(kMaximise));
  restoreButton_ = kit::FindChildByName<QWidget>(form_, Name(kRestore));
  tray_ = form_->findChild<SShellNotifyIcon*>();
  for (int p = 0; p < ProfileModel::kProfileCount; ++p) {
    auto* place = form_->findChild<kit::LayoutInclude*>(Name(kPagePlaces[p]));
    if (place && place->IsDeferred() && !place->IsFilled()) {
      deferredPages_[static_cast<size_t>(p)] = place;
      // Shown, the place is built at once: the tab control's switch animation, which runs next,
      // pictures the page.
      place->installEventFilter(this);
    } else {
      pages_.Attach(p, form_);
    }
  }
  // In a hidden window no page is shown; choosing its tab builds it all the same.
  if (profileTabs_) {
    connect(profileTabs_, &QTabWidget::currentChanged, this, &CMainDlg::BuildProfilePage);
  }

  // The layout's title bar moves the window, as a system frame would.
  if (title_) {
    title_->installEventFilter(this);
    kit::TitleBarDrag::Install(title_);
  }
  if (tray_) {
    connect(tray_, &SShellNotifyIcon::command, this,
            [this](int id) { router_->RaiseMenuCommand(id); });
  }
  connect(&kit.Translator(), &kit::TranslatorManager::languageApplied, this,
          &CMainDlg::OnLanguageApplied);
  connect(&updater_, &UpdaterProcess::ended, this, &CMainDlg::OnUpdaterEnded);
  // The user's presses in this window, wherever they land, and its activation.
  QCoreApplication::instance()->installEventFilter(this);

  // The notification area shows the same picture: decoded once, for both.
  const QPixmap icon = kit.Skin().Image(Name(kIcon));
  if (icon.isNull()) {
    kit::Trace(QStringLiteral("skin has no icon \"%1\"; the window has none").arg(Name(kIcon)));
  } else {
    setWindowIcon(QIcon(icon));
  }
  RetitleWindow();
  kit::AccessibleNames::Apply(form_);
  UpdateMaximiseButtons();
}

CMainDlg::~CMainDlg() {
  QCoreApplication::instance()->removeEventFilter(this);
  watch_.reset();
  driver_.reset();
}

void CMainDlg::BuildEventMap() {
  using kit::kEventCommand;
  events_
      .OnName(kEventCommand, QStringLiteral("btn_more"),
              [this](const KitEvent&) { ShowMoreMenu(); })
      .OnName(kEventCommand, Name(kClose), [this](const KitEvent&) { close(); })
      .OnName(kEventCommand, QStringLiteral("btn_min"), [this](const KitEvent&) { HideToTray(); })
      .OnName(kEventCommand, Name(kMaximise), [this](const KitEvent&) { showMaximized(); })
      .OnName(kEventCommand, Name(kRestore), [this](const KitEvent&) { showNormal(); })
      .OnName(kEventCommand, QStringLiteral("zh_cn"),
              [this](const KitEvent&) { kit_.ApplyLanguage(KestravaKit::Language::kChinese); })
      .OnName(kEventCommand, QStringLiteral("btn_restore_factory"),
              [this](const KitEvent&) { AskFactoryReset(); })
      .OnName(kEventCommand, QStringLiteral("jp"),
              [this](const KitEvent&) { kit_.ApplyLanguage(KestravaKit::Language::kEnglish); })
      .On(kit::kEventMenuCommand, [this](const KitEvent& e) { OnCommand(e.value); });
}

void CMainDlg::InitDialog() {
  WatchDevices();
  setProperty(instanceName_.toUtf8().constData(), 1);
  SubscribeControlEvents();
  keys_.Attach(kit::FindChildByName<CoordButtonImage>(form_, Name(kKeyboardPicture)),
               kit_.Layouts(), this);
  BindHandlers();
  initialised_ = true;
  model_.sysInit.Set(kInitValue, kNoParam, kNotifySelf, kIfChanged);
}

void CMainDlg::BuildProfilePage(int profile) {
  if (profile < 0 || profile >= ProfileModel::kProfileCount) return;
  const QPointer<QWidget> place =
      std::exchange(deferredPages_[static_cast<size_t>(profile)], nullptr);
  if (!place) return;
  place->removeEventFilter(this);
  QWidget* page = kit_.Layouts().FillDeferred(place);
  if (!page) return;
  router_->Attach(page);
  kit::AccessibleNames::Apply(page);
  pages_.Attach(profile, page);
  if (!initialised_) return;  // the initialisation wires it with the others
  WireProfilePage(profile, page);
  // The page shows the profile's mode, its rows and settings, as the pages built at start do.
  const int mode = model_.Profile(profile)->modeSel.Get(0);
  pages_.OnModeSel(UiThreadTag(profile), &mode, 1, kNoParam);
  // Laid out now rather than from the event loop: the tab control pictures the page for its
  // switch animation right after.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void CMainDlg::WireProfilePage(int profile, const QWidget* root) {
  pages_.BuildColorGroup(profile, root);
  pages_.Subscribe(profile, root, *router_);
}

void CMainDlg::WatchDevices() {
  hotPlugQuiet_.setSingleShot(true);
  hotPlugQuiet_.setInterval(device::kHotPlugQuietMs);
  connect(&hotPlugQuiet_, &QTimer::timeout, this, [this] {
    for (const device::HotPlugCoalescer::Change& change : hotPlug_.Drain()) {
      OnDeviceEvent(change.event, change.path);
    }
  });
  platform::DeviceEventHandler forward = [this](platform::DeviceEvent event,
                                                const std::wstring& path) {
    QMetaObject::invokeMethod(
        this,
        [this, event, path] {
          // What happens while our updater has the keyboard is its business (OnDeviceEvent).
          if (updater_.IsRunning()) return;
          hotPlug_.Add(event, path);
          hotPlugQuiet_.start();  // each notification pushes the hand-over back
        },
        Qt::QueuedConnection);
  };
  watch_ = watchFactory_ ? watchFactory_(std::move(forward))
                         : device::WatchHidDevices(std::move(forward));
}

void CMainDlg::OnDeviceEvent(platform::DeviceEvent event, const std::wstring& path) {
  const bool arrived = event == platform::DeviceEvent::kArrival;
  const device::HidPathIds ids = device::ParseHidPath(path).value_or(device::HidPathIds{});
  DiagPrint(arrived ? L"设备插入vid: %04x, pid: %04x, index:%02x, sub: %02x \n"
                    : L"设备移除vid: %04x, pid: %04x, index:%02x, sub: %02x \n",
            ids.vid, ids.pid, ids.interfaceNumber, ids.subdevice);
  // The updater has the keyboard until it ends: it comes and goes as its loader meanwhile, and a
  // query of ours would reach the loader in mid-upgrade. OnUpdaterEnded opens it again.
  if (updater_.IsRunning()) return;
  // A keyboard plugged in anew is a new connection: its old version may be asked about again.
  askedForUpdate_ = false;
  // Every interface goes to the driver service, which tells the keyboard's from the rest; force,
  // so that the same path twice in a row still arrives twice.
  model_.sysDeviceChanged.Set(path, arrived ? kArrived : kRemoved, kPeersOnly, kForce);
}

void CMainDlg::Subscribe(const QWidget* root, const char* name, int eventId,
                         std::function<void(const KitEvent&)> action) {
  QWidget* control = kit::FindChildByName<QWidget>(root, Name(name));
  if (!control) return;
  // The subscribed actions leave the event to the window's own routing as well.
  router_->Subscribe(control, eventId, [action = std::move(action)](const KitEvent& e) {
    action(e);
    return false;
  });
}

void CMainDlg::SubscribeControlEvents() {
  Subscribe(form_, kFuncTabs, kit::kEventTabSelChanged, [this](const KitEvent& e) {
    model_.funcSelection.Set(e.value, kNoParam, kPeersOnly, kIfChanged);
  });
  Subscribe(form_, kProfileTabs, kit::kEventTabSelChanged, [this](const KitEvent& e) {
    model_.profileSel.Set(e.value, kNoParam, kPeersOnly, kIfChanged);
  });
  for (int p = 0; p < ProfileModel::kProfileCount; ++p) {
    if (!deferredPages_[static_cast<size_t>(p)]) WireProfilePage(p, form_);
  }
  Subscribe(form_, kProfileSelection, kit::kEventComboSelChange, [this](const KitEvent& e) {
    model_.modeGpSel.Set(e.value, kNoParam, kNotifySelf, kIfChanged);
  });
}

void CMainDlg::BindHandlers() {
  model_.keyboardVersion.Bind(this, &CMainDlg::OnKeyboardVersion, kHandlerTag);
  model_.recordedKeys.Bind(&keys_, &KeyAssignment::OnRecordedKeys, kHandlerTag);
  model_.singleKeys.Bind(&keys_, &KeyAssignment::OnSingleKeys, kHandlerTag);
  model_.hidInserted.BindAndFire(this, &CMainDlg::OnHidInserted, kHandlerTag, kFireNow);
  model_.funcSelection.BindAndFire(this, &CMainDlg::OnFuncSelection, kHandlerTag, kFireNow);
  model_.profileSel.BindAndFire(this, &CMainDlg::OnProfileSel, kHandlerTag, kFireNow);
  model_.modeGpSel.BindAndFire(this, &CMainDlg::OnActiveProfile, kHandlerTag, kFireNow);
  for (int p = 0; p < ProfileModel::kProfileCount; ++p) {
    model_.Profile(p)->modeSel.BindAndFire(&pages_, &ProfilePages::OnModeSel, UiThreadTag(p),
                                           kFireNow);
  }
}

void CMainDlg::OnKeyboardVersion(int, const int* values, int count, int) {
  if (!values || count < 1) return;
  firmware_ = values[0];
  showingFirmware_ = true;
  ShowVersionText();
  if (firmware_ < kFirstCurrentFirmware && !askedForUpdate_) OfferUpdate();
}

void CMainDlg::OnHidInserted(int, const bool* values, int count, int) {
  connected_ = values && count > 0 && values[0];
  showingFirmware_ = false;
  ShowVersionText();
}

void CMainDlg::OnFuncSelection(int, const int* values, int count, int) {
  if (funcTabs_ && values && count > 0) funcTabs_->setCurrentIndex(values[0]);
}

void CMainDlg::OnProfileSel(int, const int* values, int count, int) {
  if (profileTabs_ && values && count > 0) profileTabs_->setCurrentIndex(values[0]);
}

void CMainDlg::OnActiveProfile(int, const int* values, int count, int) {
  if (!profileSelector_ || !values || count < 1) return;
  if (values[0] < 0 || values[0] >= profileSelector_->count()) return;
  // Showing the keyboard's profile is no choice of the user's: no event, nothing sent.
  const QSignalBlocker quiet(profileSelector_);
  profileSelector_->setCurrentIndex(values[0]);
}

void CMainDlg::ConfirmActiveProfile() {
  if (!initialised_ || !model_.hidInserted.Get(0)) return;
  if (lastProfileCheck_.isValid() && lastProfileCheck_.elapsed() < kProfileCheckIntervalMs) return;
  lastProfileCheck_.start();
  // Forced: the value is the same; what it asks for is a look at the keyboard.
  model_.modeGpSel.NotifyOthers(kConfirmActiveProfile, kForce);
}

QString CMainDlg::Tr(const char* text) const {
  return kit::Tr(kit::TranslationContextOf(version_ ? static_cast<QObject*>(version_) : form_),
                 text);
}

void CMainDlg::ShowVersionText() {
  if (!version_) return;
  if (!showingFirmware_) {
    version_->setText(Tr(connected_ ? kConnected : kDisconnected));
    return;
  }
  QString text = Tr(kFirmware);
  if (firmware_ == kUnknownVersion) {
    text += Tr(kSeparator) + Tr(kEarlierVersion);
  } else {
    text += QLatin1String(kVersionPrefix) + QString::number(firmware_ >> kMinorVersionBits) +
            QLatin1Char('.') + QString::number(firmware_ & kMinorVersionMask);
  }
  version_->setText(text);
}

void CMainDlg::OfferUpdate() {
  // One question at a time: a keyboard plugged in again while it is open asks nothing more.
  if (askingForUpdate_ || updater_.IsRunning()) return;
  askingForUpdate_ = true;
  askedForUpdate_ = true;
  const MessageBox::Answer answer =
      MessageBox::Ask(this, Name(kUpdateQuestion), Name(kCaption), MessageBox::Buttons::OkCancel);
  askingForUpdate_ = false;
  if (answer == MessageBox::Answer::Ok) RunUpdate();
}

void CMainDlg::RunUpdate() {
  if (model_.keyboardVersion.Get(0) >= kFirstCurrentFirmware) {
    MessageBox::Ask(nullptr, Name(kAlreadyCurrent), Name(kCaption), MessageBox::Buttons::Ok);
    return;
  }
  if (updater_.IsRunning()) return;
  // The driver service lets go of the keyboard, so that the updater can take it.
  model_.sysDeviceChanged.NotifyOthers(kBeforeUpdate, kForce);
  hide();
  const std::filesystem::path program = UpdaterProcess::ProgramIn(folder_);
  if (updater_.Start(program)) return;  // OnUpdaterEnded goes on

  // Without the updater the window would stay hidden, out of reach where there is no tray.
  WarnPrint("kestrava: the firmware updater %s could not be started\n", program.string().c_str());
  show();
  model_.sysDeviceChanged.NotifyOthers(kAfterUpdate, kForce);
  MessageBox::Ask(this, Name(kUpdaterMissing), Name(kCaption), MessageBox::Buttons::Ok);
}

void CMainDlg::OnUpdaterEnded() {
  show();
  raise();
  activateWindow();
  // The driver service finds the keyboard again, whatever the updater did to it, and reads its
  // version anew.
  model_.sysDeviceChanged.NotifyOthers(kAfterUpdate, kForce);
}

void CMainDlg::OnCommand(int id) {
  if (id == kCommandUpdate) {
    if (model_.hidInserted.Get(0)) {
      RunUpdate();
    } else {
      MessageBox::Ask(nullptr, Name(kInsertDevice), Name(kCaption), MessageBox::Buttons::Ok);
    }
  } else if (id == kCommandExit) {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void CMainDlg::ShowMoreMenu() {
  auto* button = kit::FindChildById<QWidget>(form_, kIdBtnMore);
  if (!button) return;
  if (!moreMenu_) {
    moreMenu_ =
        kit_.LoadMenu(Name(kMoreMenu), this, [this](int id) { router_->RaiseMenuCommand(id); });
  }
  if (moreMenu_) moreMenu_->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void CMainDlg::AskFactoryReset() {
  if (MessageBox::Ask(this, Name(kResetQuestion), Name(kCaption), MessageBox::Buttons::OkCancel) !=
      MessageBox::Answer::Ok) {
    return;
  }
  // Force: the reset goes out although the value does not change.
  model_.factoryReset.Notify(kNoParam, kForce, kScopeAll);
}

void CMainDlg::HideToTray() {
  // Hidden without an icon to bring it back, the window would be lost: without a notification
  // area it goes to the task bar, and the program, with its music mode, goes on.
  if (tray_ && tray_->IsIconShown()) {
    hide();
  } else {
    showMinimized();
  }
}

void CMainDlg::closeEvent(QCloseEvent* event) {
  // A later start no longer finds this window to bring forward.
  setProperty(instanceName_.toUtf8().constData(), QVariant());
  event->accept();
  emit closed();
}

void CMainDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) UpdateMaximiseButtons();
  QWidget::changeEvent(event);
}

void CMainDlg::UpdateMaximiseButtons() {
  const bool maximised = isMaximized();
  if (maximiseButton_) maximiseButton_->setVisible(!maximised);
  if (restoreButton_) restoreButton_->setVisible(maximised);
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (watched == this) ConfirmActiveProfile();
      break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress: {
      auto* widget = qobject_cast<QWidget*>(watched);
      const bool repeat =
          event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->isAutoRepeat();
      if (widget && widget->window() == this && !repeat) ConfirmActiveProfile();
      break;
    }
    default:
      break;
  }
  if (event->type() == QEvent::Show) {
    for (int p = 0; p < ProfileModel::kProfileCount; ++p) {
      if (watched == deferredPages_[static_cast<size_t>(p)]) BuildProfilePage(p);
    }
  }
  // A double click on the layout's title bar maximises or restores, as on a system frame.
  if (watched == title_ && event->type() == QEvent::MouseButtonDblClick) {
    isMaximized() ? showNormal() : showMaximized();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CMainDlg::RetitleWindow() {
  if (!form_->windowTitle().isEmpty()) setWindowTitle(form_->windowTitle());
}

void CMainDlg::OnLanguageApplied() {
  RetitleWindow();
  ShowVersionText();
}

}  // namespace kestrava::ui

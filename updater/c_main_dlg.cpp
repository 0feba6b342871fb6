#include "updater/c_main_dlg.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

#include "device/system_hid.h"
#include "kit/accessible_names.h"
#include "kit/event_router.h"
#include "kit/layout_loader.h"
#include "kit/message_box.h"
#include "kit/skin_lookup.h"
#include "kit/translator_manager.h"
#include "kit/widget_lookup.h"
#include "updater/updater_kit.h"
#include "updater/upgrade_progress_event.h"

namespace kestrava::updater {

namespace {

// Attributes of the layout's root beyond Qt's own properties.
constexpr const char* kBackgroundAttribute = "background";
constexpr const char* kMaxLinesAttribute = "maxLines";
// The style sheet tells the two looks of the connection indicator apart by this property.
constexpr const char* kConnectedProperty = "connected";
constexpr int kCaptionIconSize = 16;
constexpr int kProgressDone = 100;

QString Wide(const wchar_t* text) { return QString::fromWCharArray(text); }

}  // namespace

CMainDlg::CMainDlg(UpdaterKit& kit, FirmwareResource& firmware, Devices devices)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      kit_(kit),
      watchFactory_(devices.watch ? std::move(devices.watch) : device::WatchHidDevices) {
  setObjectName(QStringLiteral("update_main_window"));
  form_ = kit_.Loader().Load(QString::fromLatin1(kMainLayout), this);
  if (form_) {
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(form_);
    ApplyLayoutAttributes();
    kit::AccessibleNames::Apply(form_);
  }
  BuildEventMap();
  new kit::EventRouter(this,
                       [this](const kit::KitEvent& event) { return events_.Dispatch(event); });

  kit::NotificationCentre& centre = kit_.Centre();
  centre.RegisterEvent(kUpgradeProgressEventId, QString::fromLatin1(kUpgradeProgressEventName));
  subscription_ =
      centre.Subscribe([this](const kit::KitEvent& event) { return events_.Dispatch(event); });

  updater_ =
      std::make_unique<FirmwareUpdater>(*this, firmware, *this, std::move(devices.transport));
}

CMainDlg::~CMainDlg() {
  // No device change may reach the updater once it is gone, and the worker must be done with
  // this window (its events and boxes) before the window goes.
  watch_.reset();
  updater_.reset();
  kit_.Centre().Unsubscribe(subscription_);
}

void CMainDlg::ApplyLayoutAttributes() {
  // A window of fixed size when the layout fixes it, as this one does.
  if (form_->minimumSize() == form_->maximumSize()) {
    setFixedSize(form_->minimumSize());
  } else {
    resize(form_->size());
  }
  setWindowTitle(form_->windowTitle());
  setWindowIcon(kit_.Icon());
  background_ = form_->property(kBackgroundAttribute).toString();

  if (auto* icon = form_->findChild<QLabel*>(QStringLiteral("caption_icon"))) {
    icon->setPixmap(windowIcon().pixmap(kCaptionIconSize, kCaptionIconSize));
  }
  if (auto* version = form_->findChild<QLabel*>(QStringLiteral("caption_version"))) {
    version->setText(kit::Tr(kit::TranslationContextOf(form_), kVersionCaption)
                         .arg(kit_.String(kVersionString)));
  }
  // A text (or the area that holds the state text and its detail line) that may take several
  // lines keeps the room for all of them in the current font, so that the controls below it
  // stay in place whatever it says.
  for (QWidget* widget : form_->findChildren<QWidget*>()) {
    const int lines = widget->property(kMaxLinesAttribute).toInt();
    if (lines > 0) widget->setFixedHeight(lines * widget->fontMetrics().lineSpacing());
  }
}

void CMainDlg::BuildEventMap() {
  events_
      .OnName(kit::kEventCommand, QStringLiteral("btn_close"),
              [this](const kit::KitEvent&) { close(); })
      .OnName(kit::kEventCommand, QStringLiteral("btn_upgrade"),
              [this](const kit::KitEvent&) { OnUpgradeClicked(); })
      // For skins that offer them.
      .OnName(kit::kEventCommand, QStringLiteral("btn_min"),
              [this](const kit::KitEvent&) { showMinimized(); })
      .OnName(kit::kEventCommand, QStringLiteral("btn_max"),
              [this](const kit::KitEvent&) { showMaximized(); })
      .OnName(kit::kEventCommand, QStringLiteral("btn_restore"),
              [this](const kit::KitEvent&) { showNormal(); })
      .On(kUpgradeProgressEventId, [this](const kit::KitEvent& event) {
        // Another event that borrowed the id is not ours to read.
        if (const auto* progress = dynamic_cast<const UpgradeProgressEvent*>(&event)) {
          OnProgress(*progress);
        }
      });
}

void CMainDlg::Initialise() {
  if (form_) {
    caption_ = kit::FindChildById<QLabel>(form_, kIdCaptionTitle);
    connection_ = kit::FindChildById<QLabel>(form_, kIdConnectionState);
    upgrade_ = kit::FindChildById<QAbstractButton>(form_, kIdBtnUpgrade);
    progress_ = kit::FindChildById<QProgressBar>(form_, kIdProgressUpgrade);
    state_ = kit::FindChildById<QLabel>(form_, kIdTxtState);
    detail_ = form_->findChild<QLabel*>(QStringLiteral("txt_detail"));
    SetDetail(QString());
  }
  updater_->Initialise();
  watch_ = watchFactory_([this](platform::DeviceEvent event, const std::wstring& path) {
    // The watch reports on a thread of its own; the device is opened on the window's thread.
    QMetaObject::invokeMethod(
        this, [this, event, path] { OnDeviceEvent(event, path); }, Qt::QueuedConnection);
  });
}

bool CMainDlg::IsBusy() { return updater_->IsBusy(); }

void CMainDlg::RaiseProgress(int state, intptr_t data) {
  auto event = std::make_unique<UpgradeProgressEvent>(state, data);
  event->sender = this;
  kit_.Centre().FireAsync(std::move(event));
}

void CMainDlg::RaiseFailure(const UpgradeFailure& failure) {
  auto event = std::make_unique<UpgradeProgressEvent>(kStateFailure, 0);
  event->sender = this;
  event->failure = failure;
  kit_.Centre().FireAsync(std::move(event));
}

void CMainDlg::ShowWarning(const std::wstring& text) {
  kit::MessageBox::Ask(this, QString::fromStdWString(text), QString::fromLatin1(kWarningCaption),
                       kit::MessageBox::Buttons::Ok);
}

void CMainDlg::OnDeviceEvent(platform::DeviceEvent event, const std::wstring& path) {
  if (event == platform::DeviceEvent::kArrival) {
    updater_->OnDeviceArrival(path);
  } else {
    updater_->OnDeviceRemoval(path);
  }
}

void CMainDlg::OnProgress(const UpgradeProgressEvent& event) {
  const int value = static_cast<int>(event.data);
  switch (event.state) {
    case kStateText:
      // The upgrade raises its transfer text after its last progress; a window that has shown
      // the completion in between keeps saying so.
      if (event.data != 0 && !updater_->Completed()) {
        SetStateText(reinterpret_cast<const wchar_t*>(event.data));
      }
      break;
    // The connection texts give way to what the upgrade says while it runs (the keyboard leaves
    // and comes back as its loader; a removal that costs the upgrade shows the upgrade's own
    // failure text) and once it is done. Whether it ran is decided when the event was raised:
    // by delivery the upgrade may have ended with the text that must stay.
    case kStateDisconnected:
    case kStateConnected: {
      const bool connected = event.state == kStateConnected;
      SetConnection(connected);
      if (!updater_->Completed() && event.data != kDuringUpgrade) {
        RaiseText(connected ? text::kConnected : text::kDisconnected);
      }
      break;
    }
    case kStatePreparing:
      if (progress_) progress_->setValue(value);
      SetUpgradeButton(kButtonUpgrading, false);
      break;
    case kStateTransfer:
      if (progress_) progress_->setValue(value);
      if (value >= kProgressDone) {
        updater_->MarkCompleted();
        SetStateText(text::kUpgradeCompleted);
        SetUpgradeButton(kButtonOk, true);
        emit upgradeCompleted();
      } else {
        SetUpgradeButton(kButtonUpgrading, false);
      }
      break;
    case kStateUpgradeEnded:
      // A failed or refused upgrade leaves the button free for the next attempt; the state text
      // says what happened, the detail line why.
      if (!updater_->Completed()) {
        SetUpgradeButton(kButtonUpgrade, true);
        emit upgradeFailed();
      }
      break;
    case kStateFailure: {
      const UpgradeFailure& failure = event.failure;
      const QString reason = Translated(QString::fromStdWString(failure.reason));
      SetDetail(failure.phase == UpgradePhase::kRestart
                    ? kit::Tr(QString(), kRestartFailedDetail).arg(reason)
                    : kit::Tr(QString(), kReportFailedDetail)
                          .arg(QString::number(failure.report), QString::number(failure.reports),
                               reason));
      break;
    }
    default:
      break;
  }
}

void CMainDlg::OnUpgradeClicked() {
  if (updater_->Completed()) {
    close();
    return;
  }
  if (!updater_->IsDeviceOpen()) {
    kit::MessageBox::Ask(nullptr, QString::fromLatin1(kInsertDevice),
                         QString::fromLatin1(kWarningCaption), kit::MessageBox::Buttons::Ok);
    return;
  }
  // A new attempt: why the last one failed no longer applies.
  if (updater_->QueueJob(kJobUpgrade) == QueueResult::kQueued) SetDetail(QString());
}

void CMainDlg::closeEvent(QCloseEvent* event) {
  if (updater_->IsBusy()) {
    event->ignore();
    kit::MessageBox::Ask(this, QString::fromLatin1(kCannotQuit),
                         QString::fromLatin1(kWarningCaption), kit::MessageBox::Buttons::Ok);
    return;
  }
  event->accept();
}

void CMainDlg::paintEvent(QPaintEvent*) {
  const QPixmap background = kit::SkinImage(background_);
  if (background.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(rect(), background);
}

QString CMainDlg::Translated(const QString& english) const {
  return kit::Tr(kit::TranslationContextOf(form_), english.toUtf8().constData());
}

void CMainDlg::SetStateText(const wchar_t* english) {
  if (state_) state_->setText(Translated(Wide(english)));
}

void CMainDlg::SetConnection(bool connected) {
  if (connection_) {
    connection_->setText(Translated(
        QString::fromLatin1(connected ? kConnectionConnected : kConnectionDisconnected)));
    connection_->setProperty(kConnectedProperty, connected);
    // Style sheets read dynamic properties when a widget is polished.
    connection_->style()->unpolish(connection_);
    connection_->style()->polish(connection_);
  }
  emit connectionShown(connected);
}

void CMainDlg::SetUpgradeButton(const char* english, bool enabled) {
  if (!upgrade_) return;
  upgrade_->setEnabled(enabled);
  const QString shown = Translated(QString::fromLatin1(english));
  if (upgrade_->text() == shown) return;
  upgrade_->setText(shown);
  upgrade_->setAccessibleName(shown);
}

void CMainDlg::SetDetail(const QString& detail) {
  if (!detail_) return;
  detail_->setText(detail);
  detail_->setVisible(!detail.isEmpty());
}

}  // namespace kestrava::updater

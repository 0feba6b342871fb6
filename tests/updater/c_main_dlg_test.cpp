// The updater's window on Qt's offscreen platform, with its skin as the program carries it and
// the emulated keyboard in process. Long waits go through a fast sleeper, which holds the worker
// at the erase wait until the window has seen the keyboard come back as its loader.
#include "updater/c_main_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/diagnostics.h"
#include "device/keyboard_protocol.h"
#include "device/pause.h"
#include "emulator/keyboard.h"
#include "emulator/sim_transport.h"
#include "kit/layout_loader.h"
#include "kit/translator_manager.h"
#include "tests/support/message_box_answerer.h"
#include "tests/support/qt_wait.h"
#include "updater/memory_firmware_resource.h"
#include "updater/updater_kit.h"
#include "updater/upgrade_texts.h"

// Readable failures.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kestrava::updater {
namespace {

using std::chrono::milliseconds;
using testing::BoxAnswerer;
using testing::WaitUntil;

constexpr milliseconds kWorkerWaitLimit{10000};
// Three times the worker's limit, so a single worker wait that runs out reports its own failure
// before the test's wait for the whole upgrade gives up.
constexpr milliseconds kUpgradeLimit{30000};
// An event id the window does not handle: its delivery shows that everything raised before it
// was delivered.
constexpr int kSentinelEventId = 1;
// The transfer pause at which tests hold the worker, well inside the transfer.
constexpr int kHeldTransferPause = 100;

QString Wide(const wchar_t* text) { return QString::fromWCharArray(text); }

// Reads the raw bytes through the stream buffer, so no whitespace is skipped. A file that cannot
// be opened gives an empty vector and no error here.
std::vector<uint8_t> ShippedImage() {
  std::ifstream in(KESTRAVA_FIRMWARE_IMAGE, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class UpdaterWindowTest : public ::testing::Test {
 protected:
  // Runs on the worker thread at each pause: its length and its index among those of its length.
  using PauseHook = std::function<void(milliseconds duration, int index)>;

  UpdaterWindowTest()
      : sleeper_([this](milliseconds duration) { OnPause(duration); }),
        firmware_(std::make_unique<MemoryFirmwareResource>(ShippedImage())) {
    SetDiagnosticsEnabled(false);
    emulator::KeyboardOptions options;
    // The emulated keyboard erases at once and restarts in a millisecond, so the tests wait for
    // its changes of state and not for device time.
    options.eraseTime = milliseconds(0);
    options.restartTime = milliseconds(1);
    keyboard_ = std::make_shared<emulator::Keyboard>(options);
    kit_.Centre().RegisterEvent(kSentinelEventId, QStringLiteral("test_sentinel"));
    // Counts sentinel deliveries for Delivered and returns false for every other id, which it
    // leaves untouched.
    sentinel_ = kit_.Centre().Subscribe([this](const kit::KitEvent& event) {
      if (event.id != kSentinelEventId) return false;
      ++sentinelsSeen_;
      return true;
    });
  }

  ~UpdaterWindowTest() override {
    // Members are destroyed in reverse order of declaration, so hookMutex_ and hook_ would go
    // before window_. Resetting the window first takes it down while everything OnPause uses, and
    // the kit and firmware the window was given, still exist.
    window_.reset();
    kit_.Centre().Unsubscribe(sentinel_);
  }

  void Open(const std::wstring& language = L"en") {
    kit_.ApplyLanguage(language);
    CMainDlg::Devices devices{emulator::InProcessSimTransport(keyboard_),
                              [this](platform::DeviceEventHandler handler) {
                                return emulator::WatchInProcess(keyboard_, std::move(handler));
                              }};
    window_ = std::make_unique<CMainDlg>(kit_, *firmware_, std::move(devices));
    QObject::connect(window_.get(), &CMainDlg::connectionShown, [this](bool connected) {
      ++(connected ? connectedShown_ : disconnectedShown_);
    });
    window_->Initialise();
    window_->show();
  }

  void OnPauseHook(PauseHook hook) {
    std::lock_guard lock(hookMutex_);
    hook_ = std::move(hook);
  }

  // Everything raised so far has been shown, with the texts the window raises while it shows
  // a connection change (they queue behind the first sentinel, and before the second).
  bool Delivered() {
    constexpr int kRounds = 2;
    for (int round = 0; round < kRounds; ++round) {
      // The count is compared with its value before the event is fired, because earlier calls have
      // already raised it: with 4 seen, the round ends at 5. A sentinel that does not arrive in
      // time makes the whole call return false.
      const int seen = sentinelsSeen_;
      kit_.Centre().FireAsync(std::make_unique<kit::KitEvent>(kSentinelEventId, QString()));
      if (!WaitUntil([&] { return sentinelsSeen_ > seen; })) return false;
    }
    return true;
  }

  QLabel* Label(const char* name) const {
    return window_->findChild<QLabel*>(QString::fromLatin1(name));
  }
  QString StateText() const { return Label("txt_state")->text(); }
  QString ConnectionText() const { return Label("connection_state")->text(); }
  int Progress() const {
    return window_->findChild<QProgressBar*>(QStringLiteral("progress_upgrade"))->value();
  }
  QAbstractButton* UpgradeButton() const {
    return window_->findChild<QAbstractButton*>(QStringLiteral("btn_upgrade"));
  }
  // The layout has two "btn_close": the caption's (no text) and "Cancel".
  QAbstractButton* CloseButton(bool caption) const {
    for (QAbstractButton* button :
         window_->findChildren<QAbstractButton*>(QStringLiteral("btn_close"))) {
      if (button->text().isEmpty() == caption) return button;
    }
    return nullptr;
  }

  int RestartReports() const {
    int count = 0;
    for (const emulator::ReportLogEntry& e : keyboard_->Log()) {
      if (e.direction == emulator::ReportDirection::kSet &&
          e.bytes == device::RestartToLoaderReport()) {
        ++count;
      }
    }
    return count;
  }

  bool WaitForConnectedText() {
    return WaitUntil([&] {
      return StateText() == Wide(text::kConnected) &&
             ConnectionText() == QStringLiteral("Connected") && !window_->IsBusy();
    });
  }

  device::ScopedSleeper sleeper_;  // first in, last out: outlives the worker
  std::shared_ptr<emulator::Keyboard> keyboard_;
  std::unique_ptr<FirmwareResource> firmware_;  // replaced before Open by tests of other images
  UpdaterKit kit_;
  std::unique_ptr<CMainDlg> window_;
  // Atomic because the window's thread counts them while the worker reads them in OnPause and in
  // hooks.
  std::atomic<int> connectedShown_{0};
  std::atomic<int> disconnectedShown_{0};

 private:
  void OnPause(milliseconds duration) {
    int index = 0;
    PauseHook hook;
    {
      std::lock_guard lock(hookMutex_);
      index = duration == device::pause::kLoaderData ? transferPauses_++ : 0;
      hook = hook_;
    }
    if (duration == kCountdownRound) shownBeforeRestart_ = connectedShown_.load();
    // The real erase wait covers the keyboard's return as its loader and the window reopening
    // it; without the wait, the test waits for that.
    if (duration == kEraseRound) {
      EXPECT_TRUE(WaitUntil(
          [&] {
            return keyboard_->IsPlugged() &&
                   keyboard_->Phase() == emulator::LoaderPhase::kReceiving &&
                   connectedShown_ > shownBeforeRestart_;
          },
          kWorkerWaitLimit));
    }
    if (hook) hook(duration, index);
  }

  std::mutex hookMutex_;
  PauseHook hook_;
  int transferPauses_ = 0;
  std::atomic<int> shownBeforeRestart_{0};
  std::atomic<int> sentinelsSeen_{0};
  int sentinel_ = 0;
};

TEST_F(UpdaterWindowTest, StateTextConnectionButtonAndProgressFollowEachEvent) {
  keyboard_->Unplug();
  Open();
  ASSERT_TRUE(Delivered());
  EXPECT_EQ(StateText(), Wide(text::kDisconnected));
  EXPECT_EQ(ConnectionText(), QStringLiteral("Disconnected"));
  EXPECT_EQ(UpgradeButton()->text(), QStringLiteral("Upgrade"));
  EXPECT_EQ(Progress(), 0);

  struct Step {
    int state;
    intptr_t data;
    const wchar_t* text;  // expected afterwards, as are the rest
    const char* connection;
    const char* button;
    int progress;
    bool enabled = true;  // the button
  };
  const auto textData = [](const wchar_t* text) { return reinterpret_cast<intptr_t>(text); };
  const Step steps[] = {
      {kStateText, textData(text::kLoadingFirmware), text::kLoadingFirmware, "Disconnected",
       "Upgrade", 0},
      {kStateText, 0, text::kLoadingFirmware, "Disconnected", "Upgrade", 0},
      {kStateConnected, 0, text::kConnected, "Connected", "Upgrade", 0},
      {kStatePreparing, 5, text::kConnected, "Connected", "Upgrading...", 5, false},
      {kStateText, textData(text::kErasingFirmware), text::kErasingFirmware, "Connected",
       "Upgrading...", 5, false},
      // The keyboard restarting during the upgrade changes the indicator only.
      {kStateDisconnected, kDuringUpgrade, text::kErasingFirmware, "Disconnected", "Upgrading...",
       5, false},
      {kStateConnected, kDuringUpgrade, text::kErasingFirmware, "Connected", "Upgrading...", 5,
       false},
      {kStatePreparing, 20, text::kErasingFirmware, "Connected", "Upgrading...", 20, false},
      {kStateTransfer, 60, text::kErasingFirmware, "Connected", "Upgrading...", 60, false},
      // A job that failed gives the button back at once, whatever its progress.
      {kStateText, textData(text::kUpgradeFailed), text::kUpgradeFailed, "Connected",
       "Upgrading...", 60, false},
      {kStateUpgradeEnded, kUpgradeFailed, text::kUpgradeFailed, "Connected", "Upgrade", 60},
      {kStateConnected, 0, text::kConnected, "Connected", "Upgrade", 60},
      // Refused because another upgrade runs: nothing started, the button stays free.
      {kStateText, textData(text::kAnotherUpgradeRunning), text::kAnotherUpgradeRunning,
       "Connected", "Upgrade", 60},
      {kStateUpgradeEnded, kUpgradeRefused, text::kAnotherUpgradeRunning, "Connected", "Upgrade",
       60},
      {kStatePreparing, 3, text::kAnotherUpgradeRunning, "Connected", "Upgrading...", 3, false},
      {kStateTransfer, 99, text::kAnotherUpgradeRunning, "Connected", "Upgrading...", 99, false},
      {kStateTransfer, 100, text::kUpgradeCompleted, "Connected", "Ok", 100},
      // The text the upgrade raises after its last progress comes too late to be shown.
      {kStateText, textData(text::kUpgradingFirmware), text::kUpgradeCompleted, "Connected", "Ok",
       100},
      // Once completed, connection changes leave the text.
      {kStateDisconnected, 0, text::kUpgradeCompleted, "Disconnected", "Ok", 100},
      {kStateConnected, 0, text::kUpgradeCompleted, "Connected", "Ok", 100},
      {kStateUpgradeEnded, kUpgradeDone, text::kUpgradeCompleted, "Connected", "Ok", 100},
      {7, 3, text::kUpgradeCompleted, "Connected", "Ok", 100},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.state) + " " + std::to_string(step.data));
    window_->RaiseProgress(step.state, step.data);
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(StateText(), Wide(step.text));
    EXPECT_EQ(ConnectionText(), QString::fromLatin1(step.connection));
    EXPECT_EQ(UpgradeButton()->text(), QString::fromLatin1(step.button));
    EXPECT_EQ(Progress(), step.progress);
    EXPECT_EQ(UpgradeButton()->isEnabled(), step.enabled);
  }
}

TEST_F(UpdaterWindowTest, UpgradeWithoutAKeyboardAsksForOneAndCancelCloses) {
  keyboard_->Unplug();
  Open();
  ASSERT_TRUE(Delivered());

  // The answerer has to exist before the click, since the click does not return until the message
  // box has been answered.
  BoxAnswerer answerer(QStringLiteral("OK"));
  UpgradeButton()->click();
  ASSERT_TRUE(answerer.shown.has_value());
  EXPECT_EQ(answerer.shown->title, QStringLiteral("Warning!"));
  EXPECT_EQ(answerer.shown->text, QStringLiteral("Please insert USB device"));
  EXPECT_EQ(answerer.shown->parent, nullptr);
  EXPECT_TRUE(keyboard_->Log().empty());
  EXPECT_FALSE(window_->IsBusy());

  // Nothing runs, so the window closes without a word.
  BoxAnswerer none(QStringLiteral("OK"));
  CloseButton(false)->click();
  EXPECT_FALSE(window_->isVisible());
  // Gives a box that was only queued the chance to appear, so that its absence below means
  // something.
  QApplication::processEvents();
  EXPECT_FALSE(none.shown.has_value());
}

TEST_F(UpdaterWindowTest, AnUpgradeRunsOnceRefusesToCloseAndEndsWithOkClosingTheWindow) {
  Open();
  ASSERT_TRUE(WaitForConnectedText());

  std::atomic<bool> held{false};
  std::atomic<bool> released{false};
  OnPauseHook([&](milliseconds duration, int index) {
    if (duration != device::pause::kLoaderData || index != kHeldTransferPause) return;
    held = true;
    EXPECT_TRUE(WaitUntil([&] { return released.load(); }, kWorkerWaitLimit));
  });
  // A second click while the first is queued or running adds nothing.
  UpgradeButton()->click();
  UpgradeButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
  ASSERT_TRUE(Delivered());
  EXPECT_EQ(UpgradeButton()->text(), QStringLiteral("Upgrading..."));
  EXPECT_EQ(StateText(), Wide(text::kUpgradingFirmware));
  EXPECT_EQ(ConnectionText(), QStringLiteral("Connected"));
  EXPECT_GE(Progress(), 20);
  UpgradeButton()->click();

  for (bool caption : {false, true}) {
    SCOPED_TRACE(caption ? "caption's close button" : "Cancel");
    BoxAnswerer answerer(QStringLiteral("OK"));
    CloseButton(caption)->click();
    ASSERT_TRUE(answerer.shown.has_value());
    EXPECT_EQ(answerer.shown->title, QStringLiteral("Warning!"));
    EXPECT_EQ(answerer.shown->text, QStringLiteral("Upgrading, can't quit"));
    EXPECT_EQ(answerer.shown->parent, window_.get());
    EXPECT_TRUE(window_->isVisible());
  }
  released = true;

  ASSERT_TRUE(
      WaitUntil([&] { return UpgradeButton()->text() == QStringLiteral("Ok"); }, kUpgradeLimit));
  ASSERT_TRUE(Delivered());
  EXPECT_EQ(StateText(), QStringLiteral("Upgrade completed"));
  EXPECT_EQ(Progress(), 100);
  ASSERT_TRUE(WaitUntil([&] {
    return keyboard_->Mode() == emulator::KeyboardMode::kFirmware && keyboard_->IsPlugged() &&
           !window_->IsBusy();
  }));
  EXPECT_EQ(keyboard_->FirmwareVersion(), KESTRAVA_FIRMWARE_VERSION);
  EXPECT_EQ(RestartReports(), 1);
  EXPECT_EQ(keyboard_->State().upgrades, 1);

  // A removal after completion shows at the bottom only.
  keyboard_->Unplug();
  ASSERT_TRUE(WaitUntil([&] { return ConnectionText() == QStringLiteral("Disconnected"); }));
  ASSERT_TRUE(Delivered());
  EXPECT_EQ(StateText(), QStringLiteral("Upgrade completed"));

  BoxAnswerer none(QStringLiteral("OK"));
  UpgradeButton()->click();
  EXPECT_FALSE(window_->isVisible());
  QApplication::processEvents();
  EXPECT_FALSE(none.shown.has_value());
}

TEST_F(UpdaterWindowTest, ARemovalMidTransferLeavesTheFailureTextAndTheNextUpgradeRecovers) {
  Open();
  ASSERT_TRUE(WaitForConnectedText());
  OnPauseHook([&](milliseconds duration, int index) {
    if (duration != device::pause::kLoaderData || index != kHeldTransferPause) return;
    const int before = disconnectedShown_;
    keyboard_->Unplug();
    // The window has shown the removal before the next report goes out.
    EXPECT_TRUE(WaitUntil([&] { return disconnectedShown_ > before; }, kWorkerWaitLimit));
  });
  UpgradeButton()->click();
  ASSERT_TRUE(WaitUntil(
      [&] { return !window_->IsBusy() && keyboard_->Mode() == emulator::KeyboardMode::kLoader; },
      kUpgradeLimit));
  ASSERT_TRUE(Delivered());
  EXPECT_EQ(StateText(), Wide(text::kUpgradeFailed));
  EXPECT_EQ(Label("txt_detail")->text(),
            QStringLiteral("Image report 102 of 2890 failed: the keyboard was removed"));
  EXPECT_EQ(ConnectionText(), QStringLiteral("Disconnected"));
  EXPECT_EQ(UpgradeButton()->text(), QStringLiteral("Upgrade"));
  EXPECT_TRUE(UpgradeButton()->isEnabled());

  // Plugged back, the keyboard waits in its loader; the next upgrade brings the new firmware.
  OnPauseHook(nullptr);
  keyboard_->Plug();
  ASSERT_TRUE(WaitForConnectedText());
  EXPECT_FALSE(Label("txt_detail")->text().isEmpty()) << "why the last attempt failed stays";
  UpgradeButton()->click();
  ASSERT_TRUE(
      WaitUntil([&] { return UpgradeButton()->text() == QStringLiteral("Ok"); }, kUpgradeLimit));
  ASSERT_TRUE(WaitUntil([&] {
    return keyboard_->Mode() == emulator::KeyboardMode::kFirmware && keyboard_->IsPlugged() &&
           !window_->IsBusy();
  }));
  EXPECT_EQ(keyboard_->FirmwareVersion(), KESTRAVA_FIRMWARE_VERSION);
}

TEST_F(UpdaterWindowTest, AnImageMissingOrShortEndsWithFailedToLoadBeforeTheKeyboardIsTouched) {
  struct Case {
    const char* name;
    std::optional<std::vector<uint8_t>> image;
    bool warned;  // a box from the worker, shown on the window's thread
  };
  std::vector<uint8_t> shortImage = ShippedImage();
  // One byte below the minimum, the largest size that must still be refused.
  shortImage.resize(kMinimumImageSize - 1);
  const Case cases[] = {
      {"missing", std::nullopt, true},
      {"one byte short", shortImage, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    firmware_ = std::make_unique<MemoryFirmwareResource>(c.image);
    keyboard_->ClearLog();
    Open();
    ASSERT_TRUE(WaitForConnectedText());
    // Connecting may exchange reports of its own. Clearing the log once more lets the check below
    // speak only for what followed the click.
    keyboard_->ClearLog();
    BoxAnswerer answerer(QStringLiteral("OK"));
    UpgradeButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !window_->IsBusy(); }));
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(StateText(), Wide(text::kFailedToLoadFirmware));
    EXPECT_EQ(answerer.shown.has_value(), c.warned);
    if (answerer.shown) {
      EXPECT_EQ(answerer.shown->title, QStringLiteral("Warning!"));
      EXPECT_EQ(answerer.shown->text, Wide(text::kImageNotFound));
      EXPECT_EQ(answerer.shown->parent, window_.get());
    }
    EXPECT_TRUE(keyboard_->Log().empty());
    // The window refers to the firmware that the next case replaces, so it has to go first.
    window_.reset();
  }
}

TEST_F(UpdaterWindowTest, ChineseShowsEveryTextTranslatedAndOtherLanguagesEnglish) {
  struct Case {
    const wchar_t* language;
    const char* title;
    const char* upgrade;
    const char* cancel;
    const char* close;  // the caption button's accessible name, from its tip
    const char* connection;
    const char* state;
    const char* box;
    const char* boxTitle;
  } cases[] = {
      // English first: it installs no translator, so it would not replace the Chinese one.
      {L"en", "Firmware upgrade", "Upgrade", "Cancel", "close", "Disconnected",
       "The device is disconnected, please insert the usb device", "Please insert USB device",
       "Warning!"},
      {L"CN", "Firmware upgrade", "Upgrade", "Cancel", "close", "Disconnected",
       "The device is disconnected, please insert the usb device", "Please insert USB device",
       "Warning!"},
      {L"cn", "固件升级", "升级", "取消", "关闭", "未连接", "设备未连接，请插入USB设备",
       "请插入USB设备", "警告！"},
  };
  keyboard_->Unplug();
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromWCharArray(c.language).toStdString());
    Open(c.language);
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(Label("caption_title")->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(UpgradeButton()->text(), QString::fromUtf8(c.upgrade));
    EXPECT_EQ(UpgradeButton()->accessibleName(), QString::fromUtf8(c.upgrade));
    EXPECT_EQ(CloseButton(false)->text(), QString::fromUtf8(c.cancel));
    EXPECT_EQ(CloseButton(false)->accessibleName(), QString::fromUtf8(c.cancel));
    EXPECT_EQ(CloseButton(true)->accessibleName(), QString::fromUtf8(c.close));
    EXPECT_FALSE(window_->findChild<QProgressBar*>(QStringLiteral("progress_upgrade"))
                     ->accessibleName()
                     .isEmpty());
    EXPECT_EQ(ConnectionText(), QString::fromUtf8(c.connection));
    EXPECT_EQ(StateText(), QString::fromUtf8(c.state));

    BoxAnswerer answerer(QString::fromUtf8(c.language == std::wstring(L"cn") ? "确定" : "OK"));
    UpgradeButton()->click();
    ASSERT_TRUE(answerer.shown.has_value());
    EXPECT_TRUE(answerer.pressed);
    EXPECT_EQ(answerer.shown->text, QString::fromUtf8(c.box));
    EXPECT_EQ(answerer.shown->title, QString::fromUtf8(c.boxTitle));
    window_.reset();
  }
}

TEST_F(UpdaterWindowTest, EveryTextTheUpgradeShowsHasAChineseTranslation) {
  keyboard_->Unplug();
  // Asserted first, since without the translation loaded every text below would fail for the same
  // reason.
  ASSERT_TRUE(kit_.ApplyLanguage(L"cn"));
  // The list is kept by hand: a new upgrade text is checked only once it is added here.
  const wchar_t* const texts[] = {
      text::kLoadingFirmware,   text::kFailedToLoadFirmware, text::kRestartingChip,
      text::kRestartChipFailed, text::kErasingFirmware,      text::kStartUpgrading,
      text::kUpgradingFirmware, text::kUpgradeFailed,        text::kImageNotFound,
      text::kImageNotLoadable,  text::kImageSizeUnknown,     text::kDisconnected,
      text::kConnected,         text::kUpgradeCompleted,
  };
  Open(L"cn");
  for (const wchar_t* english : texts) {
    SCOPED_TRACE(Wide(english).toStdString());
    window_->RaiseText(english);
    ASSERT_TRUE(Delivered());
    // A text without a translation comes back in English, so differing from the English is the
    // sign that one was found.
    EXPECT_NE(StateText(), Wide(english));
    EXPECT_FALSE(StateText().isEmpty());
  }
  // These captions do not pass through the state text, so they are looked up directly in the
  // window's translation context.
  for (const char* english : {kButtonUpgrading, kButtonOk, kConnectionConnected}) {
    SCOPED_TRACE(english);
    EXPECT_NE(kit::Tr(QStringLiteral("dlg_main"), english), QString::fromLatin1(english));
  }
}

}  // namespace
}  // namespace kestrava::updater

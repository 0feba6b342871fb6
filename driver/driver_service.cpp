#include "driver/driver_service.h"

#include <utility>
#include <vector>

#include "core/diagnostics.h"
#include "core/settings_file.h"
#include "core/shape_notifier.h"
#include "core/text.h"
#include "core/user_files_place.h"
#include "device/hid_discovery.h"
#include "device/pause.h"
#include "device/upgrade_lock.h"
#include "lighting/audio_loopback_capture.h"
#include "macro/keyboard_hook.h"
#include "platform/user_config_folder.h"

namespace kestrava::driver {

using namespace kestrava::device;

namespace {

using std::chrono::milliseconds;

// Between the connection's queries the keyboard needs time to answer the next one.
constexpr milliseconds kConnectionQueryPause{100};

// Every mode of every profile after a factory reset.
constexpr ProfileModel::ModeDat kFactoryModeDat{.brightness = 7, .colorIndex = 0, .speed = 5};

// Until the windows bring their message box, a full slot table is told on the console.
class ConsoleMessageBox : public macro::TransferMessageBox {
 public:
  void ShowWarning(const std::wstring& title, const std::wstring& text) override {
    WarnPrint(L"%ls: %ls\n", title.c_str(), text.c_str());
  }
};

// Does the identity of an interface path match the configured one? Only the parts the path
// carries are compared.
bool MatchesConfigured(const HidPathIds& ids, const UsbInfo& configured) {
  if (ids.vid != 0 && ids.vid != configured.vid) return false;
  if (ids.pid != 0 && ids.pid != configured.pid) return false;
  if (ids.interfaceNumber >= 0 && ids.interfaceNumber != configured.interface) return false;
  if (ids.subdevice >= 0 && ids.subdevice != configured.subdevice) return false;
  return true;
}

}  // namespace

DriverService::DriverService(std::filesystem::path folder, DriverServiceParts parts)
    : consoleMessageBox_(parts.messageBox ? nullptr : std::make_unique<ConsoleMessageBox>()),
      windowMessageBox_(parts.messageBox),
      capture_(parts.capture ? std::move(parts.capture)
                             : std::make_unique<lighting::AudioLoopbackCapture>()),
      device_(kConfigAttempts, parts.transport),
      folder_(std::move(folder)),
      userFilesFolder_(UserFilesFolder(folder_, platform::UserConfigFolder())),
      // These keep a reference to the model, constructed last; none uses it before the body.
      playback_(model_, device_, playbackWorker_, std::move(parts.injection)),
      transfer_(
          model_, device_, parts.messageBox ? *parts.messageBox : *consoleMessageBox_,
          [this] { return ReadKeyTablesIntoModel(); }, [this] { ReselectActiveProfile(); }),
      musicStep_(device_, model_),
      model_(true),
      upgradeWait_(device::UpgradeLockName(parts.transport.get()), [this] {
        // Another program's upgrade has ended: connect as after our own updater.
        if (!Closing()) model_.sysDeviceChanged.NotifySelf(kAfterUpdate, kForce);
      }) {
  capture_->SetSampleHandler([this](const int16_t* samples, size_t count, int blockAlign,
                                    int bitsPerSample, int channels) {
    OnMusicSamples(samples, count, blockAlign, bitsPerSample, channels);
  });
  BindHandlers();
  macro::KeyboardHook::Instance().Register(
      this, [this](const platform::KeyEvent& event) { return playback_.OnKeyPlayback(event); });
  LoadDeviceSettings(folder_, model_.functionKey, model_.compseKey);
  macroFiles_.LoadParams(model_.recordParams);
  macroFiles_.LoadGroups(model_.recordGroup);
  model_.recordParams.NotifyOthers(kNoParam, kIfChanged);
  model_.functionKey.NotifyOthers(kNoParam, kIfChanged);
  model_.compseKey.NotifyOthers(kNoParam, kIfChanged);
  model_.recordGroup.NotifyOthers(kNoParam, kIfChanged);
}

DriverService::~DriverService() {
  {
    // Waits for a handler in progress on the notifier thread; none starts afterwards.
    HandlerLockGuard exclusive;
    closing_.store(true, std::memory_order_release);
  }
  capture_->StopAndWait();
  // The hook callback reads the model and the play queue: it goes before either.
  auto& hook = macro::KeyboardHook::Instance();
  hook.Unregister(this);
  hook.Uninstall();
  playback_.Stop();
  playbackWorker_.Stop(true);
}

void DriverService::BindHandlers() {
  model_.sysInit.Bind(this, &DriverService::OnSysInit);
  model_.factoryReset.Bind(this, &DriverService::OnFactoryReset);
  model_.sysDeviceChanged.Bind(this, &DriverService::OnDeviceChanged);
  model_.hidInserted.Bind(this, &DriverService::OnHidInserted);
  for (int p = 0; p < ProfileModel::kProfileCount; ++p) {
    ProfileModel::ProfileGroup* group = model_.Profile(p);
    group->modeSel.Bind(
        this, [this](int tag, const int* v, int n, int param) { OnModeChanged(tag, v, n, param); },
        p);
    group->modeDatArr.Bind(
        this,
        [this](int tag, const ProfileModel::ModeDat* v, int n, int param) {
          OnModeChanged(tag, v, n, param);
        },
        p);
  }
  model_.modeGpSel.Bind(this, &DriverService::OnProfileSelected);
  model_.recordTransfer.Bind(this, [this](int tag, const int* values, int count, int param) {
    if (!Closing()) transfer_.OnRecordTransfer(tag, values, count, param);
  });
  model_.startRecord.Bind(this, &DriverService::OnStartRecord, UiThreadTag());
  model_.recordParams.Bind(this, [this](int, const RecordParam*, int, int) {
    if (!Closing()) ReportSave(paramsSaveFailing_, macroFiles_.SaveParams(model_.recordParams));
  });
  model_.recordGroup.Bind(this, [this](int, const std::vector<RecordGroup>*, int, int) {
    if (!Closing()) ReportSave(groupsSaveFailing_, macroFiles_.SaveGroups(model_.recordGroup));
  });
  // The media-key list has nothing to do on the keyboard; bound so that it has a handler.
  model_.functionKey.Bind(this, [](int, const std::vector<MacroFuncKey>*, int, int) {});
}

void DriverService::ReportSave(std::atomic<bool>& failing,
                               const platform::FileReplaceResult& saved) {
  if (saved) {
    failing.store(false);
    return;
  }
  if (failing.exchange(true)) return;
  const std::wstring reason = WideFromUtf8(saved.error);
  WarnPrint(L"kestrava: %ls\n", reason.c_str());
  const std::atomic<bool>& other =
      &failing == &paramsSaveFailing_ ? groupsSaveFailing_ : paramsSaveFailing_;
  if (windowMessageBox_ && !other.load()) {
    windowMessageBox_->ShowWarningWithDetail(macro::kWarningTitle, macro::kMacroSaveFailedText,
                                             reason);
  }
}

bool DriverService::OpenConfigured() {
  // An upgrade by another program of ours has the keyboard: we connect when it has ended.
  if (upgradeWait_.WaitIfUpgrading()) return false;
  const UsbInfo id = ConfiguredUsbInfo();
  std::vector<int> pids;
  if (id.pid != 0) pids.push_back(id.pid);
  const uint64_t failures = device_.Failures();
  const bool opened = device_.Open(id.vid, pids, id.interface, id.subdevice, kDefaultAccessMode);
  if (opened) ++opens_;
  // A keyboard that is simply not there is no failure.
  if (!opened && device_.Failures() != failures) WarnFailure(L"the keyboard could not be opened");
  return opened;
}

void DriverService::WarnFailure(const wchar_t* what) const {
  WarnPrint(L"kestrava: %ls: %ls\n", what, WideFromUtf8(device_.LastError()).c_str());
}

void DriverService::WarnCommandFailure(const wchar_t* what) const {
  if (device_.IsOpen()) WarnFailure(what);
}

void DriverService::OnSysInit(int, const int*, int, int) {
  if (Closing()) return;
  model_.hidInserted.Set(OpenConfigured(), 0, kNotifySelf, kIfChanged);
  if (model_.hidInserted.At(0)) model_.modeGpSel.NotifyOthers(kNoParam, kIfChanged);
  playbackWorker_.SetCallbacks(this, [this](void*) { playback_.PlaybackTick(); });
  // The worker sleeps until a key is queued, rather than looking at an empty queue each ms.
  playbackWorker_.SetWorkCheck([this] { return playback_.HasQueuedEvents(); });
  playbackWorker_.Start(this);
  if (CurrentExecutionMode() == kExecuteOnPc) macro::KeyboardHook::Instance().Install();
}

// On the UI thread (a UI-thread tag): recording in the editor needs the hook while it runs, when
// keys are carried out by the keyboard itself.
void DriverService::OnStartRecord(int, const bool* values, int count, int) {
  if (Closing() || count < 1 || CurrentExecutionMode() != kExecuteOnKeyboard) return;
  auto& hook = macro::KeyboardHook::Instance();
  if (values[0]) {
    hook.Install();
  } else {
    hook.Uninstall();
  }
}

void DriverService::OnHidInserted(int, const bool* values, int count, int) {
  if (Closing() || count < 1) return;
  if (!values[0]) {
    activeProfileKnown_.store(false);
    return;
  }
  if (opens_.load() == sequencedOpen_) return;  // this connection has had its sequence
  sequencedOpen_ = opens_.load();
  std::optional<uint16_t> version = QueryVersion(device_);
  if (!version) {
    WarnCommandFailure(L"the keyboard did not tell its firmware version");
    return;
  }
  model_.keyboardVersion.Modify([&](int* v, int n) {
    if (n > 0) v[0] = *version;
  });
  model_.keyboardVersion.Notify(kNoParam, kForce, kScopeAll);
  Pause(kConnectionQueryPause);

  std::optional<int> profile = QueryProfile(device_);
  if (!profile) {
    WarnCommandFailure(L"the keyboard did not tell its active profile");
    return;
  }
  model_.profileSel.Set(*profile, 0, kNotifySelf, kIfChanged);
  AdoptActiveProfile(*profile);
  Pause(kConnectionQueryPause);

  ReadKeyTablesIntoModel();
  // Brings the window's selection of the active profile up to date; the mode is not resent.
  if (ProfileModel::ProfileGroup* group = model_.Profile(*profile)) {
    group->modeSel.NotifyOthers(kNoParam, kIfChanged);
  }
}

void DriverService::Disconnected() {
  device_.Close();
  activeProfileKnown_.store(false);
  // Not to this service's own handler: it reads the property's value when the delivery comes,
  // and an arrival right behind this removal has made that true again by then, which would run
  // the connection sequence while the window still shows the keyboard as gone.
  model_.hidInserted.Set(false, 0, kPeersOnly, kIfChanged);
}

KeyTables DriverService::ReadKeyTablesIntoModel() {
  auto store = [](ShapeType<int>& property, const SlotKeys& keys) {
    int codes[kSlotsPerTable];
    for (size_t i = 0; i < kSlotsPerTable; ++i) codes[i] = keys[i];
    property.SetArray(codes, static_cast<int>(kSlotsPerTable), 0, kNotifySelf, kIfChanged);
  };
  KeyTableHooks hooks;
  hooks.onMacroKeys = [&](const SlotKeys& keys) { store(model_.recordedKeys, keys); };
  hooks.onSingleKeys = [&](const SlotKeys& keys) { store(model_.singleKeys, keys); };
  const KeyTables tables = ReadKeyTables(device_, hooks);
  if (!tables.complete) WarnCommandFailure(L"the keyboard's key tables could not be read");
  // The tables are the active profile's, and name it.
  if (tables.valid && IsKeyboardProfile(tables.activeProfile)) {
    AdoptActiveProfile(tables.activeProfile - kFirstKeyboardProfile);
  }
  return tables;
}

void DriverService::StoreActiveProfile() {
  if (std::optional<int> profile = QueryProfile(device_)) {
    model_.profileSel.Set(*profile, 0, kNotifySelf, kIfChanged);
    AdoptActiveProfile(*profile);
  } else {
    WarnCommandFailure(L"the keyboard did not tell its active profile");
  }
}

std::optional<int> DriverService::KnownActiveProfile() const {
  if (!activeProfileKnown_.load() || !device_.IsOpen()) return std::nullopt;
  return model_.modeGpSel.Get(0);
}

void DriverService::AdoptActiveProfile(int profile) {
  if (!model_.Profile(profile)) return;  // a reply the keyboard never gives
  activeProfileKnown_.store(true);
  model_.modeGpSel.Set(profile, kProfileChosen, kPeersOnly, kIfChanged);
}

void DriverService::SelectActiveProfile(int profile) {
  if (SelectProfile(device_, KeyboardProfile(profile))) {
    AdoptActiveProfile(profile);
  } else {
    WarnCommandFailure(L"the keyboard did not select the profile");
  }
  // Read back, they also tell the profile that is active now.
  ReadKeyTablesIntoModel();
}

void DriverService::ConfirmActiveProfile() {
  const std::optional<int> known = KnownActiveProfile();
  if (!known) return;  // not connected, or its connection has not said it yet
  const std::optional<int> active = QueryProfile(device_);
  if (!active) WarnCommandFailure(L"the keyboard did not tell its active profile");
  if (!active || *active == *known) return;
  AdoptActiveProfile(*active);
  Pause(kConnectionQueryPause);
  ReadKeyTablesIntoModel();
  FollowMusicOfActiveProfile();
}

void DriverService::FollowMusicOfActiveProfile() {
  const std::optional<int> active = KnownActiveProfile();
  ProfileModel::ProfileGroup* group = active ? model_.Profile(*active) : nullptr;
  if (!group) return;
  const int musicMode = group->modeDatArr.Count() - 1;
  if (group->modeSel.Get(0) == musicMode) {
    capture_->StartCapture();
  } else {
    capture_->StopCapture();
  }
}

void DriverService::OnFactoryReset(int, const bool*, int, int) {
  if (Closing()) return;
  if (!FactoryReset(device_)) WarnCommandFailure(L"the factory reset did not reach the keyboard");
  for (int p = 0; p < ProfileModel::kProfileCount; ++p) {
    model_.Profile(p)->modeSel.Set(0, kModeAfterFactoryReset, kNotifySelf, kIfChanged);
  }
  // The reset made profile 1 active; the keyboard says so, or nothing is known.
  activeProfileKnown_.store(false);
  StoreActiveProfile();
  ReadKeyTablesIntoModel();
  for (int p = 0; p < ProfileModel::kProfileCount; ++p) {
    ProfileModel::ProfileGroup* group = model_.Profile(p);
    group->modeDatArr.Modify([](ProfileModel::ModeDat* modes, int n) {
      for (int i = 0; i < n; ++i) modes[i] = kFactoryModeDat;
    });
    group->modeDatArr.NotifyOthers(kNoParam, kIfChanged);
    // Forced: the window showed the mode 0 before these settings reached it, and shows them
    // now. Only the window's peer runs a handler; nothing is sent.
    group->modeSel.NotifyOthers(kNoParam, kForce);
  }
}

void DriverService::OnModeChanged(int tag, const void*, int, int param) {
  if (Closing()) return;
  ProfileModel::ProfileGroup* group = model_.Profile(tag);
  if (!group) return;
  const int mode = group->modeSel.Get(0);
  auto modes = group->modeDatArr.Load();
  const auto count = static_cast<unsigned>(modes->size());
  if (static_cast<unsigned>(mode) >= count) return;
  // The command names no profile: the profile whose page changed is made active first, so that
  // the change lands there and not in another profile.
  if (const std::optional<int> active = KnownActiveProfile(); active && *active != tag) {
    if (param == kModeAfterFactoryReset) {
      // The reset left that profile at mode 0 with the factory settings: nothing to send.
      capture_->StopCapture();
      return;
    }
    SelectActiveProfile(tag);
  }
  const ProfileModel::ModeDat& dat = (*modes)[static_cast<size_t>(mode)];
  auto send = [&] {
    if (!SetLightingMode(device_, static_cast<uint8_t>(mode), static_cast<uint8_t>(dat.brightness),
                         static_cast<uint8_t>(dat.speed), static_cast<uint8_t>(dat.colorIndex))) {
      WarnCommandFailure(L"the lighting mode did not reach the keyboard");
    }
  };
  const bool musicMode = static_cast<unsigned>(mode) == count - 1;
  if (musicMode) {
    send();
    capture_->StartCapture();
  } else {
    capture_->StopCapture();
    send();
  }
}

void DriverService::OnMusicSamples(const int16_t* samples, size_t count, int, int, int) {
  if (Closing()) return;
  musicStep_.OnSamples(samples, count);
}

void DriverService::OnProfileSelected(int, const int* values, int count, int param) {
  if (Closing() || count < 1) return;
  if (param == kConfirmActiveProfile) {
    ConfirmActiveProfile();
    return;
  }
  const int profile = values[0];
  if (profile < 0 || profile >= ProfileModel::kProfileCount) return;
  SelectActiveProfile(profile);
  FollowMusicOfActiveProfile();
}

void DriverService::ReselectActiveProfile() {
  if (Closing()) return;
  const int profile = model_.modeGpSel.Get(0);
  if (profile < 0 || profile >= ProfileModel::kProfileCount) return;
  SelectActiveProfile(profile);
  FollowMusicOfActiveProfile();
}

void DriverService::OnDeviceChanged(int, const std::wstring* values, int count, int param) {
  if (Closing()) return;
  switch (param) {
    case kDeviceRemoved:
    case kDeviceArrived: {
      if (count < 1) return;
      std::optional<HidPathIds> ids = ParseHidPath(values[0]);
      if (!ids) return;
      DiagPrint(L"检测到设备 vid: %04x, pid: %04x, index:%02x, sub: %02x, state: %d \n", ids->vid,
                ids->pid, ids->interfaceNumber, ids->subdevice, param);
      if (!MatchesConfigured(*ids, ConfiguredUsbInfo())) return;
      if (param == kDeviceArrived) {
        // During another program's upgrade we connect once it has ended.
        if (!upgradeWait_.WaitIfUpgrading()) {
          if (device_.Open(values[0], kDefaultAccessMode)) {
            ++opens_;
            model_.hidInserted.Set(true, 0, kNotifySelf, kIfChanged);
          } else {
            WarnFailure(L"the keyboard arrived but could not be opened");
          }
        }
      } else {
        Disconnected();
      }
      // Keys carried out on the PC as well as by the keyboard: the hook follows the keyboard.
      if (CurrentExecutionMode() == kExecuteOnPcAndKeyboard) {
        auto& hook = macro::KeyboardHook::Instance();
        if (param == kDeviceArrived) {
          hook.Install();
        } else {
          hook.Uninstall();
        }
      }
      return;
    }
    case kBeforeUpdate:
      Disconnected();
      return;
    case kAfterUpdate:
      model_.hidInserted.Set(OpenConfigured(), 0, kNotifySelf, kIfChanged);
      return;
    default:
      return;
  }
}

}  // namespace kestrava::driver

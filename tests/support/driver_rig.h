// The configuration program's non-window half against the in-process emulated keyboard: the
// window's model (oldest peers), then the driver service with its own, a settings file naming
// the keyboard, and a music capture that only records what it was asked.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/profile_model.h"
#include "core/shape_notifier.h"
#include "driver/driver_service.h"
#include "emulator/keyboard.h"
#include "emulator/sim_transport.h"
#include "tests/support/recording_injection.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace kestrava::testing {

inline constexpr const char* kKeyboardSettings =
    R"(<local language="en"/><usb vid="1a2c" pid="8b03" interface="1" subdevice="7"/>)";

// Windows-form paths of the emulated keyboard's interfaces.
inline std::wstring SimPath(int interfaceNumber, int collection) {
  wchar_t buffer[128];
  if (collection < 0) {
    swprintf(buffer, 128,
             L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_%02x#kbsim#{4d1e55b2-f16f-11cf-88cb-001111000030}",
             interfaceNumber);
  } else {
    swprintf(buffer, 128,
             L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_%02x&col%02x#kbsim#{4d1e55b2-f16f-11cf-88cb-"
             L"001111000030}",
             interfaceNumber, collection);
  }
  return buffer;
}

class RecordingCapture : public lighting::MusicCapture {
 public:
  struct Event {
    std::string what;  // "start", "stop", "stop-wait"
    int64_t micros;    // on the emulator's clock, to order against its log
  };
  void SetSampleHandler(SampleHandler handler) override {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  // Hands a block to the driver service as the capture thread would.
  void Deliver(const std::vector<int16_t>& block) {
    SampleHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = handler_;
    }
    handler(block.data(), block.size(), 4, 16, 2);
  }
  void StartCapture() override { Add("start"); }
  void StopCapture() override { Add("stop"); }
  void StopAndWait() override { Add("stop-wait"); }
  std::vector<Event> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  void Add(const char* what) {
    std::lock_guard lock(mutex_);
    events_.push_back({what, emulator::Keyboard::NowMicros()});
  }
  std::mutex mutex_;
  std::vector<Event> events_;
  SampleHandler handler_;
};

struct DriverRig {
  // With realAudio the driver service keeps its own loopback capture and `capture` is null.
  explicit DriverRig(
      std::shared_ptr<emulator::Keyboard> kb = std::make_shared<emulator::Keyboard>(),
      std::shared_ptr<platform::HidTransport> hid = nullptr,
      const std::string& settings = kKeyboardSettings, bool realAudio = false)
      : keyboard(std::move(kb)),
        transport(hid ? std::move(hid) : emulator::InProcessSimTransport(keyboard)),
        realAudio_(realAudio) {
    folder.Write("config.xml", settings);
    Start();
  }
  ~DriverRig() { Stop(); }

  // The program ends and starts again on the same folder and keyboard.
  void Restart() {
    Stop();
    Start();
  }

  static void Settle() { WaitForDeliveries(); }

  // What the main window does at the end of its initialisation.
  void SysInit() {
    window->sysInit.Set(1, 0, kNotifySelf, kIfChanged);
    Settle();
  }

  TempFolder folder;
  std::shared_ptr<emulator::Keyboard> keyboard;
  std::shared_ptr<platform::HidTransport> transport;
  RecordingCapture* capture = nullptr;
  // PC-side playback types here instead of into the system.
  std::shared_ptr<RecordingInjection> injection = std::make_shared<RecordingInjection>();
  std::unique_ptr<ProfileModel> window;
  std::unique_ptr<driver::DriverService> driver;
  // The window's message box, taken by the next Start (Restart); none: the console's.
  macro::TransferMessageBox* messageBox = nullptr;

 private:
  // The window's model first, then the driver service, as the main window builds them.
  void Start() {
    std::unique_ptr<RecordingCapture> recording;
    capture = nullptr;
    if (!realAudio_) {
      recording = std::make_unique<RecordingCapture>();
      capture = recording.get();
    }
    window = std::make_unique<ProfileModel>(false);
    driver::DriverServiceParts parts;
    parts.transport = transport;
    parts.capture = std::move(recording);
    parts.injection = injection;
    parts.messageBox = messageBox;
    driver = std::make_unique<driver::DriverService>(folder.Path(), std::move(parts));
    Settle();
  }
  void Stop() {
    Settle();
    driver.reset();
    window.reset();
  }

  bool realAudio_;
};

}  // namespace kestrava::testing

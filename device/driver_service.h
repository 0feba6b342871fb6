// The configuration program's controller of the keyboard: it owns the keyboard's HID device and
// a profile model registered with force, turns the window's writes into reports, and writes
// what it learns from the keyboard (connection, version, active profile, key tables) back.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "core/profile_model.h"
#include "device/hid_device.h"
#include "device/keyboard_protocol.h"
#include "device/music_capture.h"
#include "ui/music_step.h"

namespace kestrava::device {

class DriverService {
 public:
  // folder: where "config.xml" lives (the program's folder). transport null: the process
  // transport. capture null: the loopback capture of what the PC plays.
  explicit DriverService(std::filesystem::path folder,
                         std::shared_ptr<platform::HidTransport> transport = nullptr,
                         std::unique_ptr<MusicCapture> capture = nullptr);
  ~DriverService();
  DriverService(const DriverService&) = delete;
  DriverService& operator=(const DriverService&) = delete;

  ProfileModel& Model() { return model_; }
  HidDevice& Device() { return device_; }

  // Reads both key tables into "recorded.keys" and "single.keys"; the result also carries the
  // active profile and the counts in use. Runs on the notifier thread under the handler lock.
  KeyTables ReadKeyTablesIntoModel();

  // One captured audio block, on the capture thread: the music step, which sends a music frame
  // under the notifier's handler lock.
  void OnMusicSamples(const int16_t* samples, size_t count, int blockAlign, int bitsPerSample,
                      int channels);

 private:
  // Property handlers; (tag, values, count, param) as every handler.
  void OnSysInit(int tag, const int* values, int count, int param);
  void OnHidInserted(int tag, const bool* values, int count, int param);
  void OnFactoryReset(int tag, const bool* values, int count, int param);
  void OnDeviceChanged(int tag, const std::wstring* values, int count, int param);
  void OnModeChanged(int tag, const void* values, int count, int param);
  void OnProfileSelected(int tag, const int* values, int count, int param);

  void BindHandlers();
  bool OpenConfigured();
  void StoreActiveProfile();
  // True once destruction has begun; handlers then leave the keyboard alone. Checked under the
  // handler lock, which the destructor takes when it sets the flag.
  bool Closing() const { return closing_.load(std::memory_order_acquire); }

  std::unique_ptr<MusicCapture> capture_;
  HidDevice device_;
  ProfileModel model_;
  ui::MusicStep musicStep_{device_, model_};
  std::filesystem::path folder_;
  std::atomic<bool> closing_{false};
};

}  // namespace kestrava::device

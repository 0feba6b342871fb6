// Model of the keyboard's firmware and loader as the host sees them through feature report 7:
// profiles, lighting, key slots, the reply stream, the loader's image reception, plus faults on
// demand and a timestamped log of every report that reaches the device. Thread-safe.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/firmware_image.h"

namespace kestrava::emulator {

inline constexpr size_t kReportLength = 8;
inline constexpr uint8_t kReportId = 7;
inline constexpr int kProfileCount = 3;
inline constexpr int kSlotCount = 12;
inline constexpr size_t kMacroBlockLength = 168;
inline constexpr size_t kMacroBlockPieces = 28;  // 6 bytes each

// Lighting modes per profile (profiles 1, 2, 3); the last one is the music mode.
inline constexpr std::array<int, kProfileCount> kModeCount = {5, 14, 26};

// Factory lighting of every profile.
struct Lighting {
  uint8_t mode = 0;
  uint8_t brightness = 7;
  uint8_t speed = 5;
  uint8_t color = 0;
  bool operator==(const Lighting&) const = default;
};

// The last lighting command aimed at the profile's music mode.
struct MusicFrame {
  uint8_t level = 0;
  uint8_t color = 0;
  uint32_t count = 0;  // music-mode commands received since the last factory reset
  bool operator==(const MusicFrame&) const = default;
};

struct MacroSlot {
  uint8_t key = 0;                                 // 0: free
  std::array<uint8_t, kMacroBlockLength> block{};  // the whole block as received
  bool operator==(const MacroSlot&) const = default;
};

struct SingleKeySlot {
  uint8_t key = 0;  // 0: free
  uint8_t target = 0;
  bool operator==(const SingleKeySlot&) const = default;
};

struct ProfileState {
  Lighting lighting;
  MusicFrame music;
  std::array<MacroSlot, kSlotCount> macroSlots{};
  std::array<SingleKeySlot, kSlotCount> singleKeySlots{};

  std::array<uint8_t, kSlotCount> MacroKeys() const;
  std::array<uint8_t, kSlotCount> SingleKeys() const;
  int UsedMacroSlots() const;
  int UsedSingleKeySlots() const;
  bool operator==(const ProfileState&) const = default;
};

enum class KeyboardMode { kFirmware, kLoader };

// kIdle: the loader came up after a power cycle, or gave up a reception that fell silent, and
// waits for a restart command. kRejected: the image it received failed its checksum.
enum class LoaderPhase { kNone, kIdle, kErasing, kReceiving, kRejected };

// The loader's check of the last image it received completely.
enum class ImageCheck { kNone, kPassed, kFailed };

struct KeyboardState {
  bool plugged = true;
  KeyboardMode mode = KeyboardMode::kFirmware;
  LoaderPhase loaderPhase = LoaderPhase::kNone;
  uint16_t firmwareVersion = 0;
  int activeProfile = 1;                               // 1..3
  std::array<ProfileState, kProfileCount> profiles{};  // index 0 is profile 1
  size_t imageBytesReceived = 0;
  ImageCheck imageCheck = ImageCheck::kNone;  // reset when a restart starts a new reception
  int upgrades = 0;                           // images received completely and accepted
  int rejectedImages = 0;      // images received completely that failed their checksum
  int ignoredCommands = 0;     // accepted reports the firmware did nothing with
  int droppedMacroBlocks = 0;  // blocks abandoned before their 28th piece
};

enum class ReportDirection { kSet, kGet };

struct ReportLogEntry {
  int64_t micros = 0;  // steady clock, so comparable across processes on one machine
  ReportDirection direction = ReportDirection::kSet;
  std::array<uint8_t, kReportLength> bytes{};  // set: as sent; get: as returned (or as given)
  bool accepted = false;
};

struct KeyboardOptions {
  uint16_t firmwareVersion = 0x0025;  // below 1.0, so the programs offer the update
  std::chrono::milliseconds eraseTime{2000};
  // How long the keyboard stays away when its chip restarts (into the loader, or back into the
  // firmware after an upgrade).
  std::chrono::milliseconds restartTime{100};
  // A reception that has begun and then hears nothing for this long is given up: the loader
  // goes back to waiting for a restart command, so a host that died mid-transfer leaves a
  // loader that the next upgrade can start again without a power cycle.
  std::chrono::milliseconds receiveTimeout{2000};
};

class Keyboard {
 public:
  // arrived, then every interface path in enumeration order. Called with the keyboard's lock
  // held and in the order of the changes: queue the event and return, never call back.
  using Listener = std::function<void(bool arrived, const std::vector<std::string>& paths)>;

  explicit Keyboard(KeyboardOptions options = {});
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Device side. A handle is valid for the plug it was opened in: generation is the value of
  // Generation() at open, and every unplug makes older handles fail for good. Reports reach
  // the device (and the log) only on interface 1 collection 7 and with length 8.
  uint64_t Generation() const;
  bool IsPlugged() const;
  // The generation a handle opened now gets; nullopt while unplugged.
  std::optional<uint64_t> OpenHandle() const;
  bool SetFeature(uint64_t generation, int interfaceNumber, int collection, const uint8_t* report,
                  size_t length);
  bool GetFeature(uint64_t generation, int interfaceNumber, int collection, uint8_t* report,
                  size_t length);
  // Why a report on a handle of this generation just failed, as a system would put it: the
  // keyboard went away, or it stalled the report (a refused or injected failure).
  std::string FailedReportReason(uint64_t generation) const;
  // Attributes' version number: the firmware version, 0 in the loader. nullopt on a dead handle.
  std::optional<uint16_t> DeviceVersion(uint64_t generation) const;
  std::optional<std::string> ProductString(uint64_t generation) const;
  // The paths present now: all of them when plugged, none otherwise.
  std::vector<std::string> PresentPaths() const;

  // Hot plug. Both notify listeners; unplug kills every open handle. Plugging a keyboard in
  // its loader starts the loader afresh (idle), unless a restart is under way.
  void Plug();
  void Unplug();
  // Adds a listener; presentNow receives the present paths at the same instant.
  int AddListener(Listener listener, std::vector<std::string>* presentNow = nullptr);
  // After return the listener is not running and will not be called again.
  void RemoveListener(int id);

  // Faults: the next n set (get) reports that reach the device fail; they are logged as not
  // accepted. Latency delays every report before the device sees it.
  void FailNextSets(int n);
  // As FailNextSets, after the next `passing` set reports went through as usual.
  void FailSetsAfter(int passing, int n);
  void FailNextGets(int n);
  void SetLatency(std::chrono::microseconds latency);
  std::chrono::microseconds Latency() const;

  // Test access. State() is a consistent copy.
  KeyboardState State() const;
  ProfileState Profile(int profile) const;  // 1..3
  uint16_t FirmwareVersion() const;
  int ActiveProfile() const;
  KeyboardMode Mode() const;
  LoaderPhase Phase() const;
  // Bytes the loader took in, filler excluded; kept after a failed check for inspection.
  std::vector<uint8_t> ReceivedImage() const;
  std::vector<ReportLogEntry> Log() const;
  void ClearLog();
  std::string StateJson() const;

  void SetFirmwareVersion(uint16_t version);
  // Also shortens or lengthens an erase under way.
  void SetEraseTime(std::chrono::milliseconds eraseTime);
  void SetRestartTime(std::chrono::milliseconds restartTime);
  // Applies from now on: a reception the old time-out gave up stays given up.
  void SetReceiveTimeout(std::chrono::milliseconds receiveTimeout);
  void SetActiveProfile(int profile);
  // The keyboard's own profile key, as a user presses it: the firmware makes the profile (1..3)
  // active and tells the host nothing. The loader has no profiles and ignores it.
  void PressProfileKey(int profile);
  void SetProfile(int profile, const ProfileState& state);

  static int64_t NowMicros();

 private:
  using Clock = std::chrono::steady_clock;
  using Report = std::array<uint8_t, kReportLength>;

  bool ReachesDevice(uint64_t generation, int interfaceNumber, int collection, size_t length) const;
  void LogLocked(ReportDirection direction, const Report& bytes, bool accepted);
  bool FirmwareSetLocked(const Report& r);
  bool LoaderSetLocked(const Report& r);
  bool TakeImageBytesLocked(const Report& r);
  void StoreMacroBlockLocked();
  void FactoryResetLocked();
  void RestartLocked(KeyboardMode into);
  void PlugLocked();
  void UnplugLocked();
  void NotifyLocked(bool arrived);
  // Ends the erase once its time has come and gives up a reception that fell silent; readers
  // apply the same rules to their copy.
  void AdvanceLocked();
  LoaderPhase PhaseLocked() const;
  bool ReceptionAbandonedLocked() const;
  void SchedulerLoop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  KeyboardOptions options_;
  KeyboardState state_;
  uint64_t generation_ = 1;
  std::deque<Report> replies_;
  std::optional<std::array<uint8_t, kMacroBlockLength>> block_;  // being assembled
  size_t blockPieces_ = 0;
  std::vector<uint8_t> image_;
  Clock::time_point eraseStart_{};           // the erase lasts options_.eraseTime from here
  Clock::time_point lastImageReport_{};      // the last report that carried image bytes
  std::optional<Clock::time_point> plugAt_;  // a restart under way
  int failSets_ = 0;
  int passSetsBeforeFailing_ = 0;
  int failGets_ = 0;
  std::atomic<int64_t> latencyMicros_{0};
  std::vector<ReportLogEntry> log_;
  std::map<int, Listener> listeners_;
  int nextListener_ = 1;
  bool stopping_ = false;
  std::thread scheduler_;
};

}  // namespace kestrava::emulator

#include "emulator/keyboard.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "core/thread_name.h"
#include "emulator/keyboard_interfaces.h"

namespace kestrava::emulator {
namespace {

// Command codes in byte 1 of a firmware report.
constexpr uint8_t kFactoryReset = 0xF0;
constexpr uint8_t kWriteMacroBlock = 0xF1;
constexpr uint8_t kQueryVersion = 0xF2;
constexpr uint8_t kDeleteMacroKey = 0xF3;
constexpr uint8_t kSetLightingMode = 0xF7;
constexpr uint8_t kAssignSingleKey = 0xFA;
constexpr uint8_t kReadKeyTables = 0xFB;
constexpr uint8_t kSelectProfile = 0xFC;
constexpr uint8_t kQueryProfile = 0xFD;
constexpr uint8_t kRestart = 0xEE;

// Profiles and slots are numbered from 1 in reports and in the public methods, so every array
// access subtracts 1 after a check like this.
bool ValidProfile(int p) { return p >= 1 && p <= kProfileCount; }
bool ValidSlot(int s) { return s >= 1 && s <= kSlotCount; }

// 07 EE DD 00 00 00 00 00, understood by the firmware and by an idle loader alike.
bool IsRestartCommand(const std::array<uint8_t, kReportLength>& r) {
  // Byte 0 is not tested here because SetFeature has already compared it with the report id.
  return r[1] == kRestart && r[2] == 0xDD &&
         std::all_of(r.begin() + 3, r.end(), [](uint8_t b) { return b == 0; });
}

const char* ModeName(KeyboardMode m) {
  return m == KeyboardMode::kFirmware ? "firmware" : "loader";
}

const char* PhaseName(LoaderPhase p) {
  switch (p) {
    case LoaderPhase::kNone:
      return "none";
    case LoaderPhase::kIdle:
      return "idle";
    case LoaderPhase::kErasing:
      return "erasing";
    case LoaderPhase::kReceiving:
      return "receiving";
    case LoaderPhase::kRejected:
      return "rejected";
  }
  return "none";
}

const char* ImageCheckName(ImageCheck c) {
  switch (c) {
    case ImageCheck::kNone:
      return "none";
    case ImageCheck::kPassed:
      return "passed";
    case ImageCheck::kFailed:
      return "failed";
  }
  return "none";
}

template <size_t N>
std::string JsonArray(const std::array<uint8_t, N>& a) {
  std::string s = "[";
  for (size_t i = 0; i < N; ++i) {
    if (i) s += ", ";
    s += std::to_string(a[i]);
  }
  return s + "]";
}

// Two lower-case digits per byte, high half first: 0x0A becomes "0a".
std::string Hex(const uint8_t* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s += digits[data[i] >> 4];
    s += digits[data[i] & 15];
  }
  return s;
}

}  // namespace

std::array<uint8_t, kSlotCount> ProfileState::MacroKeys() const {
  std::array<uint8_t, kSlotCount> keys{};
  for (int i = 0; i < kSlotCount; ++i) keys[i] = macroSlots[i].key;
  return keys;
}

std::array<uint8_t, kSlotCount> ProfileState::SingleKeys() const {
  std::array<uint8_t, kSlotCount> keys{};
  for (int i = 0; i < kSlotCount; ++i) keys[i] = singleKeySlots[i].key;
  return keys;
}

// Key 0 marks a free slot, so counting non-zero keys counts the used ones.
int ProfileState::UsedMacroSlots() const {
  return static_cast<int>(std::count_if(macroSlots.begin(), macroSlots.end(),
                                        [](const MacroSlot& s) { return s.key; }));
}

int ProfileState::UsedSingleKeySlots() const {
  return static_cast<int>(std::count_if(singleKeySlots.begin(), singleKeySlots.end(),
                                        [](const SingleKeySlot& s) { return s.key; }));
}

Keyboard::Keyboard(KeyboardOptions options) : options_(options) {
  state_.firmwareVersion = options.firmwareVersion;
  scheduler_ = std::thread([this] { SchedulerLoop(); });
}

Keyboard::~Keyboard() {
  {
    // Changing the flag under the lock keeps the scheduler from testing it, missing the wake-up
    // and then sleeping for good.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  scheduler_.join();
}

int64_t Keyboard::NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

uint64_t Keyboard::Generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

bool Keyboard::IsPlugged() const {
  std::lock_guard lock(mutex_);
  return state_.plugged;
}

// The handle is just the current generation number. It is valid until the device is unplugged, and
// the next plug raises the number, so an old handle never matches again.
std::optional<uint64_t> Keyboard::OpenHandle() const {
  std::lock_guard lock(mutex_);
  if (!state_.plugged) return std::nullopt;
  return generation_;
}

// Reports that fail this test are refused before logging and use up no injected failure. The
// length test also protects the fixed-size copies in SetFeature and GetFeature.
bool Keyboard::ReachesDevice(uint64_t generation, int interfaceNumber, int collection,
                             size_t length) const {
  return state_.plugged && generation == generation_ && interfaceNumber == kVendorInterface &&
         collection == kVendorCollection && length == kReportLength;
}

void Keyboard::LogLocked(ReportDirection direction, const Report& bytes, bool accepted) {
  log_.push_back(ReportLogEntry{NowMicros(), direction, bytes, accepted});
}

bool Keyboard::SetFeature(uint64_t generation, int interfaceNumber, int collection,
                          const uint8_t* report, size_t length) {
  if (!report) return false;
  if (int64_t us = latencyMicros_.load(); us > 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
  }
  std::lock_guard lock(mutex_);
  if (!ReachesDevice(generation, interfaceNumber, collection, length)) return false;
  Report r;
  std::copy(report, report + kReportLength, r.begin());
  AdvanceLocked();
  // The timestamp is the moment the report arrived, before handling it may unplug the device.
  const int64_t at = NowMicros();
  bool accepted = false;
  const bool passes = passSetsBeforeFailing_ > 0;
  if (passes) --passSetsBeforeFailing_;
  if (failSets_ > 0 && !passes) {
    --failSets_;
  } else if (r[0] == kReportId) {
    accepted = state_.mode == KeyboardMode::kFirmware ? FirmwareSetLocked(r) : LoaderSetLocked(r);
  }
  log_.push_back(ReportLogEntry{at, ReportDirection::kSet, r, accepted});
  return accepted;
}

// The buffer works both ways: the caller puts the report id in byte 0, and the reply overwrites
// the buffer only on success.
bool Keyboard::GetFeature(uint64_t generation, int interfaceNumber, int collection, uint8_t* report,
                          size_t length) {
  if (!report) return false;
  if (int64_t us = latencyMicros_.load(); us > 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
  }
  std::lock_guard lock(mutex_);
  if (!ReachesDevice(generation, interfaceNumber, collection, length)) return false;
  Report given;
  std::copy(report, report + kReportLength, given.begin());
  AdvanceLocked();
  // A failed transfer never reached the firmware's reply logic, so it consumes no reply. The
  // loader has nothing to report and stalls every read.
  if (failGets_ > 0 || given[0] != kReportId || state_.mode == KeyboardMode::kLoader) {
    if (failGets_ > 0) --failGets_;
    LogLocked(ReportDirection::kGet, given, false);
    return false;
  }
  // With nothing pending the firmware answers from a cleared buffer.
  Report reply{kReportId};
  if (!replies_.empty()) {
    reply = replies_.front();
    replies_.pop_front();
  }
  std::copy(reply.begin(), reply.end(), report);
  LogLocked(ReportDirection::kGet, reply, true);
  return true;
}

bool Keyboard::FirmwareSetLocked(const Report& r) {
  // Pieces after the first carry 0 in place of a command code, so only a report with 0 there
  // continues a block; anything else abandons it.
  if (block_ && r[1] == 0x00) {
    // Each piece brings six bytes, r[2] to r[7]. With one piece stored, the second lands at offset
    // 6 and the third at 12.
    std::copy(r.begin() + 2, r.end(), block_->begin() + 6 * blockPieces_);
    if (++blockPieces_ == kMacroBlockPieces) StoreMacroBlockLocked();
    return true;
  }
  if (block_) {
    block_.reset();
    ++state_.droppedMacroBlocks;
  }
  // A new command discards replies nobody has read, so a host cannot take an old answer for the
  // new one. Block continuations return earlier and leave the queue alone.
  replies_.clear();
  ProfileState& active = state_.profiles[state_.activeProfile - 1];
  switch (r[1]) {
    case kQueryVersion:
      // High byte first, straight after the report id: version 0x0025 is sent as 00 25. Unlike the
      // profile reply, it does not repeat the command code.
      replies_.push_back(Report{kReportId, static_cast<uint8_t>(state_.firmwareVersion >> 8),
                                static_cast<uint8_t>(state_.firmwareVersion & 0xFF)});
      break;
    case kQueryProfile:
      replies_.push_back(
          Report{kReportId, kQueryProfile, static_cast<uint8_t>(state_.activeProfile)});
      break;
    case kFactoryReset:
      if (r[2] == 0xAA) {
        FactoryResetLocked();
      } else {
        ++state_.ignoredCommands;
      }
      break;
    case kSelectProfile:
      if (ValidProfile(r[2])) {
        state_.activeProfile = r[2];
      } else {
        ++state_.ignoredCommands;
      }
      break;
    case kSetLightingMode: {
      // The command names no profile: it changes the active one. A command for the music mode
      // is also a music frame (level in the brightness byte, colour in the colour byte).
      const int modes = kModeCount[state_.activeProfile - 1];
      if (r[2] >= modes) {
        ++state_.ignoredCommands;
        break;
      }
      active.lighting = Lighting{r[2], r[3], r[4], r[5]};
      if (r[2] == modes - 1) {
        active.music.level = r[3];
        active.music.color = r[5];
        ++active.music.count;
      }
      break;
    }
    case kReadKeyTables: {
      // Two 14-byte tables are cut into halves of seven, which gives four replies: first and
      // second half of the macro table, then the same for the single keys. The macro table starts
      // with the profile number, so its keys sit one place later; each table also carries its used
      // count. A host must read all four before its next command clears the queue.
      std::array<uint8_t, 14> a{};
      std::array<uint8_t, 14> b{};
      a[0] = static_cast<uint8_t>(state_.activeProfile);
      for (int i = 0; i < kSlotCount; ++i) {
        a[1 + i] = active.macroSlots[i].key;
        b[i] = active.singleKeySlots[i].key;
      }
      a[13] = static_cast<uint8_t>(active.UsedMacroSlots());
      b[12] = static_cast<uint8_t>(active.UsedSingleKeySlots());
      for (const auto* table : {&a, &b}) {
        for (int half = 0; half < 2; ++half) {
          Report reply{kReportId};
          std::copy(table->begin() + 7 * half, table->begin() + 7 * half + 7, reply.begin() + 1);
          replies_.push_back(reply);
        }
      }
      break;
    }
    case kDeleteMacroKey:
      // Clears the slot only when it holds the key named, so a host whose table is out of step
      // with the keyboard changes nothing.
      if (ValidProfile(r[2]) && ValidSlot(r[3]) && r[4] != 0 &&
          state_.profiles[r[2] - 1].macroSlots[r[3] - 1].key == r[4]) {
        state_.profiles[r[2] - 1].macroSlots[r[3] - 1] = MacroSlot{};
      } else {
        ++state_.ignoredCommands;
      }
      break;
    case kAssignSingleKey:
      // Bytes 5 and 7 are always 1; a report without them is not an assignment.
      if (ValidProfile(r[2]) && ValidSlot(r[3]) && r[5] == 1 && r[7] == 1) {
        state_.profiles[r[2] - 1].singleKeySlots[r[3] - 1] = SingleKeySlot{r[4], r[6]};
      } else {
        ++state_.ignoredCommands;
      }
      break;
    case kWriteMacroBlock:
      // Starts a block with its first six bytes. Profile and slot are not checked until the last
      // piece arrives, so a block for a bad slot is still collected and then ignored.
      block_.emplace();
      block_->fill(0);
      std::copy(r.begin() + 2, r.end(), block_->begin());
      blockPieces_ = 1;
      break;
    case kRestart:
      if (IsRestartCommand(r)) {
        RestartLocked(KeyboardMode::kLoader);
      } else {
        ++state_.ignoredCommands;
      }
      break;
    default:
      ++state_.ignoredCommands;
      break;
  }
  return true;
}

// Bytes 0 to 2 of the finished block name profile, slot and key; the whole block is kept as
// received. The reference b points into block_, so the reset must stay after its last use.
void Keyboard::StoreMacroBlockLocked() {
  const auto& b = *block_;
  if (ValidProfile(b[0]) && ValidSlot(b[1])) {
    MacroSlot& slot = state_.profiles[b[0] - 1].macroSlots[b[1] - 1];
    slot.key = b[2];
    slot.block = b;
  } else {
    ++state_.ignoredCommands;
  }
  block_.reset();
  blockPieces_ = 0;
}

bool Keyboard::LoaderSetLocked(const Report& r) {
  switch (state_.loaderPhase) {
    case LoaderPhase::kErasing:
      return false;  // busy erasing: the loader stalls the transfer
    case LoaderPhase::kIdle:
    case LoaderPhase::kRejected:
      // Only a restart starts a reception; data is refused so that no host believes an image
      // went in.
      if (IsRestartCommand(r)) {
        RestartLocked(KeyboardMode::kLoader);
        return true;
      }
      return false;
    case LoaderPhase::kReceiving:
      return TakeImageBytesLocked(r);
    case LoaderPhase::kNone:
      break;
  }
  return false;
}

bool Keyboard::TakeImageBytesLocked(const Report& r) {
  // Seven image bytes per report, no command byte; the filler after the last byte of the range
  // is dropped.
  const size_t take = std::min<size_t>(7, kImageLength - image_.size());
  image_.insert(image_.end(), r.begin() + 1, r.begin() + 1 + take);
  state_.imageBytesReceived = image_.size();
  // Each image report restarts the reception time-out.
  lastImageReport_ = Clock::now();
  if (image_.size() < kImageLength) return true;

  if (!RangeChecksumMatches(image_)) {
    // The application area holds nothing bootable: stay in the loader, keep the old version
    // out of sight, and stall the report so that the host learns of it.
    state_.imageCheck = ImageCheck::kFailed;
    state_.loaderPhase = LoaderPhase::kRejected;
    ++state_.rejectedImages;
    return false;
  }
  state_.imageCheck = ImageCheck::kPassed;
  // The settings live in the application's flash, which the erase wiped: the new firmware
  // starts from factory settings.
  FactoryResetLocked();
  state_.firmwareVersion = RangeVersion(image_);
  ++state_.upgrades;
  // Going to the firmware keeps image_ and its byte count, so ReceivedImage can still return the
  // image just installed until the loader is next started.
  RestartLocked(KeyboardMode::kFirmware);
  return true;
}

// Touches settings only; the firmware version and the counters survive.
void Keyboard::FactoryResetLocked() {
  for (ProfileState& p : state_.profiles) p = ProfileState{};
  state_.activeProfile = 1;
}

// Can be called for either mode. The erase phase is set here, but its clock starts only when the
// device returns, and PhaseLocked ignores it while unplugged.
void Keyboard::RestartLocked(KeyboardMode into) {
  state_.mode = into;
  state_.loaderPhase = into == KeyboardMode::kLoader ? LoaderPhase::kErasing : LoaderPhase::kNone;
  if (into == KeyboardMode::kLoader) {
    image_.clear();
    state_.imageBytesReceived = 0;
    state_.imageCheck = ImageCheck::kNone;
  }
  // Must precede setting plugAt_, since a deadline is meant to exist only while the device is
  // away. The scheduler may be waiting without a deadline, hence the notify.
  UnplugLocked();
  plugAt_ = Clock::now() + options_.restartTime;
  wake_.notify_all();
}

void Keyboard::PlugLocked() {
  if (state_.plugged) return;
  // A pending deadline tells the end of a restart from a plain plug-in. A loader pulled during its
  // restart loses the deadline in Unplug, so plugging it in later gives an idle loader rather than
  // an erasing one. Calling Plug during a restart just ends it early.
  const bool restarting = plugAt_.has_value();
  plugAt_.reset();
  if (state_.mode == KeyboardMode::kLoader) {
    if (restarting) {
      state_.loaderPhase = LoaderPhase::kErasing;
      eraseStart_ = Clock::now();
    } else {
      // Power came back with the application gone: the loader waits for a new start.
      state_.loaderPhase = LoaderPhase::kIdle;
    }
    image_.clear();
    state_.imageBytesReceived = 0;
  }
  // Raised before listeners hear of the arrival, so handles of the previous connection are already
  // stale by then.
  ++generation_;
  state_.plugged = true;
  NotifyLocked(true);
}

void Keyboard::UnplugLocked() {
  // Keeps a second unplug from announcing a removal twice.
  if (!state_.plugged) return;
  state_.plugged = false;
  replies_.clear();
  if (block_) {
    block_.reset();
    ++state_.droppedMacroBlocks;
  }
  NotifyLocked(false);
}

void Keyboard::NotifyLocked(bool arrived) {
  std::vector<std::string> paths;
  for (const KeyboardInterface& k : KeyboardInterfaces()) paths.push_back(k.path);
  // Listeners run with mutex_ held, so they should only hand the event on, and must not call back
  // into the keyboard.
  for (auto& [id, listener] : listeners_) listener(arrived, paths);
}

void Keyboard::Plug() {
  std::lock_guard lock(mutex_);
  PlugLocked();
  wake_.notify_all();
}

void Keyboard::Unplug() {
  std::lock_guard lock(mutex_);
  plugAt_.reset();  // pulled during a restart: it stays away until plugged again
  UnplugLocked();
  wake_.notify_all();
}

void Keyboard::SchedulerLoop() {
  NameThisThread("kbd-scheduler");
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!plugAt_) {
      // A wake-up without cause does no harm, because the loop tests the flag and the deadline
      // again each time.
      wake_.wait(lock);
    } else if (Clock::now() >= *plugAt_) {
      PlugLocked();
    } else {
      // The wait releases the lock, and Unplug or Plug may then clear plugAt_, so the wait needs
      // its own copy of the time.
      const auto when = *plugAt_;
      wake_.wait_until(lock, when);
    }
  }
}

void Keyboard::AdvanceLocked() {
  // The phase is worked out first and stored last. Storing idle any earlier would make
  // ReceptionAbandonedLocked answer false, and the partial image would stay.
  const LoaderPhase phase = PhaseLocked();
  if (ReceptionAbandonedLocked()) {
    image_.clear();
    state_.imageBytesReceived = 0;
  }
  state_.loaderPhase = phase;
}

bool Keyboard::ReceptionAbandonedLocked() const {
  // Counted from the last image report only: the host waits long after the erase on purpose.
  return state_.mode == KeyboardMode::kLoader && state_.loaderPhase == LoaderPhase::kReceiving &&
         !image_.empty() && Clock::now() - lastImageReport_ > options_.receiveTimeout;
}

// Derives the phase without changing anything, so const getters can use it. With an erase time of
// 2000 ms, a look at 1999 ms gives erasing and one at 2000 ms receiving.
LoaderPhase Keyboard::PhaseLocked() const {
  if (state_.mode == KeyboardMode::kLoader && state_.plugged &&
      state_.loaderPhase == LoaderPhase::kErasing &&
      Clock::now() >= eraseStart_ + options_.eraseTime) {
    return LoaderPhase::kReceiving;
  }
  if (ReceptionAbandonedLocked()) return LoaderPhase::kIdle;
  return state_.loaderPhase;
}

std::string Keyboard::FailedReportReason(uint64_t generation) const {
  std::lock_guard lock(mutex_);
  if (!state_.plugged) return "no such device (the keyboard is unplugged)";
  if (generation != generation_)
    return "no such device (the keyboard was unplugged since the open)";
  return "the keyboard stalled the report";
}

std::optional<uint16_t> Keyboard::DeviceVersion(uint64_t generation) const {
  std::lock_guard lock(mutex_);
  if (!state_.plugged || generation != generation_) return std::nullopt;
  // In the loader the version reads as 0, whatever firmware version is stored.
  return state_.mode == KeyboardMode::kFirmware ? state_.firmwareVersion : uint16_t{0};
}

std::optional<std::string> Keyboard::ProductString(uint64_t generation) const {
  std::lock_guard lock(mutex_);
  if (!state_.plugged || generation != generation_) return std::nullopt;
  return std::string(state_.mode == KeyboardMode::kFirmware ? kSimProduct : kSimLoaderProduct);
}

std::vector<std::string> Keyboard::PresentPaths() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> paths;
  if (state_.plugged) {
    for (const KeyboardInterface& k : KeyboardInterfaces()) paths.push_back(k.path);
  }
  return paths;
}

// The list of present paths is filled under the same lock that registers the listener, so a change
// shows up either in the list or as a later call, never in both or neither.
int Keyboard::AddListener(Listener listener, std::vector<std::string>* presentNow) {
  std::lock_guard lock(mutex_);
  if (presentNow) {
    presentNow->clear();
    if (state_.plugged) {
      for (const KeyboardInterface& k : KeyboardInterfaces()) presentNow->push_back(k.path);
    }
  }
  const int id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void Keyboard::RemoveListener(int id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

void Keyboard::FailNextSets(int n) { FailSetsAfter(0, n); }

void Keyboard::FailSetsAfter(int passing, int n) {
  std::lock_guard lock(mutex_);
  failSets_ = std::max(0, n);
  passSetsBeforeFailing_ = std::max(0, passing);
}

void Keyboard::FailNextGets(int n) {
  std::lock_guard lock(mutex_);
  failGets_ = std::max(0, n);
}

void Keyboard::SetLatency(std::chrono::microseconds latency) {
  // Stored outside mutex_, since the transfers read it before locking. A transfer already sleeping
  // keeps its old delay.
  latencyMicros_ = std::max<int64_t>(0, latency.count());
}

std::chrono::microseconds Keyboard::Latency() const {
  return std::chrono::microseconds(latencyMicros_.load());
}

KeyboardState Keyboard::State() const {
  std::lock_guard lock(mutex_);
  // The stored phase may lag behind the clock, so the copy is corrected while state_ stays as it
  // is.
  KeyboardState copy = state_;
  if (ReceptionAbandonedLocked()) copy.imageBytesReceived = 0;
  copy.loaderPhase = PhaseLocked();
  return copy;
}

ProfileState Keyboard::Profile(int profile) const {
  if (!ValidProfile(profile)) throw std::out_of_range("profile must be 1 to 3");
  std::lock_guard lock(mutex_);
  return state_.profiles[profile - 1];
}

uint16_t Keyboard::FirmwareVersion() const {
  std::lock_guard lock(mutex_);
  return state_.firmwareVersion;
}

int Keyboard::ActiveProfile() const {
  std::lock_guard lock(mutex_);
  return state_.activeProfile;
}

KeyboardMode Keyboard::Mode() const {
  std::lock_guard lock(mutex_);
  return state_.mode;
}

LoaderPhase Keyboard::Phase() const {
  std::lock_guard lock(mutex_);
  return PhaseLocked();
}

std::vector<uint8_t> Keyboard::ReceivedImage() const {
  std::lock_guard lock(mutex_);
  if (ReceptionAbandonedLocked()) return {};
  return image_;
}

std::vector<ReportLogEntry> Keyboard::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void Keyboard::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void Keyboard::SetFirmwareVersion(uint16_t version) {
  std::lock_guard lock(mutex_);
  state_.firmwareVersion = version;
}

void Keyboard::SetEraseTime(std::chrono::milliseconds eraseTime) {
  std::lock_guard lock(mutex_);
  // The phase is compared with the current setting, so this also applies to an erase in progress.
  options_.eraseTime = eraseTime;
}

void Keyboard::SetRestartTime(std::chrono::milliseconds restartTime) {
  std::lock_guard lock(mutex_);
  // A restart already under way keeps the deadline computed from the old value.
  options_.restartTime = restartTime;
}

void Keyboard::SetReceiveTimeout(std::chrono::milliseconds receiveTimeout) {
  std::lock_guard lock(mutex_);
  // A reception already given up under the old time-out stays given up.
  AdvanceLocked();
  options_.receiveTimeout = receiveTimeout;
}

void Keyboard::SetActiveProfile(int profile) {
  if (!ValidProfile(profile)) throw std::out_of_range("profile must be 1 to 3");
  std::lock_guard lock(mutex_);
  state_.activeProfile = profile;
}

// Does nothing in the loader, which has no profile key handling, whereas SetActiveProfile changes
// the profile in either mode.
void Keyboard::PressProfileKey(int profile) {
  if (!ValidProfile(profile)) throw std::out_of_range("profile must be 1 to 3");
  std::lock_guard lock(mutex_);
  if (state_.mode == KeyboardMode::kFirmware) state_.activeProfile = profile;
}

void Keyboard::SetProfile(int profile, const ProfileState& state) {
  if (!ValidProfile(profile)) throw std::out_of_range("profile must be 1 to 3");
  std::lock_guard lock(mutex_);
  state_.profiles[profile - 1] = state;
}

// Holds the lock throughout, so all values belong to one moment.
std::string Keyboard::StateJson() const {
  std::lock_guard lock(mutex_);
  std::string j = "{\n";
  // Values go in unescaped, so text must pass through quoted, which is enough for the fixed names
  // used here.
  auto field = [&j](const char* name, const std::string& value, bool last = false) {
    j += "  \"";
    j += name;
    j += "\": ";
    j += value;
    j += last ? "\n" : ",\n";
  };
  auto quoted = [](const char* s) { return std::string("\"") + s + "\""; };
  field("plugged", state_.plugged ? "true" : "false");
  field("mode", quoted(ModeName(state_.mode)));
  field("loaderPhase", quoted(PhaseName(PhaseLocked())));
  field("firmwareVersion", std::to_string(state_.firmwareVersion));
  field("activeProfile", std::to_string(state_.activeProfile));
  field("imageBytesReceived",
        std::to_string(ReceptionAbandonedLocked() ? 0 : state_.imageBytesReceived));
  field("imageBytesExpected", std::to_string(kImageLength));
  field("imageCheck", quoted(ImageCheckName(state_.imageCheck)));
  field("upgrades", std::to_string(state_.upgrades));
  field("rejectedImages", std::to_string(state_.rejectedImages));
  field("ignoredCommands", std::to_string(state_.ignoredCommands));
  field("droppedMacroBlocks", std::to_string(state_.droppedMacroBlocks));
  field("failNextSets", std::to_string(failSets_));
  field("failNextGets", std::to_string(failGets_));
  field("latencyUs", std::to_string(latencyMicros_.load()));
  field("logEntries", std::to_string(log_.size()));
  std::string profiles = "[";
  for (int p = 0; p < kProfileCount; ++p) {
    const ProfileState& ps = state_.profiles[p];
    std::array<uint8_t, kSlotCount> targets{};
    for (int i = 0; i < kSlotCount; ++i) targets[i] = ps.singleKeySlots[i].target;
    std::string blocks = "[";
    for (int i = 0; i < kSlotCount; ++i) {
      const MacroSlot& s = ps.macroSlots[i];
      // Untouched slots are left out, so entries carry their own slot number: index 2 is listed as
      // slot 3. The comma test looks at the text so far, because the index says nothing about
      // earlier entries.
      if (s == MacroSlot{}) continue;
      if (blocks.size() > 1) blocks += ", ";
      blocks += "{\"slot\": " + std::to_string(i + 1) + ", \"key\": " + std::to_string(s.key) +
                ", \"block\": \"" + Hex(s.block.data(), s.block.size()) + "\"}";
    }
    blocks += "]";
    char lighting[160];
    std::snprintf(lighting, sizeof lighting,
                  "{\"mode\": %d, \"brightness\": %d, \"speed\": %d, \"color\": %d}",
                  ps.lighting.mode, ps.lighting.brightness, ps.lighting.speed, ps.lighting.color);
    char music[120];
    std::snprintf(music, sizeof music, "{\"level\": %d, \"color\": %d, \"count\": %u}",
                  ps.music.level, ps.music.color, static_cast<unsigned>(ps.music.count));
    profiles += p ? ",\n    {" : "\n    {";
    profiles += "\"profile\": " + std::to_string(p + 1);
    profiles += ",\n     \"lighting\": " + std::string(lighting);
    profiles += ",\n     \"music\": " + std::string(music);
    profiles += ",\n     \"macroKeys\": " + JsonArray(ps.MacroKeys());
    profiles += ",\n     \"usedMacroSlots\": " + std::to_string(ps.UsedMacroSlots());
    profiles += ",\n     \"singleKeys\": " + JsonArray(ps.SingleKeys());
    profiles += ",\n     \"singleTargets\": " + JsonArray(targets);
    profiles += ",\n     \"usedSingleKeySlots\": " + std::to_string(ps.UsedSingleKeySlots());
    profiles += ",\n     \"macroBlocks\": " + blocks + "}";
  }
  profiles += "\n  ]";
  field("profiles", profiles, true);
  j += "}\n";
  return j;
}

}  // namespace kestrava::emulator

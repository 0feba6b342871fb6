// How the upgrade reports to the updater's window: UpgradeProgressEvent's states and the sink
// that raises them. The window delivers what the sink receives on its user-interface thread.
#pragma once

#include <cstdint>
#include <string>

namespace kestrava::updater {

// The kit's event that carries the reports, by id and by name.
inline constexpr int kUpgradeProgressEventId = 10030000;
inline constexpr const char* kUpgradeProgressEventName = "Upgrade_Progress_Event";

// What `data` means depends on the state.
enum UpgradeState : int {
  kStateText = -1,         // data: a constant wide string to show, or null
  kStateDisconnected = 0,  // no data
  kStateConnected = 1,     // no data
  kStatePreparing = 2,     // data: progress 0 to 20 of the restart and the erase
  kStateTransfer = 3,      // data: progress 20 to 100 of the image transfer; 100 means done
  kStateUpgradeEnded = 4,  // data: an UpgradeOutcome; the upgrade job is over, however it ended
  kStateFailure = 5,       // raised by RaiseFailure: why the upgrade failed (the event's failure)
};

// How an upgrade job ended (the data of kStateUpgradeEnded).
enum UpgradeOutcome : intptr_t {
  kUpgradeDone = 0,     // the whole image went out
  kUpgradeFailed = 1,   // the image could not be had, or the keyboard did not take a report
  kUpgradeRefused = 2,  // another program of ours was upgrading; nothing was sent
};

// Where in the upgrade a failure was decided.
enum class UpgradePhase { kRestart, kTransfer };

// Why an upgrade failed, for the detail line under the state text (which stays the upgrade's).
struct UpgradeFailure {
  UpgradePhase phase = UpgradePhase::kTransfer;
  int report = 0;       // the image report that failed, 1 to kImageReports; 0 for the restart
  int reports = 0;      // of how many
  std::wstring reason;  // in English, or the system's words; may be empty
};

// The data of a connection event (states 0 and 1) raised while an upgrade runs: the keyboard
// leaves and comes back as it restarts, and the state text stays the upgrade's. Events raised
// outside an upgrade carry 0.
inline constexpr intptr_t kDuringUpgrade = 1;

class UpgradeEventSink {
 public:
  virtual ~UpgradeEventSink() = default;

  // Hands the event on and returns at once: nothing waits for its delivery. Called from the
  // worker thread and from the thread that reports device changes, so it must be thread-safe.
  virtual void RaiseProgress(int state, intptr_t data) = 0;
  // As RaiseProgress, with kStateFailure and a copy of the failure.
  virtual void RaiseFailure(const UpgradeFailure& failure) = 0;

  // `text` has static storage: the receiver may keep the pointer.
  void RaiseText(const wchar_t* text) {
    RaiseProgress(kStateText, reinterpret_cast<intptr_t>(text));
  }
};

}  // namespace kestrava::updater

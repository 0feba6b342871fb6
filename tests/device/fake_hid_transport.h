// A scripted HID transport for the device tests: counts enumerations, opens and feature calls,
// fails them on demand, answers reads from a queue, and keeps one ordered log of reports and of
// the pauses recorded through the device's sleeper.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_device.h"
#include "device/pause.h"
#include "platform/hid_transport.h"

namespace kestrava::device::testing {

// The reasons the fake gives for what it fails on purpose, as a system would give its own.
inline constexpr const char* kScriptedFailure = "scripted failure: Broken pipe";
inline constexpr const char* kScriptedOpenFailure = "scripted open failure: Permission denied";

struct FakeInterface {
  std::wstring path;
  uint32_t flags = 0;
  bool openable = true;
  bool attributesReadable = true;
  bool capsReadable = true;
  platform::HidAttributes attributes;
  platform::HidCaps caps;
  std::optional<std::wstring> serialNumber;
  std::optional<std::wstring> manufacturer;
  std::optional<std::wstring> product;
};

// One entry of the log: a feature call that reached the transport, or a pause.
struct LogEntry {
  enum class Kind { kSet, kGet, kPause };
  Kind kind;
  FeatureReport report{};  // what was sent, or what was answered to a get
  bool ok = false;
  std::chrono::milliseconds pause{0};
};

struct FakeOpen {
  std::wstring path;
  uint32_t accessMode;
  int liveBefore;  // connections still open at the moment of this open
  bool ok;
};

class FakeHidTransport : public platform::HidTransport {
 public:
  FakeHidTransport();

  void Add(FakeInterface device);
  void Add(const std::wstring& path);  // an interface that opens and answers

  // Scripting. Failed calls are logged too, with ok false.
  void FailNextSets(int count);
  void FailNextGets(int count);
  void QueueReply(const FeaturePayload& payload);
  void QueueInput(std::vector<uint8_t> report);  // interrupt-pipe input reports
  // Runs inside every feature call, outside the transport's own mutex (concurrency tests).
  void SetCallHook(std::function<void()> hook);

  // Counters and records.
  int EnumerateCalls() const;
  int StringReads() const;  // serial number, manufacturer and product, on any connection
  std::vector<std::vector<uint8_t>> Outputs() const;  // interrupt-pipe output reports
  std::vector<FakeOpen> Opens() const;
  int LiveConnections() const;
  std::vector<LogEntry> Log() const;
  std::vector<FeatureReport> Sent() const;  // the reports of every set call, failed ones too
  int SetCalls() const;
  int GetCalls() const;
  void ClearLog();

  // Logs every Pause of the device code as an entry instead of sleeping.
  Sleeper RecordingSleeper();

  std::vector<platform::HidInterface> Enumerate() override;
  std::unique_ptr<platform::HidConnection> Open(const std::wstring& path,
                                                uint32_t accessMode) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Pauses between logged reports: for each set or get, the sum of the pauses logged since the
// previous report (the first report's includes the pauses before it).
std::vector<std::chrono::milliseconds> PausesBeforeReports(const std::vector<LogEntry>& log);

}  // namespace kestrava::device::testing

#include "tests/device/fake_hid_transport.h"

#include <algorithm>

namespace kestrava::device::testing {

// Held by shared_ptr from the transport and from each connection, so a connection that outlives
// the transport can still lock the mutex and lower the live count in its destructor. The fields
// below are read and written with the mutex held.
struct FakeHidTransport::State {
  mutable std::mutex mutex;
  std::vector<FakeInterface> devices;
  int enumerateCalls = 0;
  std::vector<FakeOpen> opens;
  // Raised by a successful Open and lowered by the connection's destructor, so it shows whether
  // device code released what it opened.
  int live = 0;
  int failSets = 0;
  int failGets = 0;
  std::deque<FeaturePayload> replies;
  std::deque<std::vector<uint8_t>> inputs;
  std::vector<std::vector<uint8_t>> outputs;
  std::vector<LogEntry> log;
  std::function<void()> hook;
  int stringReads = 0;
};

namespace {

class FakeConnection : public platform::HidConnection {
 public:
  FakeConnection(std::shared_ptr<FakeHidTransport::State> state, FakeInterface device)
      : state_(std::move(state)), device_(std::move(device)) {}
  ~FakeConnection() override {
    std::lock_guard lock(state_->mutex);
    --state_->live;
  }

  bool GetFeature(uint8_t* report, size_t length) override {
    RunHook();
    std::lock_guard lock(state_->mutex);
    LogEntry entry{LogEntry::Kind::kGet};
    if (length != kFeatureReportSize) return false;
    if (state_->failGets > 0) {
      --state_->failGets;
      NoteError(std::string(kScriptedFailure));
    } else {
      FeaturePayload reply{};
      if (!state_->replies.empty()) {
        reply = state_->replies.front();
        state_->replies.pop_front();
      }
      std::copy(reply.begin(), reply.end(), report + 1);
      entry.ok = true;
    }
    std::copy(report, report + length, entry.report.begin());
    state_->log.push_back(entry);
    return entry.ok;
  }

  bool SetFeature(const uint8_t* report, size_t length) override {
    RunHook();
    std::lock_guard lock(state_->mutex);
    if (length != kFeatureReportSize) return false;
    LogEntry entry{LogEntry::Kind::kSet};
    std::copy(report, report + length, entry.report.begin());
    entry.ok = state_->failSets == 0;
    if (!entry.ok) {
      --state_->failSets;
      NoteError(std::string(kScriptedFailure));
    }
    state_->log.push_back(entry);
    return entry.ok;
  }

  bool GetAttributes(platform::HidAttributes& out) override {
    if (!device_.attributesReadable) return false;
    out = device_.attributes;
    return true;
  }
  bool GetCaps(platform::HidCaps& out) override {
    if (!device_.capsReadable) return false;
    out = device_.caps;
    return true;
  }
  std::optional<std::wstring> SerialNumber() override {
    CountStringRead();
    return device_.serialNumber;
  }
  std::optional<std::wstring> Manufacturer() override {
    CountStringRead();
    return device_.manufacturer;
  }
  std::optional<std::wstring> Product() override {
    CountStringRead();
    return device_.product;
  }

  // An input report is handed out whole when it fits; a timeout is an empty queue.
  long ReadInput(uint8_t* buffer, size_t length, int) override {
    std::lock_guard lock(state_->mutex);
    // A report larger than the buffer stays at the front of the queue and gives 0, like an empty
    // queue, until a read with enough room takes it.
    if (state_->inputs.empty() || state_->inputs.front().size() > length) return 0;
    const std::vector<uint8_t> input = std::move(state_->inputs.front());
    state_->inputs.pop_front();
    std::copy(input.begin(), input.end(), buffer);
    return static_cast<long>(input.size());
  }
  long WriteOutput(const uint8_t* buffer, size_t length, int) override {
    std::lock_guard lock(state_->mutex);
    state_->outputs.emplace_back(buffer, buffer + length);
    return static_cast<long>(length);
  }

 private:
  void CountStringRead() {
    std::lock_guard lock(state_->mutex);
    ++state_->stringReads;
  }

  void RunHook() {
    // Copied under the mutex and called after it is released, so SetCallHook may replace the hook
    // while a call is still running the old one.
    std::function<void()> hook;
    {
      std::lock_guard lock(state_->mutex);
      hook = state_->hook;
    }
    if (hook) hook();
  }

  std::shared_ptr<FakeHidTransport::State> state_;
  FakeInterface device_;
};

}  // namespace

FakeHidTransport::FakeHidTransport() : state_(std::make_shared<State>()) {}

void FakeHidTransport::Add(FakeInterface device) {
  std::lock_guard lock(state_->mutex);
  state_->devices.push_back(std::move(device));
}

void FakeHidTransport::Add(const std::wstring& path) {
  FakeInterface device;
  device.path = path;
  // The lock is left to the other overload; taking it here as well would deadlock.
  Add(std::move(device));
}

void FakeHidTransport::FailNextSets(int count) {
  std::lock_guard lock(state_->mutex);
  state_->failSets = count;
}

void FakeHidTransport::FailNextGets(int count) {
  std::lock_guard lock(state_->mutex);
  state_->failGets = count;
}

void FakeHidTransport::QueueReply(const FeaturePayload& payload) {
  std::lock_guard lock(state_->mutex);
  state_->replies.push_back(payload);
}

void FakeHidTransport::SetCallHook(std::function<void()> hook) {
  std::lock_guard lock(state_->mutex);
  state_->hook = std::move(hook);
}

void FakeHidTransport::QueueInput(std::vector<uint8_t> report) {
  std::lock_guard lock(state_->mutex);
  state_->inputs.push_back(std::move(report));
}

std::vector<std::vector<uint8_t>> FakeHidTransport::Outputs() const {
  std::lock_guard lock(state_->mutex);
  return state_->outputs;
}

int FakeHidTransport::StringReads() const {
  std::lock_guard lock(state_->mutex);
  return state_->stringReads;
}

int FakeHidTransport::EnumerateCalls() const {
  std::lock_guard lock(state_->mutex);
  return state_->enumerateCalls;
}

std::vector<FakeOpen> FakeHidTransport::Opens() const {
  std::lock_guard lock(state_->mutex);
  return state_->opens;
}

int FakeHidTransport::LiveConnections() const {
  std::lock_guard lock(state_->mutex);
  return state_->live;
}

std::vector<LogEntry> FakeHidTransport::Log() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

std::vector<FeatureReport> FakeHidTransport::Sent() const {
  std::vector<FeatureReport> sent;
  // Works on the copy Log() returns, which does its own locking; holding the mutex here would lock
  // it twice.
  for (const LogEntry& entry : Log()) {
    if (entry.kind == LogEntry::Kind::kSet) sent.push_back(entry.report);
  }
  return sent;
}

int FakeHidTransport::SetCalls() const { return static_cast<int>(Sent().size()); }

int FakeHidTransport::GetCalls() const {
  const std::vector<LogEntry> log = Log();
  return static_cast<int>(std::count_if(
      log.begin(), log.end(), [](const LogEntry& e) { return e.kind == LogEntry::Kind::kGet; }));
}

void FakeHidTransport::ClearLog() {
  std::lock_guard lock(state_->mutex);
  state_->log.clear();
}

Sleeper FakeHidTransport::RecordingSleeper() {
  // A weak reference, so a sleeper kept by device code neither prolongs the state's life nor
  // touches it once it is gone; a pause after that is simply not recorded.
  std::weak_ptr<State> weak = state_;
  return [weak](std::chrono::milliseconds duration) {
    if (std::shared_ptr<State> state = weak.lock()) {
      std::lock_guard lock(state->mutex);
      state->log.push_back({LogEntry::Kind::kPause, {}, true, duration});
    }
  };
}

std::vector<platform::HidInterface> FakeHidTransport::Enumerate() {
  std::lock_guard lock(state_->mutex);
  ++state_->enumerateCalls;
  std::vector<platform::HidInterface> interfaces;
  for (const FakeInterface& device : state_->devices) {
    interfaces.push_back({device.path, device.flags});
  }
  return interfaces;
}

std::unique_ptr<platform::HidConnection> FakeHidTransport::Open(const std::wstring& path,
                                                                uint32_t accessMode) {
  std::lock_guard lock(state_->mutex);
  auto it = std::find_if(state_->devices.begin(), state_->devices.end(),
                         [&](const FakeInterface& d) { return d.path == path; });
  const bool ok = it != state_->devices.end() && it->openable;
  state_->opens.push_back({path, accessMode, state_->live, ok});
  if (it != state_->devices.end() && !it->openable) {
    platform::SetLastOpenError(std::string(kScriptedOpenFailure));
  }
  if (!ok) return nullptr;
  ++state_->live;
  return std::make_unique<FakeConnection>(state_, *it);
}

std::vector<std::chrono::milliseconds> PausesBeforeReports(const std::vector<LogEntry>& log) {
  std::vector<std::chrono::milliseconds> pauses;
  // Adds up consecutive pauses until a report takes them. A log of pause 5 ms, pause 10 ms, set,
  // get gives {15, 0}; pauses after the last report are dropped.
  std::chrono::milliseconds pending{0};
  for (const LogEntry& entry : log) {
    if (entry.kind == LogEntry::Kind::kPause) {
      pending += entry.pause;
    } else {
      pauses.push_back(pending);
      pending = std::chrono::milliseconds{0};
    }
  }
  return pauses;
}

}  // namespace kestrava::device::testing

// Arrival and removal of the kbsim daemon's keyboard over its named pipe, as the socket's watch
// does it: a daemon that goes away counts as the removal of every interface it had shown; the
// watch then keeps trying to subscribe again and reports what the next daemon shows as arrivals.

#include <set>
#include <thread>

#include "core/thread_name.h"
#include "emulator/pipe_channel_windows.h"
#include "emulator/sim_protocol.h"
#include "emulator/sim_transport.h"

namespace kestrava::emulator {
namespace {

constexpr DWORD kRetryMillis = 200;

class PipeWatch : public platform::DeviceWatch {
 public:
  PipeWatch(std::string pipeName, platform::DeviceEventHandler handler)
      : pipeName_(std::move(pipeName)), handler_(std::move(handler)) {
    stop_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop_) return;
    // Subscribing before the thread starts means no change after construction is missed;
    // what is present already is known, not reported, as with the system's notifications.
    if (auto present = Subscribe()) known_.insert(present->begin(), present->end());
    thread_ = std::thread([this] { Run(); });
  }

  ~PipeWatch() override {
    if (stop_) SetEvent(stop_.get());
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::optional<std::vector<std::string>> Subscribe() {
    auto channel = std::make_unique<PipeChannel>(pipeName_, false, std::chrono::seconds(2));
    const auto reply = channel->Request("watch");
    if (!reply || !reply->ok) return std::nullopt;
    std::vector<std::string> present;
    size_t start = 0;
    while (start < reply->text.size()) {
      size_t nl = reply->text.find('\n', start);
      if (nl == std::string::npos) nl = reply->text.size();
      if (nl > start) present.push_back(reply->text.substr(start, nl - start));
      start = nl + 1;
    }
    channel_ = std::move(channel);
    return present;
  }

  void Deliver(platform::DeviceEvent event, const std::string& path) {
    if (handler_) handler_(event, WidePathFromUtf8(path));
  }

  // False when the watch is being destroyed.
  bool Sleep(DWORD millis) { return WaitForSingleObject(stop_.get(), millis) == WAIT_TIMEOUT; }

  void Run() {
    NameThisThread("sim-watch");
    for (;;) {
      if (!channel_) {
        auto present = Subscribe();
        if (!present) {
          if (!Sleep(kRetryMillis)) return;
          continue;
        }
        for (const std::string& p : *present) {
          if (known_.insert(p).second) Deliver(platform::DeviceEvent::kArrival, p);
        }
      }
      // Events that came in with the subscription's reply are already buffered.
      while (auto line = channel_->TakeLine()) {
        if (line->rfind("arrival ", 0) == 0) {
          const std::string p = line->substr(8);
          known_.insert(p);
          Deliver(platform::DeviceEvent::kArrival, p);
        } else if (line->rfind("removal ", 0) == 0) {
          const std::string p = line->substr(8);
          known_.erase(p);
          Deliver(platform::DeviceEvent::kRemoval, p);
        }
      }
      const PipeChannel::Wait waited = channel_->WaitForMore(stop_.get());
      if (waited == PipeChannel::Wait::kStopped) return;
      if (waited == PipeChannel::Wait::kClosed) {
        channel_.reset();
        for (const std::string& path : known_) Deliver(platform::DeviceEvent::kRemoval, path);
        known_.clear();
        if (!Sleep(kRetryMillis)) return;
      }
    }
  }

  const std::string pipeName_;
  platform::DeviceEventHandler handler_;
  platform::UniqueHandle stop_;
  std::unique_ptr<PipeChannel> channel_;  // touched by the constructor, then only by the thread
  std::set<std::string> known_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<platform::DeviceWatch> WatchSim(const std::string& socketPath,
                                                platform::DeviceEventHandler handler) {
  return std::make_unique<PipeWatch>(socketPath, std::move(handler));
}

}  // namespace kestrava::emulator

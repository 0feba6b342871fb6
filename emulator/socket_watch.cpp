// Arrival and removal of the kbsim daemon's keyboard, followed on a subscription of the watch's
// own. A daemon that goes away counts as the removal of every interface it had shown; the watch
// then keeps trying to subscribe again and reports what the next daemon shows as arrivals.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <thread>

#include "core/thread_name.h"
#include "emulator/sim_channel.h"
#include "emulator/sim_protocol.h"
#include "emulator/sim_transport.h"

namespace kestrava::emulator {
namespace {

constexpr int kRetryMillis = 200;

class SocketWatch : public platform::DeviceWatch {
 public:
  SocketWatch(std::string socketPath, platform::DeviceEventHandler handler)
      : socketPath_(std::move(socketPath)), handler_(std::move(handler)) {
    if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // Subscribing before the thread starts means no change after construction is missed;
    // what is present already is known, not reported, as with the system's notifications.
    if (auto present = Subscribe()) known_.insert(present->begin(), present->end());
    thread_ = std::thread([this] { Run(); });
  }

  ~SocketWatch() override {
    if (stopPipe_[1] >= 0) {
      const char b = 'q';
      [[maybe_unused]] ssize_t n = write(stopPipe_[1], &b, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : stopPipe_) {
      if (fd >= 0) close(fd);
    }
  }

 private:
  std::optional<std::vector<std::string>> Subscribe() {
    auto channel = std::make_unique<SimChannel>(socketPath_, false, std::chrono::seconds(2));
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

  // False when the stop pipe became readable.
  bool Sleep(int millis) {
    pollfd p{stopPipe_[0], POLLIN, 0};
    return poll(&p, 1, millis) == 0;
  }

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
      pollfd p[2] = {{channel_->Fd(), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents) return;
      if (p[0].revents && !channel_->Fill()) {
        channel_.reset();
        for (const std::string& path : known_) Deliver(platform::DeviceEvent::kRemoval, path);
        known_.clear();
        if (!Sleep(kRetryMillis)) return;
      }
    }
  }

  const std::string socketPath_;
  platform::DeviceEventHandler handler_;
  int stopPipe_[2] = {-1, -1};
  std::unique_ptr<SimChannel> channel_;  // touched by the constructor, then only by the thread
  std::set<std::string> known_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<platform::DeviceWatch> WatchSim(const std::string& socketPath,
                                                platform::DeviceEventHandler handler) {
  return std::make_unique<SocketWatch>(socketPath, std::move(handler));
}

}  // namespace kestrava::emulator

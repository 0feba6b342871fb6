// Arrival and removal of the in-process keyboard's interfaces, delivered on a thread of the
// watch's own in the order the keyboard changed.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/thread_name.h"
#include "emulator/keyboard.h"
#include "emulator/sim_protocol.h"
#include "emulator/sim_transport.h"

namespace kestrava::emulator {
namespace {

// Two threads meet here. The keyboard's thread only queues events, under the keyboard's lock, and
// the watch's thread calls the handler.
class InProcessWatch : public platform::DeviceWatch {
 public:
  InProcessWatch(std::shared_ptr<Keyboard> keyboard, platform::DeviceEventHandler handler)
      : keyboard_(std::move(keyboard)), handler_(std::move(handler)) {
    listener_ = keyboard_->AddListener([this](bool arrived, const std::vector<std::string>& paths) {
      std::lock_guard lock(mutex_);
      // One change of the keyboard queues one event per path under a single lock, so two changes
      // never interleave.
      for (const std::string& p : paths) queue_.push_back({arrived, p});
      wake_.notify_one();
    });
    thread_ = std::thread([this] { Run(); });
  }

  ~InProcessWatch() override {
    // Must come first: listeners run under the keyboard's lock, so once this returns no call can
    // still use this object.
    keyboard_->RemoveListener(listener_);
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  struct Event {
    bool arrived;
    std::string path;
  };

  void Run() {
    NameThisThread("sim-watch");
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Stopping wins over waiting events, which are dropped; a handler already running is waited
      // for by the join.
      if (stopping_) return;
      Event e = std::move(queue_.front());
      queue_.pop_front();
      // The handler runs unlocked, so a keyboard change can queue events meanwhile instead of
      // blocking on a slow handler.
      lock.unlock();
      if (handler_) {
        handler_(e.arrived ? platform::DeviceEvent::kArrival : platform::DeviceEvent::kRemoval,
                 WidePathFromUtf8(e.path));
      }
      lock.lock();
    }
  }

  std::shared_ptr<Keyboard> keyboard_;
  platform::DeviceEventHandler handler_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> queue_;
  bool stopping_ = false;
  int listener_ = 0;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<platform::DeviceWatch> WatchInProcess(std::shared_ptr<Keyboard> keyboard,
                                                      platform::DeviceEventHandler handler) {
  // The constructor uses the keyboard at once, so null must be caught here.
  if (!keyboard) return nullptr;
  return std::make_unique<InProcessWatch>(std::move(keyboard), std::move(handler));
}

}  // namespace kestrava::emulator

// A process-wide system service that tests may replace: the system's own unless one was put in
// its place. The platform's service files share it, so that the OS files hold only their backend.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace kestrava::platform {

template <class Service>
class ServiceOverride {
 public:
  // The replacement when one is set, else system.
  std::shared_ptr<Service> Or(std::shared_ptr<Service> system) const {
    std::lock_guard lock(mutex_);
    return replacement_ ? replacement_ : std::move(system);
  }
  // nullptr gives the system's back.
  void Set(std::shared_ptr<Service> replacement) {
    std::lock_guard lock(mutex_);
    replacement_ = std::move(replacement);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Service> replacement_;
};

}  // namespace kestrava::platform

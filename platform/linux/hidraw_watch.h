// Arrival and removal of the operating system's HID interfaces on Linux: every collection path
// of a hidraw node that comes or goes, reported from a thread of the watch's own.
#pragma once

#include <memory>
#include <thread>

#include "platform/device_watch.h"
#include "platform/linux/hidraw_event_source.h"
#include "platform/linux/hidraw_path_cache.h"

namespace kestrava::platform {

class HidrawWatch : public DeviceWatch {
 public:
  // Watches udev's hidraw events; where no udev monitor can be had, the watch reports nothing.
  explicit HidrawWatch(DeviceEventHandler handler, HidrawRoots roots = {});
  // Watches the events of `source` (tests).
  HidrawWatch(DeviceEventHandler handler, HidrawRoots roots,
              std::unique_ptr<HidrawEventSource> source);
  ~HidrawWatch() override;
  HidrawWatch(const HidrawWatch&) = delete;
  HidrawWatch& operator=(const HidrawWatch&) = delete;

  // Whether events are being watched at all.
  bool watching() const { return source_ != nullptr; }

 private:
  void Run();
  void Dispatch(const HidrawEvent& event);

  DeviceEventHandler handler_;
  HidrawPathCache cache_;  // the watch thread's alone once it runs
  std::unique_ptr<HidrawEventSource> source_;
  int wake_[2] = {-1, -1};  // written on destruction to end the thread's poll
  std::thread thread_;
};

}  // namespace kestrava::platform

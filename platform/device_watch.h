// Arrival and removal of HID interfaces, reported with the interface's Windows-form path.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kestrava::platform {

enum class DeviceEvent { kArrival, kRemoval };

using DeviceEventHandler = std::function<void(DeviceEvent event, const std::wstring& path)>;

// Watching lasts as long as the object. The handler runs on the watch's own thread; a window
// that needs the event on its UI thread marshals it there. Destruction stops the watch and
// waits until no handler call is in progress.
class DeviceWatch {
 public:
  virtual ~DeviceWatch() = default;
};

}  // namespace kestrava::platform

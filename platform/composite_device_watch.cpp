// Joining watches: every part forwards through one mutex, so the handler sees one event at a
// time whichever part reports it.
#include "platform/composite_device_watch.h"

namespace kestrava::platform {

CompositeDeviceWatch::CompositeDeviceWatch(DeviceEventHandler handler,
                                           const std::vector<WatchFactory>& factories)
    : handler_(std::move(handler)) {
  for (const WatchFactory& factory : factories) {
    parts_.push_back(factory([this](DeviceEvent event, const std::wstring& path) {
      std::lock_guard<std::mutex> lock(handlerMutex_);
      handler_(event, path);
    }));
  }
}

CompositeDeviceWatch::~CompositeDeviceWatch() { parts_.clear(); }

}  // namespace kestrava::platform

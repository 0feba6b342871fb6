// Several device watches seen as one, whose handler is never called by two of them at once.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/device_watch.h"

namespace kestrava::platform {

class CompositeDeviceWatch : public DeviceWatch {
 public:
  using WatchFactory = std::function<std::unique_ptr<DeviceWatch>(DeviceEventHandler)>;

  // Starts one watch per factory, each handed a handler that forwards to `handler`.
  CompositeDeviceWatch(DeviceEventHandler handler, const std::vector<WatchFactory>& factories);
  // Stops every part (each waits for its own handler calls) before the handler goes.
  ~CompositeDeviceWatch() override;

 private:
  DeviceEventHandler handler_;
  std::mutex handlerMutex_;  // the parts report from threads of their own
  std::vector<std::unique_ptr<DeviceWatch>> parts_;
};

}  // namespace kestrava::platform

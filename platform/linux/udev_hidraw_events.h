// Arrival and removal of hidraw nodes as udev announces them.
#pragma once

#include <memory>

#include "platform/linux/hidraw_event_source.h"

struct udev;
struct udev_monitor;

namespace kestrava::platform {

class UdevHidrawEvents : public HidrawEventSource {
 public:
  // nullptr when no monitor can be set up (no netlink, as in some containers).
  static std::unique_ptr<UdevHidrawEvents> Open();
  ~UdevHidrawEvents() override;
  UdevHidrawEvents(const UdevHidrawEvents&) = delete;
  UdevHidrawEvents& operator=(const UdevHidrawEvents&) = delete;

  int fd() const override;
  std::optional<HidrawEvent> Receive() override;

 private:
  UdevHidrawEvents(udev* context, udev_monitor* monitor);

  udev* context_;
  udev_monitor* monitor_;
};

}  // namespace kestrava::platform

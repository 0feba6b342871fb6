// The udev monitor on the hidraw subsystem. Events come from the udev daemon when it runs, so
// that a node announced has its permissions in place; without one, straight from the kernel.
#include "platform/linux/udev_hidraw_events.h"

#include <libudev.h>
#include <unistd.h>

#include <cstring>

namespace kestrava::platform {

std::unique_ptr<UdevHidrawEvents> UdevHidrawEvents::Open() {
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  const char* source = access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, source);
  if (monitor == nullptr ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::unique_ptr<UdevHidrawEvents>(new UdevHidrawEvents(context, monitor));
}

UdevHidrawEvents::UdevHidrawEvents(udev* context, udev_monitor* monitor)
    : context_(context), monitor_(monitor) {}

UdevHidrawEvents::~UdevHidrawEvents() {
  udev_monitor_unref(monitor_);
  udev_unref(context_);
}

int UdevHidrawEvents::fd() const { return udev_monitor_get_fd(monitor_); }

std::optional<HidrawEvent> UdevHidrawEvents::Receive() {
  udev_device* device = udev_monitor_receive_device(monitor_);
  if (device == nullptr) return std::nullopt;
  HidrawEvent event;
  const char* action = udev_device_get_action(device);
  const char* name = udev_device_get_sysname(device);
  if (action != nullptr && std::strcmp(action, "add") == 0) {
    event.kind = HidrawEvent::Kind::kAdd;
  } else if (action != nullptr && std::strcmp(action, "remove") == 0) {
    event.kind = HidrawEvent::Kind::kRemove;
  }
  if (name != nullptr) event.node = name;
  udev_device_unref(device);
  return event;
}

}  // namespace kestrava::platform

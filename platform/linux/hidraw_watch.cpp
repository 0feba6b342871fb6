// The watch thread polls the event source and a wake-up pipe, so that destruction never waits
// for the next device event.
#include "platform/linux/hidraw_watch.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "core/diagnostics.h"
#include "core/thread_name.h"
#include "platform/linux/udev_hidraw_events.h"

namespace kestrava::platform {

HidrawWatch::HidrawWatch(DeviceEventHandler handler, HidrawRoots roots)
    : HidrawWatch(std::move(handler), std::move(roots), UdevHidrawEvents::Open()) {}

HidrawWatch::HidrawWatch(DeviceEventHandler handler, HidrawRoots roots,
                         std::unique_ptr<HidrawEventSource> source)
    : handler_(std::move(handler)), cache_(std::move(roots)), source_(std::move(source)) {
  if (!source_) {
    WarnPrint("hidraw watch: no udev monitor; device arrivals go unnoticed\n");
    return;
  }
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    WarnPrint("hidraw watch: no wake-up pipe; device arrivals go unnoticed\n");
    source_.reset();
    return;
  }
  // The source is already receiving: a node that appears from here on is reported, and the
  // nodes present now get their paths remembered for their removal.
  cache_.AddPresent();
  thread_ = std::thread([this] { Run(); });
}

HidrawWatch::~HidrawWatch() {
  if (thread_.joinable()) {
    const char byte = 0;
    while (write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

void HidrawWatch::Run() {
  NameThisThread("hid-watch");
  for (;;) {
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {source_->fd(), POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::perror("hidraw watch: poll");
      return;
    }
    if (fds[0].revents != 0) return;
    if (fds[1].revents & POLLIN) {
      if (auto event = source_->Receive()) Dispatch(*event);
    } else if (fds[1].revents != 0) {
      WarnPrint("hidraw watch: event source closed\n");
      return;
    }
  }
}

void HidrawWatch::Dispatch(const HidrawEvent& event) {
  switch (event.kind) {
    case HidrawEvent::Kind::kAdd:
      for (const std::wstring& path : cache_.Arrived(event.node)) {
        handler_(DeviceEvent::kArrival, path);
      }
      break;
    case HidrawEvent::Kind::kRemove:
      for (const std::wstring& path : cache_.Removed(event.node)) {
        handler_(DeviceEvent::kRemoval, path);
      }
      break;
    case HidrawEvent::Kind::kOther:
      break;
  }
}

}  // namespace kestrava::platform

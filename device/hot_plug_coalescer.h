// Arrivals and removals of HID interfaces gathered while they come in quick succession, and
// handed on as what they amount to. Each arrival of the keyboard costs a connection (version,
// profile, key tables: about 0.4 s), so a plug storm of hundreds of cycles, handed on one by
// one, would leave a queue of stale connections behind it; gathered, it becomes at most one
// removal and one arrival per interface, and the keyboard is connected once, as it is now.
#pragma once

#include <string>
#include <vector>

#include "platform/device_watch.h"

namespace kestrava::device {

// How long the notifications must pause before what they amount to is handed on: a storm's
// cycles come far closer together, a person's unplug and plug far further apart.
inline constexpr int kHotPlugQuietMs = 300;

class HotPlugCoalescer {
 public:
  struct Change {
    platform::DeviceEvent event;
    std::wstring path;
  };

  void Add(platform::DeviceEvent event, const std::wstring& path);

  // What the notifications since the last call amount to: a removal for every interface that
  // went away at least once, then an arrival for every one whose last notification was one,
  // each group in the order the interfaces first came up. Empties the gathered notifications.
  std::vector<Change> Drain();

  bool Empty() const { return seen_.empty(); }

 private:
  struct Seen {
    std::wstring path;
    bool removed = false;  // went away at least once: a connection to it is stale
    bool present = false;  // its last notification was an arrival
  };
  std::vector<Seen> seen_;
};

}  // namespace kestrava::device

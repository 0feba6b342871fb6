#include "device/hot_plug_coalescer.h"

#include <algorithm>

namespace kestrava::device {

void HotPlugCoalescer::Add(platform::DeviceEvent event, const std::wstring& path) {
  auto it = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.path == path; });
  if (it == seen_.end()) it = seen_.insert(seen_.end(), Seen{path});
  const bool arrival = event == platform::DeviceEvent::kArrival;
  if (!arrival) it->removed = true;
  it->present = arrival;
}

std::vector<HotPlugCoalescer::Change> HotPlugCoalescer::Drain() {
  std::vector<Change> changes;
  for (const Seen& s : seen_) {
    if (s.removed) changes.push_back({platform::DeviceEvent::kRemoval, s.path});
  }
  for (const Seen& s : seen_) {
    if (s.present) changes.push_back({platform::DeviceEvent::kArrival, s.path});
  }
  seen_.clear();
  return changes;
}

}  // namespace kestrava::device

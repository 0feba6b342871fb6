// The interface paths of each hidraw node while it is present. By the time a node's removal is
// reported its sysfs entry is gone, so its paths must have been kept from its arrival.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/linux/hidraw_node.h"

namespace kestrava::platform {

class HidrawPathCache {
 public:
  explicit HidrawPathCache(HidrawRoots roots) : roots_(std::move(roots)) {}

  // Remembers the paths of every node present now.
  void AddPresent();

  // The paths of a node that appeared, read from sysfs now and remembered; empty when the node
  // cannot be read.
  std::vector<std::wstring> Arrived(const std::string& node);

  // The paths remembered for a node that went away, which is then forgotten; empty when the
  // node was never seen.
  std::vector<std::wstring> Removed(const std::string& node);

 private:
  HidrawRoots roots_;
  std::map<std::string, std::vector<std::wstring>> paths_;
};

}  // namespace kestrava::platform

// Remembering the paths of present hidraw nodes between their arrival and their removal.
#include "platform/linux/hidraw_path_cache.h"

namespace kestrava::platform {

void HidrawPathCache::AddPresent() {
  for (const HidrawNode& node : HidrawNode::ListAll(roots_.sys)) {
    // Assignment replaces an entry kept under the same name, so a reused node name gets its
    // current paths.
    paths_[node.name] = node.InterfacePaths(roots_.dev);
  }
}

std::vector<std::wstring> HidrawPathCache::Arrived(const std::string& node) {
  auto read = HidrawNode::Read(roots_.sys, node);
  // A failed read leaves an earlier entry for this name in place.
  if (!read) return {};
  std::vector<std::wstring> paths = read->InterfacePaths(roots_.dev);
  paths_[node] = paths;
  return paths;
}

std::vector<std::wstring> HidrawPathCache::Removed(const std::string& node) {
  auto found = paths_.find(node);
  if (found == paths_.end()) return {};
  // Moved out before the erase, which destroys the stored vector.
  std::vector<std::wstring> paths = std::move(found->second);
  paths_.erase(found);
  return paths;
}

}  // namespace kestrava::platform

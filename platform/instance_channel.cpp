// What both systems' instance channels share: which names and lines they accept.
#include "platform/instance_channel.h"

namespace kestrava::platform {

namespace {

// Short enough for a Unix socket path below any sensible runtime folder, and for a pipe name.
constexpr size_t kMaxNameLength = 64;

}  // namespace

bool InstanceChannel::ValidName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength || name.front() == '.') return false;
  for (unsigned char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

bool InstanceChannel::ValidLine(const std::string& text) {
  return text.size() <= kMaxLine && text.find('\n') == std::string::npos;
}

}  // namespace kestrava::platform

// What both systems' instance channels share: which names and lines they accept, checked before
// either system's part runs.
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

std::unique_ptr<InstanceChannel> InstanceChannel::Listen(const std::string& name, Handler handler,
                                                         std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  error->clear();
  if (!ValidName(name)) {
    *error = "invalid channel name \"" + name + "\"";
    return nullptr;
  }
  return ListenOs(name, std::move(handler), error);
}

ChannelAnswer InstanceChannel::Ask(const std::string& name, const std::string& request,
                                   std::chrono::milliseconds limit, std::string* answer) {
  // The limit counts from the call: the checks and the system's preparations take from it.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (!ValidName(name) || !ValidLine(request)) return ChannelAnswer::kNobody;
  return AskOs(name, request, deadline, answer);
}

std::string InstanceChannel::Address(const std::string& name) {
  if (!ValidName(name)) return {};
  return OsAddress(name);
}

}  // namespace kestrava::platform

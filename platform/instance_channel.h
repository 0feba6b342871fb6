// A per-user local channel by which a running program answers later starts of itself: one
// process listens under a short name, others connect, send one request line and wait, for a
// bounded time, for one answer line. Linux: a Unix socket in the user's runtime folder; Windows:
// a local named pipe per user.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrava::platform {

// What asking the listener of a name came to.
enum class ChannelAnswer {
  kNobody,    // no listener: nobody is there, or what is there accepts no connection
  kAnswered,  // the listener answered within the limit
  kSilent,    // a listener took the request but gave no answer within the limit
};

// The listening end. Its thread sleeps in the system until a connection comes or the object
// goes, so an idle listener costs no processor time.
class InstanceChannel {
 public:
  // Gets a request line (without its line end) on the channel's thread; returns the answer line,
  // or nothing to close the connection unanswered. It must not wait for the thread that
  // destroys the channel.
  using Handler = std::function<std::optional<std::string>(const std::string& request)>;

  // Longest request or answer line; a longer request is dropped unanswered.
  static constexpr size_t kMaxLine = 64 * 1024;

  // Listens on `name` (letters, digits, '-', '_' and '.', not starting with '.', at most 64
  // characters). Null, with the reason in *error, when the name is invalid, the endpoint cannot be
  // made, or a live listener already has the name; an endpoint left by a listener that ended
  // without closing it (killed) is replaced.
  static std::unique_ptr<InstanceChannel> Listen(const std::string& name, Handler handler,
                                                 std::string* error);

  // Stops listening and removes the endpoint. Returns promptly, also while a request is being
  // read; once it has returned, the handler is not called again.
  ~InstanceChannel();
  InstanceChannel(const InstanceChannel&) = delete;
  InstanceChannel& operator=(const InstanceChannel&) = delete;

  // Sends `request` (one line, without line end) to the listener of `name` and waits at most
  // `limit` for its answer, which goes to *answer (may be null) when there is one.
  static ChannelAnswer Ask(const std::string& name, const std::string& request,
                           std::chrono::milliseconds limit, std::string* answer = nullptr);

  // Where the endpoint of `name` lives: the socket's path on Linux, the pipe's name on Windows
  // (UTF-8). Empty when the name is invalid or the system offers no place for it.
  static std::string Address(const std::string& name);

  // Whether `name` is one Listen accepts.
  static bool ValidName(const std::string& name);
  // Whether `text` can go as one request or answer line.
  static bool ValidLine(const std::string& text);

 private:
  struct Impl;
  explicit InstanceChannel(std::unique_ptr<Impl> impl);

  // Each system's part, once the name (and the request) passed the checks both share
  // (instance_channel.cpp). `error` is never null and starts empty.
  static std::unique_ptr<InstanceChannel> ListenOs(const std::string& name, Handler handler,
                                                   std::string* error);
  static ChannelAnswer AskOs(const std::string& name, const std::string& request,
                             std::chrono::steady_clock::time_point deadline, std::string* answer);
  static std::string OsAddress(const std::string& name);

  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrava::platform

/*
 * Talks to the daemon over a local stream socket, one request and reply at a time, or as a stream
 * of lines that the caller polls for. Public methods take mutex_ and the ones ending in Locked
 * expect it held. Received bytes collect in buffer_, from which lines and counted data are cut, so
 * whatever follows a reply stays for the next reader. Closing drops both the descriptor and the
 * buffer.
 */
#include "emulator/sim_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "core/diagnostics.h"
#include "core/text.h"
#include "emulator/sim_socket_trust.h"

namespace kestrava::emulator {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, for poll; 0 once it has passed.
int MillisLeft(Clock::time_point deadline) {
  // Fractions are cut off, so with 0.4 ms left poll looks once without waiting.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The time left is worked out anew after each interrupting signal, so signals cannot stretch the
// wait. A hang-up or socket error also returns true; the send or recv that follows then reports
// it.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, MillisLeft(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// A refused socket is said once per process and path: clients retry every enumeration.
void SayRefusedOnce(const std::string& path, const std::string& why) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::lock_guard lock(mutex);
  // Only the path is the key, so a later refusal of the same path for another reason stays silent.
  if (said.insert(path).second) WarnPrint(L"kbsim: %ls\n", WideFromUtf8(why).c_str());
}

}  // namespace

SimChannel::SimChannel(std::string socketPath, bool mayReconnect, std::chrono::milliseconds timeout)
    : path_(std::move(socketPath)), mayReconnect_(mayReconnect), timeout_(timeout) {}

SimChannel::~SimChannel() { Close(); }

bool SimChannel::Connect() {
  std::lock_guard lock(mutex_);
  return ConnectLocked();
}

std::string SimChannel::RefusedBecause() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

bool SimChannel::IsConnected() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

void SimChannel::Close() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

// The descriptor stays the channel's own, and is -1 while not connected.
int SimChannel::Fd() const {
  std::lock_guard lock(mutex_);
  return fd_;
}

bool SimChannel::ConnectLocked() {
  if (fd_ >= 0) return true;
  // everConnected_ is set only on success, so even a channel that may not reconnect can retry
  // until its first connection.
  if (everConnected_ && !mayReconnect_) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its terminating zero: with Linux's 108-byte sun_path, 107 bytes is the
  // longest accepted.
  if (path_.empty() || path_.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  // Whose socket it is, then (a link or the file may change in between) whose process answers.
  if (!IsTrustedSocket(path_, &refused_)) {
    if (!refused_.empty()) SayRefusedOnce(path_, refused_);
    return false;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A local stream socket connects at once or fails at once (no listener: ECONNREFUSED).
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return false;
  }
  // fd_ is set only after this check, so a refused peer never receives a request and the channel
  // still counts as unconnected.
  if (!IsTrustedPeer(fd, &refused_)) {
    SayRefusedOnce(path_, refused_);
    close(fd);
    return false;
  }
  fd_ = fd;
  everConnected_ = true;
  buffer_.clear();
  return true;
}

void SimChannel::CloseLocked() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.clear();
}

bool SimChannel::SendLocked(std::string_view data, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that could end the
    // process. MSG_DONTWAIT makes a full socket buffer return EAGAIN, so the waiting happens in
    // WaitFor, under the deadline.
    const ssize_t n =
        send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd_, POLLOUT, deadline)) return false;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// Appends what one recv yields, at most 4096 bytes. Callers that need more call again with the
// same deadline.
SimChannel::FillResult SimChannel::FillLocked(Clock::time_point deadline) {
  if (!WaitFor(fd_, POLLIN, deadline)) return FillResult::kNothing;
  char chunk[4096];
  for (;;) {
    const ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      buffer_.append(chunk, static_cast<size_t>(n));
      return FillResult::kData;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return FillResult::kNothing;
    return FillResult::kClosed;  // end of stream, or an error
  }
}

// With "ok\narrival x\n" buffered, this returns "ok" and leaves "arrival x\n". A line split over
// several reads is put together in buffer_ first.
std::optional<std::string> SimChannel::ReadLineLocked(Clock::time_point deadline) {
  for (;;) {
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (FillLocked(deadline) != FillResult::kData) return std::nullopt;
  }
}

// The lock is held for the whole exchange, so replies cannot be mixed up between threads, but
// Close from another thread waits until it is over.
std::optional<SimChannel::Reply> SimChannel::Request(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!ConnectLocked()) return std::nullopt;
  const auto deadline = Clock::now() + timeout_;
  std::string request(line);
  request += '\n';
  // Closing on failure matters: a late reply left on the connection would be taken for the answer
  // to the next request.
  auto fail = [this]() -> std::optional<Reply> {
    CloseLocked();
    return std::nullopt;
  };
  if (!SendLocked(request, deadline)) return fail();
  std::optional<std::string> head = ReadLineLocked(deadline);
  if (!head) return fail();
  Reply reply;
  if (*head == "ok" || head->rfind("ok ", 0) == 0) {
    reply.ok = true;
    reply.text = head->size() > 3 ? head->substr(3) : "";
  } else if (*head == "err" || head->rfind("err ", 0) == 0) {
    // An err reply leaves ok false but is a complete exchange, so the connection stays open.
    reply.text = head->size() > 4 ? head->substr(4) : "";
  } else if (head->rfind("data ", 0) == 0) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(head->c_str() + 5, &end, 10);
    // The rest of the line must be a number of at most 64 MiB. "data 12" passes and 12 bytes are
    // awaited after the newline; "data 12x" and "data " fail.
    if (end == head->c_str() + 5 || *end != '\0' || n > (64u << 20)) return fail();
    while (buffer_.size() < n) {
      if (FillLocked(deadline) != FillResult::kData) return fail();
    }
    reply.ok = true;
    reply.text = buffer_.substr(0, n);
    buffer_.erase(0, n);
  } else {
    return fail();  // not our daemon, or out of step with it
  }
  return reply;
}

// Uses the current time as deadline, so it never waits for data. True means still connected, not
// that something came. Take buffered lines before calling again, since finding the end of the
// stream empties buffer_.
bool SimChannel::Fill() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return false;
  if (FillLocked(Clock::now()) == FillResult::kClosed) {
    CloseLocked();
    return false;
  }
  return true;
}

// Looks only at what Fill or Request already buffered. An incomplete line stays there until its
// newline arrives.
std::optional<std::string> SimChannel::TakeLine() {
  std::lock_guard lock(mutex_);
  if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
    std::string line = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
    return line;
  }
  return std::nullopt;
}

}  // namespace kestrava::emulator

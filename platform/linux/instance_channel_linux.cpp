// The instance channel on Linux: a Unix stream socket in the user's runtime folder, guarded by a
// lock file beside it. The listener holds the lock for its whole life, so a socket whose lock is
// free was left by a listener that died and may be replaced, and a live one never is; the
// kernel drops the lock of a killed process.
#include "platform/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

namespace kestrava::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The fallback where no usable $XDG_RUNTIME_DIR is set: a folder of our own under /tmp. Fixed
// rather than $TMPDIR, so every process of the user finds the same place.
constexpr const char* kFallbackFolderPrefix = "/tmp/kestrava-runtime-";
constexpr const char* kLockSuffix = ".lock";
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;
constexpr int kBacklog = 8;
// How long a connected peer may take to send its request. Each connection is served on a thread
// of its own, so one that connects and says nothing holds only itself.
constexpr std::chrono::milliseconds kRequestTimeout{1000};
// Connections served at once; more wait in the backlog until one ends. A bound, so that a peer
// opening connections in a loop cannot make us start threads without end.
constexpr size_t kMaxServedAtOnce = 32;
constexpr size_t kReadChunk = 4096;
constexpr int kLockAttempts = 16;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Ours alone: a real folder (not a link to one), owned by us, closed to everyone else.
bool IsPrivateFolder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool FitsSocketPath(const std::string& path) {
  return path.size() < sizeof(sockaddr_un{}.sun_path);
}

std::string FallbackFolder() { return kFallbackFolderPrefix + std::to_string(geteuid()); }

// $XDG_RUNTIME_DIR when it is absolute, private and short enough for the socket's path;
// otherwise our own folder under /tmp, which is not checked here.
std::string ChosenFolder(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    struct stat st {};
    const std::string folder = runtime;
    // The variable is the user's own setting, so a link there is followed.
    if (stat(folder.c_str(), &st) == 0 && IsPrivateFolder(st) &&
        FitsSocketPath(folder + "/" + name)) {
      return folder;
    }
  }
  return FallbackFolder();
}

// The chosen folder, ready for use: the fallback made when absent, and refused when someone
// else made it or it lets others in (then they could replace our socket with theirs). The
// runtime folder was checked when it was chosen.
bool PrepareFolder(const std::string& folder, bool create, std::string* error) {
  if (folder != FallbackFolder()) return true;
  if (create && mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
    *error = Errno("cannot make " + folder);
    return false;
  }
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) {
    *error = Errno(folder);
    return false;
  }
  if (!IsPrivateFolder(st)) {
    *error = folder + " is not a private folder of this user";
    return false;
  }
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  if (!FitsSocketPath(path)) return false;
  *address = {};
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether a listener accepts connections at path (a killed one's socket refuses them).
bool SomeoneListens(const sockaddr_un& address) {
  Fd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe.valid()) return false;
  const int rc = connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // A full queue (EAGAIN) means a listener that is busy, not an absent one.
  return rc == 0 || errno == EAGAIN;
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Takes the lock file at path for good. The listener that held it before removes it when it
// ends, so a lock taken on a file that is no longer the one at path is worth nothing: then
// again, on the file there now. False with an empty *error when a live listener holds it.
bool TakeLock(const std::string& path, Fd* lock, std::string* error) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode));
    if (!fd.valid()) {
      *error = Errno("cannot open " + path);
      return false;
    }
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) *error = Errno("cannot lock " + path);
      return false;
    }
    struct stat held {};
    struct stat there {};
    if (fstat(fd.get(), &held) == 0 && lstat(path.c_str(), &there) == 0 &&
        held.st_dev == there.st_dev && held.st_ino == there.st_ino) {
      *lock = std::move(fd);
      return true;
    }
  }
  *error = path + ": the lock file keeps changing";
  return false;
}

enum class LineResult { kLine, kClosed, kTimedOut, kStopped, kTooLong };

// Reads one line from a non-blocking socket until the deadline, or until stopFd (when given)
// becomes readable.
LineResult ReadLine(int fd, int stopFd, Clock::time_point deadline, std::string* line) {
  std::string buffer;
  for (;;) {
    if (const size_t end = buffer.find('\n'); end != std::string::npos) {
      *line = buffer.substr(0, end);
      return LineResult::kLine;
    }
    if (buffer.size() > InstanceChannel::kMaxLine) return LineResult::kTooLong;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return LineResult::kTimedOut;
    const int ready = poll(fds, stopFd >= 0 ? 2 : 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return LineResult::kClosed;
    if (ready == 0) return LineResult::kTimedOut;
    if (stopFd >= 0 && fds[1].revents != 0) return LineResult::kStopped;
    char chunk[kReadChunk];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return LineResult::kClosed;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

bool SendLine(int fd, const std::string& text) {
  const std::string line = text + "\n";
  // The line is far smaller than a socket's buffer, so one send takes it whole.
  return send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
}

}  // namespace

struct InstanceChannel::Impl {
  Handler handler;
  std::string path;
  std::string lockPath;
  Fd lock;
  Fd listener;
  Fd wake;  // an eventfd: readable once the channel is being destroyed
  std::atomic<bool> stopping{false};
  std::thread thread;

  // One served connection; done once its thread has nothing left to do but end.
  struct Connection {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::list<Connection> connections;  // only the listening thread touches the list

  void Run();
  void Serve(int client);
  // Joins the connections that are done; with `all`, every one, waiting for those still served.
  void Reap(bool all);
};

void InstanceChannel::Impl::Reap(bool all) {
  for (auto it = connections.begin(); it != connections.end();) {
    if (all || it->done.load()) {
      it->thread.join();
      it = connections.erase(it);
    } else {
      ++it;
    }
  }
}

void InstanceChannel::Impl::Run() {
  // A connection ends within kRequestTimeout unless its handler runs: while the most are served,
  // the listener looks again at that interval rather than accepting more.
  constexpr int kBusyLookMs = 50;
  for (;;) {
    Reap(false);
    const bool full = connections.size() >= kMaxServedAtOnce;
    pollfd fds[2] = {{wake.get(), POLLIN, 0}, {listener.get(), POLLIN, 0}};
    // No time-out while there is room: the thread sleeps until a peer connects or the channel is
    // destroyed.
    const int ready = poll(fds, full ? 1 : 2, full ? kBusyLookMs : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[0].revents != 0) break;
    if (full || ready == 0) continue;
    if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
    const int client = accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) continue;
    Connection& connection = connections.emplace_back();
    connection.thread = std::thread([this, client, &connection] {
      Fd owned(client);
      Serve(owned.get());
      owned.Reset();
      connection.done.store(true);
    });
  }
  // Each ends promptly: the wake descriptor stays readable, which stops their reads.
  Reap(true);
}

void InstanceChannel::Impl::Serve(int client) {
  // The folder keeps other users out already; the peer's identity is checked as well, so a
  // folder opened up by mistake still lets nobody else in.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
    return;
  }
  std::string request;
  if (ReadLine(client, wake.get(), Clock::now() + kRequestTimeout, &request) != LineResult::kLine) {
    return;
  }
  if (stopping.load()) return;
  const std::optional<std::string> answer = handler(request);
  if (answer && ValidLine(*answer)) SendLine(client, *answer);
}

InstanceChannel::InstanceChannel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InstanceChannel::~InstanceChannel() {
  impl_->stopping.store(true);
  const uint64_t one = 1;
  if (write(impl_->wake.get(), &one, sizeof one) != sizeof one) {
    // An eventfd's counter cannot overflow from one write; should it fail all the same,
    // shutting the socket down wakes the thread as well.
    shutdown(impl_->listener.get(), SHUT_RDWR);
  }
  if (impl_->thread.joinable()) impl_->thread.join();
  // Both removed while the lock is still held: no new listener can have made either meanwhile.
  unlink(impl_->path.c_str());
  unlink(impl_->lockPath.c_str());
}

std::unique_ptr<InstanceChannel> InstanceChannel::ListenOs(const std::string& name, Handler handler,
                                                           std::string* error) {
  const std::string folder = ChosenFolder(name);
  if (!PrepareFolder(folder, true, error)) return nullptr;

  auto impl = std::make_unique<Impl>();
  impl->handler = std::move(handler);
  impl->path = folder + "/" + name;
  sockaddr_un address{};
  if (!FillAddress(impl->path, &address)) {
    *error = impl->path + ": path too long for a socket";
    return nullptr;
  }

  impl->lockPath = impl->path + kLockSuffix;
  if (!TakeLock(impl->lockPath, &impl->lock, error)) {
    if (error->empty()) *error = impl->path + ": another listener has this name";
    return nullptr;
  }
  // A listener that takes no lock (an older build of ours) is live all the same.
  if (SomeoneListens(address)) {
    *error = impl->path + ": another listener has this name";
    return nullptr;
  }
  if (unlink(impl->path.c_str()) != 0 && errno != ENOENT) {
    *error = Errno("cannot remove the stale " + impl->path);
    return nullptr;
  }

  impl->listener = Fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!impl->listener.valid()) {
    *error = Errno("socket");
    return nullptr;
  }
  if (bind(impl->listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
      0) {
    *error = Errno("cannot bind " + impl->path);
    return nullptr;
  }
  // The folder already shuts others out; the file's own mode does not depend on the umask.
  if (chmod(impl->path.c_str(), kPrivateFileMode) != 0 ||
      listen(impl->listener.get(), kBacklog) != 0) {
    *error = Errno("cannot listen on " + impl->path);
    unlink(impl->path.c_str());
    return nullptr;
  }
  impl->wake = Fd(eventfd(0, EFD_CLOEXEC));
  if (!impl->wake.valid()) {
    *error = Errno("eventfd");
    unlink(impl->path.c_str());
    return nullptr;
  }
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->Run(); });
  return std::unique_ptr<InstanceChannel>(new InstanceChannel(std::move(impl)));
}

ChannelAnswer InstanceChannel::AskOs(const std::string& name, const std::string& request,
                                     Clock::time_point deadline, std::string* answer) {
  const std::string folder = ChosenFolder(name);
  std::string ignored;
  if (!PrepareFolder(folder, false, &ignored)) return ChannelAnswer::kNobody;
  sockaddr_un address{};
  if (!FillAddress(folder + "/" + name, &address)) return ChannelAnswer::kNobody;

  // A full queue (EAGAIN) is a listener that has not yet taken the connections before ours:
  // tried again until the limit. Absent (ENOENT) or left by a dead listener (ECONNREFUSED):
  // nobody.
  constexpr std::chrono::milliseconds kQueueFullRetry{10};
  Fd fd;
  for (;;) {
    fd = Fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return ChannelAnswer::kNobody;
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    if (errno != EAGAIN) return ChannelAnswer::kNobody;
    if (Clock::now() + kQueueFullRetry >= deadline) return ChannelAnswer::kSilent;
    std::this_thread::sleep_for(kQueueFullRetry);
  }
  if (!SendLine(fd.get(), request)) return ChannelAnswer::kSilent;
  std::string line;
  if (ReadLine(fd.get(), -1, deadline, &line) != LineResult::kLine) return ChannelAnswer::kSilent;
  if (answer != nullptr) *answer = line;
  return ChannelAnswer::kAnswered;
}

std::string InstanceChannel::OsAddress(const std::string& name) {
  return ChosenFolder(name) + "/" + name;
}

}  // namespace kestrava::platform

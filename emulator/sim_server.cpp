/*
 * Serves the keyboard over a local stream socket, with a thread for each accepted client. Start
 * must succeed before Run, which accepts connections; Serve then reads lines and passes them to
 * Answer, until "watch" hands the connection to Watch for good. The threads share the keyboard and
 * the stop pipe. A byte written to that pipe is not read back, so it wakes the accept loop and the
 * waiting client threads alike.
 */
#include "emulator/sim_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "core/thread_name.h"
#include "emulator/keyboard_interfaces.h"
#include "emulator/sim_protocol.h"
#include "emulator/sim_requests.h"
#include "emulator/sim_socket_trust.h"

namespace kestrava::emulator {
namespace {

constexpr mode_t kSocketMode = 0600;

// Waits without a time limit until fd is ready or a stop is asked; the stop wins when both are.
// True also covers an error or hang-up on fd, which the caller's next send or recv then meets.
bool PollOne(int fd, short events, int stopFd, bool* stopped) {
  for (;;) {
    pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    const int n = poll(p, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (p[1].revents) {
      *stopped = true;
      return false;
    }
    return true;
  }
}

bool SendAll(int fd, const std::string& data, int stopFd) {
  size_t sent = 0;
  while (sent < data.size()) {
    // Tried before any wait, so a short reply can still go out after a stop was asked. A full
    // socket buffer leads to PollOne, where the stop ends the sending. MSG_NOSIGNAL turns a
    // vanished client into an error instead of SIGPIPE.
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      bool stopped = false;
      if (!PollOne(fd, POLLOUT, stopFd, &stopped)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Keeps the bytes after a newline for the next call, so a client may send several requests at
// once. Text without a closing newline at the end of the stream is dropped.
class LineReader {
 public:
  LineReader(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) {}

  std::optional<std::string> Next() {
    for (;;) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (buffer_.size() > 1 << 16) return std::nullopt;  // no request is that long
      bool stopped = false;
      if (!PollOne(fd_, POLLIN, stopFd_, &stopped)) return std::nullopt;
      char chunk[4096];
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  int stopFd_;
  std::string buffer_;
};

}  // namespace

SimServer::SimServer(std::shared_ptr<Keyboard> keyboard, std::string socketPath)
    : keyboard_(std::move(keyboard)), path_(std::move(socketPath)) {}

// Also cleans up after a Start that failed halfway. After Run the client list is empty and the
// socket file already removed.
SimServer::~SimServer() {
  RequestStop();
  {
    std::lock_guard lock(clientsMutex_);
    for (auto& c : clients_) {
      if (c->thread.joinable()) c->thread.join();
      if (c->fd >= 0) close(c->fd);
    }
    clients_.clear();
  }
  if (listenFd_ >= 0) close(listenFd_);
  if (ownsSocketFile_) unlink(path_.c_str());
  for (int fd : stopPipe_) {
    if (fd >= 0) close(fd);
  }
}

bool SimServer::Start(std::string* error) {
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The terminator needs room too: with the 108 bytes of sun_path on Linux, the longest path has
  // 107.
  if (path_.empty() || path_.size() >= sizeof addr.sun_path) {
    return fail("socket path empty or longer than " + std::to_string(sizeof addr.sun_path - 1));
  }
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::strerror(errno));

  struct stat st {};
  // lstat does not follow links, so a symbolic link to a socket is refused as not a socket.
  if (lstat(path_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail(path_ + " exists and is not a socket");
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answered =
        probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) close(probe);
    if (answered) return fail("another kbsim serves " + path_);
    unlink(path_.c_str());  // left behind by a daemon that died
  }
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail(std::strerror(errno));
  if (bind(listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    return fail("bind " + path_ + ": " + std::strerror(errno));
  }
  // Set once bind has made the file, so when Start is refused because another daemon answers, the
  // destructor does not unlink that daemon's socket.
  ownsSocketFile_ = true;
  // Ours alone, whatever the folder and the umask allow; a peer that came in before this is
  // still checked as it connects.
  if (chmod(path_.c_str(), kSocketMode) != 0)
    return fail("chmod " + path_ + ": " + std::strerror(errno));
  if (listen(listenFd_, 16) != 0) return fail(std::strerror(errno));
  return true;
}

// Just a write to a pipe, which a signal handler may do. The pipe does not block, and a write that
// fails because it is full loses nothing, as it is readable already.
void SimServer::RequestStop() {
  if (stopPipe_[1] >= 0) {
    const char b = 'q';
    [[maybe_unused]] ssize_t n = write(stopPipe_[1], &b, 1);
  }
}

void SimServer::ReapFinished() {
  std::lock_guard lock(clientsMutex_);
  for (auto it = clients_.begin(); it != clients_.end();) {
    // Serve sets done as its last step, so the join is short. Closing after it keeps the
    // descriptor number from being reused while the thread still works with it.
    if ((*it)->done) {
      (*it)->thread.join();
      close((*it)->fd);
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
}

void SimServer::Run() {
  while (listenFd_ >= 0) {
    bool stopped = false;
    if (!PollOne(listenFd_, POLLIN, stopPipe_[0], &stopped)) break;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Only our own user's programs drive this keyboard.
    std::string stranger;
    if (!IsTrustedPeer(fd, &stranger)) {
      close(fd);
      continue;
    }
    ReapFinished();
    auto client = std::make_unique<Client>();
    client->fd = fd;
    Client* raw = client.get();
    std::lock_guard lock(clientsMutex_);
    clients_.push_back(std::move(client));
    raw->thread = std::thread([this, raw] { Serve(raw); });
  }
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
  if (ownsSocketFile_) unlink(path_.c_str());
  ownsSocketFile_ = false;
  // Every client thread polls the stop pipe, which stays readable from now on.
  RequestStop();
  // Held through the joins, so Serve and what it calls must not take clientsMutex_, or this would
  // deadlock.
  std::lock_guard lock(clientsMutex_);
  for (auto& c : clients_) {
    c->thread.join();
    close(c->fd);
  }
  clients_.clear();
}

void SimServer::Serve(Client* client) {
  NameThisThread("kbsim-client");
  LineReader reader(client->fd, stopPipe_[0]);
  while (auto line = reader.Next()) {
    if (*line == "watch") {
      Watch(client->fd);
      break;
    }
    if (!Answer(client->fd, *line)) break;
  }
  client->done = true;
}

void SimServer::Watch(int fd) {
  struct Queue {
    std::mutex mutex;
    std::deque<std::string> lines;
    int wake[2] = {-1, -1};
  } queue;
  if (pipe2(queue.wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  std::vector<std::string> present;
  // Runs under the keyboard's lock: queue and wake, nothing more.
  const int id = keyboard_->AddListener(
      [&queue](bool arrived, const std::vector<std::string>& paths) {
        std::lock_guard lock(queue.mutex);
        for (const std::string& p : paths) {
          queue.lines.push_back((arrived ? "arrival " : "removal ") + p + "\n");
        }
        const char b = 'e';
        [[maybe_unused]] ssize_t n = write(queue.wake[1], &b, 1);
      },
      &present);
  // Events that arrive from here on wait in the queue until the snapshot is sent, so a watcher
  // gets the present paths first.
  std::string snapshot;
  for (const std::string& p : present) snapshot += p + "\n";
  bool alive = SendAll(fd, SimDataReply(snapshot), stopPipe_[0]);
  while (alive) {
    pollfd p[3] = {{fd, POLLIN, 0}, {queue.wake[0], POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[2].revents) break;
    if (p[0].revents) {
      char chunk[256];
      const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;  // the watcher left
    }
    if (p[1].revents) {
      char drain[64];
      // The pipe is emptied before the queue is taken. The other way round, a line queued in
      // between could lose its wake-up byte and wait for the next event.
      while (read(queue.wake[0], drain, sizeof drain) > 0) {
      }
      std::string out;
      {
        std::lock_guard lock(queue.mutex);
        for (const std::string& l : queue.lines) out += l;
        queue.lines.clear();
      }
      alive = SendAll(fd, out, stopPipe_[0]);
    }
  }
  // The listener refers to queue on this stack, so it must be removed before the pipe is closed
  // and the function returns.
  keyboard_->RemoveListener(id);
  close(queue.wake[0]);
  close(queue.wake[1]);
}

bool SimServer::Answer(int fd, const std::string& line) {
  const SimAnswer answer = AnswerSimRequest(*keyboard_, line);
  // Sent before RequestStop, because a readable stop pipe would cut off a reply that has to wait
  // for buffer space.
  const bool sent = SendAll(fd, answer.reply, stopPipe_[0]);
  if (!answer.keepGoing) RequestStop();
  return sent && answer.keepGoing;
}

}  // namespace kestrava::emulator

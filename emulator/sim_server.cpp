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
#include "emulator/sim_socket_trust.h"

namespace kestrava::emulator {
namespace {

constexpr mode_t kSocketMode = 0600;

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

bool ParseNumber(const std::string& text, uint64_t& out, int base = 10) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoull(text.c_str(), &end, base);
  return errno == 0 && end && *end == '\0';
}

std::optional<KeyboardInterface> InterfaceOf(uint64_t iface, uint64_t col) {
  for (const KeyboardInterface& k : KeyboardInterfaces()) {
    if (static_cast<uint64_t>(k.interfaceNumber) == iface &&
        static_cast<uint64_t>(k.collection) == col) {
      return k;
    }
  }
  return std::nullopt;
}

std::string Ok(const std::string& text = "") { return text.empty() ? "ok\n" : "ok " + text + "\n"; }
std::string Err(const std::string& text) { return "err " + text + "\n"; }
std::string Data(const std::string& block) {
  return "data " + std::to_string(block.size()) + "\n" + block;
}

}  // namespace

SimServer::SimServer(std::shared_ptr<Keyboard> keyboard, std::string socketPath)
    : keyboard_(std::move(keyboard)), path_(std::move(socketPath)) {}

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
  if (path_.empty() || path_.size() >= sizeof addr.sun_path) {
    return fail("socket path empty or longer than " + std::to_string(sizeof addr.sun_path - 1));
  }
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::strerror(errno));

  struct stat st {};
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
  ownsSocketFile_ = true;
  // Ours alone, whatever the folder and the umask allow; a peer that came in before this is
  // still checked as it connects.
  if (chmod(path_.c_str(), kSocketMode) != 0)
    return fail("chmod " + path_ + ": " + std::strerror(errno));
  if (listen(listenFd_, 16) != 0) return fail(std::strerror(errno));
  return true;
}

void SimServer::RequestStop() {
  if (stopPipe_[1] >= 0) {
    const char b = 'q';
    [[maybe_unused]] ssize_t n = write(stopPipe_[1], &b, 1);
  }
}

void SimServer::ReapFinished() {
  std::lock_guard lock(clientsMutex_);
  for (auto it = clients_.begin(); it != clients_.end();) {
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
  std::string snapshot;
  for (const std::string& p : present) snapshot += p + "\n";
  bool alive = SendAll(fd, Data(snapshot), stopPipe_[0]);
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
  keyboard_->RemoveListener(id);
  close(queue.wake[0]);
  close(queue.wake[1]);
}

bool SimServer::Answer(int fd, const std::string& line) {
  const std::vector<std::string> w = SplitWords(line);
  const std::string cmd = w.empty() ? "" : w[0];
  std::string reply;
  uint64_t a = 0, b = 0, g = 0;
  // set/get/caps name their handle as interface, collection and generation.
  auto handle = [&](size_t words) {
    return w.size() == words && ParseNumber(w[1], a) && ParseNumber(w[2], b) &&
           ParseNumber(w[3], g);
  };
  bool keepGoing = true;
  if (cmd == "hello") {
    reply = Ok("kbsim 1");
  } else if (cmd == "list") {
    std::string block;
    for (const std::string& p : keyboard_->PresentPaths()) block += p + "\n";
    reply = Data(block);
  } else if (cmd == "open" && line.size() > 5) {
    const auto k = FindKeyboardInterface(std::string_view(line).substr(5));
    const auto gen = keyboard_->OpenHandle();
    if (k && gen) {
      reply = Ok(std::to_string(k->interfaceNumber) + " " + std::to_string(k->collection) + " " +
                 std::to_string(*gen));
    } else if (k) {
      reply = Err("no such device (the keyboard is unplugged)");
    } else {
      reply = Err("no such interface");
    }
  } else if ((cmd == "set" || cmd == "get") && handle(5)) {
    std::vector<uint8_t> bytes;
    if (!BytesFromHex(w[4], bytes) || bytes.empty() || bytes.size() > kMaxSimReport) {
      reply = Err("bad report");
    } else if (cmd == "set") {
      const bool ok = keyboard_->SetFeature(g, static_cast<int>(a), static_cast<int>(b),
                                            bytes.data(), bytes.size());
      reply = ok ? Ok() : Err(keyboard_->FailedReportReason(g));
    } else {
      const bool ok = keyboard_->GetFeature(g, static_cast<int>(a), static_cast<int>(b),
                                            bytes.data(), bytes.size());
      reply = ok ? Ok(HexFromBytes(bytes.data(), bytes.size()))
                 : Err(keyboard_->FailedReportReason(g));
    }
  } else if (cmd == "attr" && w.size() == 2 && ParseNumber(w[1], g)) {
    if (const auto version = keyboard_->DeviceVersion(g)) {
      char text[32];
      std::snprintf(text, sizeof text, "%04x %04x %04x", kSimVendorId, kSimProductId, *version);
      reply = Ok(text);
    } else {
      reply = Err("handle gone");
    }
  } else if (cmd == "caps" && handle(4)) {
    const auto k = InterfaceOf(a, b);
    if (k && keyboard_->DeviceVersion(g)) {
      reply = Ok(std::to_string(k->usage) + " " + std::to_string(k->usagePage) + " " +
                 std::to_string(k->inputReportByteLength) + " " +
                 std::to_string(k->outputReportByteLength) + " " +
                 std::to_string(k->featureReportByteLength));
    } else {
      reply = Err("handle gone");
    }
  } else if (cmd == "string" && w.size() == 3 && ParseNumber(w[2], g)) {
    const auto product = keyboard_->ProductString(g);
    if (!product) {
      reply = Err("handle gone");
    } else if (w[1] == "product") {
      reply = Ok(*product);
    } else if (w[1] == "manufacturer") {
      reply = Ok(std::string(kSimManufacturer));
    } else {
      reply = Err("no such string");  // the keyboard has no serial number
    }
  } else if (cmd == "plug" && w.size() == 1) {
    keyboard_->Plug();
    reply = Ok();
  } else if (cmd == "unplug" && w.size() == 1) {
    keyboard_->Unplug();
    reply = Ok();
  } else if (cmd == "state" && w.size() == 1) {
    reply = Data(keyboard_->StateJson());
  } else if (cmd == "log" && w.size() == 1) {
    std::string block;
    for (const ReportLogEntry& e : keyboard_->Log()) block += FormatLogLine(e) + "\n";
    reply = Data(block);
  } else if (cmd == "clearlog" && w.size() == 1) {
    keyboard_->ClearLog();
    reply = Ok();
  } else if (cmd == "fail" && w.size() == 3 && (w[1] == "set" || w[1] == "get") &&
             ParseNumber(w[2], a) && a <= 1000000) {
    if (w[1] == "set") {
      keyboard_->FailNextSets(static_cast<int>(a));
    } else {
      keyboard_->FailNextGets(static_cast<int>(a));
    }
    reply = Ok();
  } else if (cmd == "latency" && w.size() == 2 && ParseNumber(w[1], a) && a <= 10000000) {
    keyboard_->SetLatency(std::chrono::microseconds(a));
    reply = Ok();
  } else if (cmd == "version" && w.size() == 2 && ParseNumber(w[1], a, 16) && a <= 0xFFFF) {
    keyboard_->SetFirmwareVersion(static_cast<uint16_t>(a));
    reply = Ok();
  } else if (cmd == "erase-ms" && w.size() == 2 && ParseNumber(w[1], a) && a <= 3600000) {
    keyboard_->SetEraseTime(std::chrono::milliseconds(a));
    reply = Ok();
  } else if (cmd == "profile" && w.size() == 2 && ParseNumber(w[1], a) && a >= 1 && a <= 3) {
    keyboard_->PressProfileKey(static_cast<int>(a));
    reply = Ok();
  } else if (cmd == "quit" && w.size() == 1) {
    reply = Ok();
    keepGoing = false;
  } else {
    reply = Err("unknown or malformed request");
  }
  const bool sent = SendAll(fd, reply, stopPipe_[0]);
  if (!keepGoing) RequestStop();
  return sent && keepGoing;
}

}  // namespace kestrava::emulator

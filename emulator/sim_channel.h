// One client connection to the kbsim daemon's socket: a request line and its reply, or a stream
// of event lines. Every wait has a time-out, so a daemon that went away or hangs makes calls
// fail instead of blocking. Only a socket of our own user's daemon is talked to
// (sim_socket_trust.h); another user's is refused, once said on standard error.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava::emulator {

class SimChannel {
 public:
  struct Reply {
    bool ok = false;
    std::string text;  // the rest of an "ok" or "err" line, or the block of a "data" reply
  };

  // A channel that may reconnect opens a new connection when the last one broke; one that may
  // not stays dead once its connection is gone (a handle of a daemon that went away must never
  // talk to the next one).
  SimChannel(std::string socketPath, bool mayReconnect,
             std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~SimChannel();
  SimChannel(const SimChannel&) = delete;
  SimChannel& operator=(const SimChannel&) = delete;

  bool Connect();
  bool IsConnected() const;
  // Why the last connection was refused (a socket or daemon of another user); empty when it
  // was not, or nothing answered.
  std::string RefusedBecause() const;
  void Close();

  // nullopt when the daemon cannot be reached or broke off; the connection is then closed.
  std::optional<Reply> Request(std::string_view line);

  // Stream side, for one reader thread: the descriptor to poll, one read of what is available
  // (false at end of stream or error, closing the connection; true when merely nothing was
  // there yet) and the next complete line.
  int Fd() const;
  bool Fill();
  std::optional<std::string> TakeLine();

 private:
  bool ConnectLocked();
  void CloseLocked();
  bool SendLocked(std::string_view data, std::chrono::steady_clock::time_point deadline);
  enum class FillResult { kData, kNothing, kClosed };
  FillResult FillLocked(std::chrono::steady_clock::time_point deadline);
  std::optional<std::string> ReadLineLocked(std::chrono::steady_clock::time_point deadline);

  const std::string path_;
  const bool mayReconnect_;
  const std::chrono::milliseconds timeout_;
  mutable std::mutex mutex_;
  int fd_ = -1;
  bool everConnected_ = false;
  std::string refused_;
  std::string buffer_;
};

}  // namespace kestrava::emulator

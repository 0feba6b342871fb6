// One client connection to the kbsim daemon's named pipe on Windows: a request line and its
// reply, or a stream of event lines. The counterpart of the local socket's SimChannel; every
// wait has a time-out, so a daemon that went away or hangs makes calls fail instead of blocking.
#pragma once

#include <windows.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/sim_daemon.h"
#include "platform/windows/unique_handle.h"

namespace kestrava::emulator {

class PipeChannel {
 public:
  using Reply = SimReply;

  // A channel that may reconnect opens a new connection when the last one broke; one that may
  // not stays dead once its connection is gone (a handle of a daemon that went away must never
  // talk to the next one). pipeName is \\.\pipe\NAME in UTF-8.
  PipeChannel(std::string pipeName, bool mayReconnect,
              std::chrono::milliseconds timeout = std::chrono::seconds(5));
  PipeChannel(const PipeChannel&) = delete;
  PipeChannel& operator=(const PipeChannel&) = delete;

  bool Connect();
  bool IsConnected() const;
  void Close();

  // nullopt when the daemon cannot be reached or broke off; the connection is then closed.
  std::optional<Reply> Request(std::string_view line);

  // Stream side, for one reader thread: waits until more came (kData), stop was set (kStopped)
  // or the connection ended (kClosed, and it is closed), then the next complete line.
  enum class Wait { kData, kStopped, kClosed };
  Wait WaitForMore(HANDLE stop);
  std::optional<std::string> TakeLine();

 private:
  bool ConnectLocked();
  void CloseLocked();
  bool FillLocked(std::chrono::steady_clock::time_point deadline);
  std::optional<std::string> ReadLineLocked(std::chrono::steady_clock::time_point deadline);

  const std::wstring name_;
  const bool mayReconnect_;
  const std::chrono::milliseconds timeout_;
  mutable std::mutex mutex_;
  platform::UniqueHandle pipe_;
  platform::UniqueHandle event_;  // the pipe's overlapped operations, one at a time
  bool everConnected_ = false;
  std::string buffer_;
};

}  // namespace kestrava::emulator

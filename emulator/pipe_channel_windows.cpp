/*
 * Sends text requests over a Windows named pipe and reads back the replies. Bytes read from the
 * pipe collect in one buffer, from which both replies and unsolicited lines are cut. Request
 * connects on demand, while WaitForMore only adds to the buffer and TakeLine then empties it line
 * by line without touching the pipe. Public calls hold one mutex throughout, so the shared event
 * serves one overlapped operation at a time.
 */
#include "emulator/pipe_channel_windows.h"

#include <cstdlib>

#include "emulator/pipe_io_windows.h"

namespace kestrava::emulator {
namespace {

using pipe_io::Clock;
using pipe_io::IoResult;

constexpr DWORD kReadChunk = 4096;
constexpr unsigned long long kMaxDataBlock = 64ull << 20;

// An invalid name becomes an empty one, which ConnectLocked refuses without trying to open
// anything.
std::wstring CheckedName(const std::string& utf8) {
  std::wstring wide = pipe_io::WideFromUtf8(utf8);
  return pipe_io::ValidPipeName(wide) ? wide : std::wstring();
}

// Rounds up, so 0.4 ms left gives 1; 0 means the deadline has passed. WaitNamedPipeW would take 0
// as the pipe's default wait.
DWORD MillisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

}  // namespace

PipeChannel::PipeChannel(std::string pipeName, bool mayReconnect, std::chrono::milliseconds timeout)
    : name_(CheckedName(pipeName)), mayReconnect_(mayReconnect), timeout_(timeout) {}

bool PipeChannel::Connect() {
  std::lock_guard lock(mutex_);
  return ConnectLocked();
}

// Tells only that a handle is held; a peer that has gone shows up at the next read or write.
bool PipeChannel::IsConnected() const {
  std::lock_guard lock(mutex_);
  return pipe_.valid();
}

void PipeChannel::Close() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

bool PipeChannel::ConnectLocked() {
  if (pipe_) return true;
  // Failed first attempts may be repeated, but after one success a lost pipe is reopened only with
  // mayReconnect_.
  if (everConnected_ && !mayReconnect_) return false;
  if (name_.empty()) return false;
  if (!event_) event_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event_) return false;
  const auto deadline = Clock::now() + timeout_;
  for (;;) {
    // Identification only: the daemon may learn who asks but cannot act as us.
    pipe_.Reset(CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                            nullptr));
    if (pipe_) break;
    // Busy: every instance is taken for a moment, until the daemon offers the next one.
    if (GetLastError() != ERROR_PIPE_BUSY) return false;
    const DWORD left = MillisLeft(deadline);
    if (left == 0) return false;
    // The result needs no check: another client may take the free instance first, so the loop
    // tries the open again until the deadline.
    WaitNamedPipeW(name_.c_str(), left);
  }
  everConnected_ = true;
  buffer_.clear();
  return true;
}

void PipeChannel::CloseLocked() {
  pipe_.Reset();
  buffer_.clear();
}

bool PipeChannel::FillLocked(Clock::time_point deadline) {
  char chunk[kReadChunk];
  DWORD got = 0;
  if (pipe_io::Read(pipe_.get(), event_.get(), nullptr, deadline, chunk, sizeof chunk, &got) !=
      IoResult::kDone) {
    return false;
  }
  buffer_.append(chunk, got);
  return true;
}

std::optional<std::string> PipeChannel::ReadLineLocked(Clock::time_point deadline) {
  for (;;) {
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (!FillLocked(deadline)) return std::nullopt;
  }
}

std::optional<PipeChannel::Reply> PipeChannel::Request(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!ConnectLocked()) return std::nullopt;
  // Counted afresh after connecting, so a call that must also connect can last about twice
  // timeout_.
  const auto deadline = Clock::now() + timeout_;
  std::string request(line);
  request += '\n';
  auto fail = [this]() -> std::optional<Reply> {
    // A late reply left in the pipe would be taken for the answer to the next request, so any
    // failure drops the connection.
    CloseLocked();
    return std::nullopt;
  };
  if (pipe_io::WriteAll(pipe_.get(), event_.get(), nullptr, deadline, request) != IoResult::kDone) {
    return fail();
  }
  std::optional<std::string> head = ReadLineLocked(deadline);
  if (!head) return fail();
  Reply reply;
  if (*head == "ok" || head->rfind("ok ", 0) == 0) {
    reply.ok = true;
    reply.text = head->size() > 3 ? head->substr(3) : "";
  } else if (*head == "err" || head->rfind("err ", 0) == 0) {
    reply.text = head->size() > 4 ? head->substr(4) : "";
  } else if (head->rfind("data ", 0) == 0) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(head->c_str() + 5, &end, 10);
    // Refuses a missing number, trailing characters as in "data 5x", and sizes above 64 MiB.
    if (end == head->c_str() + 5 || *end != '\0' || n > kMaxDataBlock) return fail();
    // The block is counted, not line-ended, so it may contain newlines. After "data 5", bytes
    // beyond the fifth stay buffered.
    while (buffer_.size() < n) {
      if (!FillLocked(deadline)) return fail();
    }
    reply.ok = true;
    reply.text = buffer_.substr(0, n);
    buffer_.erase(0, n);
  } else {
    return fail();  // not our daemon, or out of step with it
  }
  return reply;
}

PipeChannel::Wait PipeChannel::WaitForMore(HANDLE stop) {
  std::lock_guard lock(mutex_);
  if (!pipe_) return Wait::kClosed;
  char chunk[kReadChunk];
  DWORD got = 0;
  // Has no deadline and keeps the mutex while blocked, so other calls wait until data, stop or an
  // error ends the read.
  switch (pipe_io::Read(pipe_.get(), event_.get(), stop, pipe_io::kNoDeadline, chunk, sizeof chunk,
                        &got)) {
    case IoResult::kDone:
      buffer_.append(chunk, got);
      return Wait::kData;
    case IoResult::kStopped:
      return Wait::kStopped;
    default:
      CloseLocked();
      return Wait::kClosed;
  }
}

std::optional<std::string> PipeChannel::TakeLine() {
  std::lock_guard lock(mutex_);
  if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
    std::string line = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
    return line;
  }
  return std::nullopt;
}

}  // namespace kestrava::emulator

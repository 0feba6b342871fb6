/*
 * Carries pipe traffic for callers that bring their own handle and event, and turns names between
 * UTF-8 and wide text. Read and WriteAll each start an overlapped operation and hand it to Finish,
 * which waits for completion, the stop event or the deadline. The OVERLAPPED lives on the caller's
 * stack, so no operation may still be pending when these functions return. Operations that overlap
 * in time need an event each.
 */
#include "emulator/pipe_io_windows.h"

// sddl.h needs windows.h first.
#include <sddl.h>

#include <algorithm>

#include "platform/windows/unique_handle.h"

namespace kestrava::emulator::pipe_io {
namespace {

constexpr size_t kMaxPipeNameLength = 200;

// Rounds up, so 0.3 ms left waits 1 ms instead of polling with 0. The cap keeps a very distant
// deadline from turning into INFINITE, which is reserved for kNoDeadline.
DWORD MillisecondsLeft(Clock::time_point deadline) {
  if (deadline == kNoDeadline) return INFINITE;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
}

// Waits for an overlapped operation that `started` reports on. On time-out or stop the
// operation is cancelled and waited for, since its OVERLAPPED and buffer are the caller's.
IoResult Finish(HANDLE handle, OVERLAPPED* io, BOOL started, HANDLE stop,
                Clock::time_point deadline, DWORD* transferred) {
  // ERROR_IO_PENDING is the normal answer for an operation still under way; other errors mean
  // nothing was started, so there is nothing to wait for.
  if (!started && GetLastError() != ERROR_IO_PENDING) return IoResult::kFailed;
  // The operation comes first because the lowest signalled index wins: one that has completed
  // counts as done even if stop is set too.
  const HANDLE waits[2] = {io->hEvent, stop};
  const DWORD count = stop != nullptr ? 2 : 1;
  const DWORD waited = WaitForMultipleObjects(count, waits, FALSE, MillisecondsLeft(deadline));
  if (waited != WAIT_OBJECT_0) {
    CancelIo(handle);
    // TRUE blocks until the cancelled operation has really ended; returning earlier would let the
    // system write into a dead stack frame.
    GetOverlappedResult(handle, io, transferred, TRUE);
    return waited == WAIT_OBJECT_0 + 1 ? IoResult::kStopped : IoResult::kTimedOut;
  }
  return GetOverlappedResult(handle, io, transferred, FALSE) ? IoResult::kDone : IoResult::kFailed;
}

}  // namespace

bool ValidPipeName(std::wstring_view name) {
  // The length test also refuses the empty string that WideFromUtf8 gives for malformed input, and
  // the bare prefix without a name.
  if (name.size() <= kPipePrefix.size() || name.substr(0, kPipePrefix.size()) != kPipePrefix) {
    return false;
  }
  const std::wstring_view rest = name.substr(kPipePrefix.size());
  return rest.size() <= kMaxPipeNameLength &&
         std::none_of(rest.begin(), rest.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; });
}

std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call only measures, the second converts. The explicit length means no terminator is
  // counted.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

IoResult Read(HANDLE pipe, HANDLE event, HANDLE stop, Clock::time_point deadline, char* buffer,
              DWORD size, DWORD* got) {
  *got = 0;
  OVERLAPPED io{};
  io.hEvent = event;
  ResetEvent(event);
  const BOOL started = ReadFile(pipe, buffer, size, nullptr, &io);
  const IoResult result = Finish(pipe, &io, started, stop, deadline, got);
  // A completed read of zero bytes becomes a failure, so callers that loop on kDone always make
  // progress.
  if (result == IoResult::kDone && *got == 0) return IoResult::kFailed;
  return result;
}

// One deadline covers all chunks: 2.5 MiB goes out as 1, 1 and 0.5 MiB. After any result but
// kDone, part of the data may already have been sent. Empty data is done at once.
IoResult WriteAll(HANDLE pipe, HANDLE event, HANDLE stop, Clock::time_point deadline,
                  std::string_view data) {
  while (!data.empty()) {
    OVERLAPPED io{};
    io.hEvent = event;
    ResetEvent(event);
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 20));
    const BOOL started = WriteFile(pipe, data.data(), chunk, nullptr, &io);
    const IoResult result = Finish(pipe, &io, started, stop, deadline, &written);
    if (result != IoResult::kDone) return result;
    if (written == 0) return IoResult::kFailed;
    data.remove_prefix(written);
  }
  return IoResult::kDone;
}

std::wstring UserDistinguisher() {
  HANDLE rawToken = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
    platform::UniqueHandle token(rawToken);
    DWORD size = 0;
    // This call is expected to fail; it only reports the size the buffer needs.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    LPWSTR text = nullptr;
    if (size > 0 && GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      std::wstring sid(text);
      LocalFree(text);
      return sid;
    }
  }
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return L"session" + std::to_wstring(session);
}

}  // namespace kestrava::emulator::pipe_io

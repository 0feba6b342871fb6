// The instance channel on Windows: a local named pipe whose name carries the user's identity.
// The listener creates its first instance, so while it lives nobody else can take the name; the
// pipe's default security gives other users no right to create further instances, so only the
// listener (or a process of the same user) can take its callers. Each connected instance is
// served on a thread of its own while a fresh one waits for the next caller. The pipe goes with
// the process that made it, killed or not, so nothing is ever left behind.
#include <windows.h>
// sddl.h needs windows.h first.
#include <sddl.h>

#include <atomic>
#include <list>
#include <string>
#include <thread>
#include <utility>

#include "platform/instance_channel.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kestrava::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const wchar_t* kPipePrefix = L"\\\\.\\pipe\\";
// How long a connected peer may take to send its request, and then to take the answer. Each
// connection is served on a thread of its own, so one that says nothing holds only itself.
constexpr std::chrono::milliseconds kRequestTimeout{1000};
// Instances served at once, the one waiting for a caller included; a bound, so that callers in
// a loop cannot make us start threads without end. Further callers wait (ERROR_PIPE_BUSY).
constexpr DWORD kMaxInstances = 32;
constexpr DWORD kPipeBuffer = static_cast<DWORD>(InstanceChannel::kMaxLine + 1);
constexpr DWORD kReadChunk = 128;

// The user's security identifier as text, so that every user of the machine has a pipe of their
// own; the session's number where the token cannot be read.
std::wstring UserDistinguisher() {
  HANDLE rawToken = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
    UniqueHandle token(rawToken);
    DWORD size = 0;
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

std::wstring PipeName(const std::string& name) {
  return kPipePrefix + Utf16FromUtf8(name) + L"-" + UserDistinguisher();
}

// A named object the listener holds for its life. Creating the first pipe instance refuses a
// second listener on Windows, but Wine makes further instances all the same once more than one
// is allowed; the object tells a live listener on both, and goes with its process.
std::wstring ListenerGuardName(const std::string& name) {
  return L"Local\\" + Utf16FromUtf8(name) + L"-" + UserDistinguisher() + L"-listener";
}

DWORD MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

enum class IoResult { kDone, kFailed, kTimedOut, kStopped };

// Waits for an overlapped operation that `started` reports on. On time-out or stop the
// operation is cancelled and waited for, since its OVERLAPPED and buffer are the caller's.
IoResult FinishIo(HANDLE handle, OVERLAPPED* io, BOOL started, HANDLE stop,
                  Clock::time_point deadline, DWORD* transferred) {
  if (!started && GetLastError() != ERROR_IO_PENDING) return IoResult::kFailed;
  const HANDLE waits[2] = {io->hEvent, stop};
  const DWORD count = stop != nullptr ? 2 : 1;
  const DWORD waited = WaitForMultipleObjects(count, waits, FALSE, MillisecondsLeft(deadline));
  if (waited != WAIT_OBJECT_0) {
    CancelIo(handle);
    GetOverlappedResult(handle, io, transferred, TRUE);
    return waited == WAIT_OBJECT_0 + 1 ? IoResult::kStopped : IoResult::kTimedOut;
  }
  return GetOverlappedResult(handle, io, transferred, FALSE) ? IoResult::kDone : IoResult::kFailed;
}

IoResult ReadLine(HANDLE pipe, HANDLE event, HANDLE stop, Clock::time_point deadline,
                  std::string* line) {
  std::string buffer;
  for (;;) {
    if (const size_t end = buffer.find('\n'); end != std::string::npos) {
      *line = buffer.substr(0, end);
      return IoResult::kDone;
    }
    if (buffer.size() > InstanceChannel::kMaxLine) return IoResult::kFailed;
    char chunk[kReadChunk];
    OVERLAPPED io{};
    io.hEvent = event;
    DWORD read = 0;
    const BOOL started = ReadFile(pipe, chunk, sizeof chunk, nullptr, &io);
    const IoResult result = FinishIo(pipe, &io, started, stop, deadline, &read);
    if (result != IoResult::kDone) return result;
    if (read == 0) return IoResult::kFailed;
    buffer.append(chunk, read);
  }
}

IoResult WriteLine(HANDLE pipe, HANDLE event, HANDLE stop, Clock::time_point deadline,
                   const std::string& text) {
  const std::string line = text + "\n";
  OVERLAPPED io{};
  io.hEvent = event;
  DWORD written = 0;
  const BOOL started = WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), nullptr, &io);
  const IoResult result = FinishIo(pipe, &io, started, stop, deadline, &written);
  if (result == IoResult::kDone && written != line.size()) return IoResult::kFailed;
  return result;
}

std::string ErrorText(const std::string& what, DWORD code) {
  return what + " (error " + std::to_string(code) + ")";
}

}  // namespace

struct InstanceChannel::Impl {
  Handler handler;
  std::wstring pipeName;
  UniqueHandle guard;  // see ListenerGuardName
  UniqueHandle pipe;   // the instance waiting for the next caller
  UniqueHandle stop;   // set when the channel is being destroyed
  UniqueHandle event;  // the waiting instance's overlapped connect
  std::atomic<bool> stopping{false};
  std::thread thread;

  // One served instance; done once its thread has nothing left to do but end.
  struct Connection {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::list<Connection> connections;  // only the listening thread touches the list

  void Run();
  void Serve(HANDLE pipe, HANDLE ioEvent);
  // Joins the connections that are done; with `all`, every one, waiting for those still served.
  void Reap(bool all);
  UniqueHandle NewInstance(DWORD extraFlags) const;
};

UniqueHandle InstanceChannel::Impl::NewInstance(DWORD extraFlags) const {
  // Default security leaves the pipe to its owner; remote machines are refused outright.
  return UniqueHandle(
      CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | extraFlags,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                       kMaxInstances, kPipeBuffer, kPipeBuffer, 0, nullptr));
}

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
  // While every instance is taken, the listener looks again at this interval for one to end.
  constexpr DWORD kBusyLookMs = 50;
  for (;;) {
    Reap(false);
    if (!pipe) {
      pipe = NewInstance(0);
      if (!pipe) {
        if (WaitForSingleObject(stop.get(), kBusyLookMs) != WAIT_TIMEOUT) break;
        continue;
      }
    }
    OVERLAPPED io{};
    io.hEvent = event.get();
    ResetEvent(event.get());
    const BOOL connectedAtOnce = ConnectNamedPipe(pipe.get(), &io);
    const DWORD error = connectedAtOnce ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_IO_PENDING) {
      // No time-out: the thread sleeps until a peer connects or the channel is destroyed.
      const HANDLE waits[2] = {event.get(), stop.get()};
      const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      DWORD ignored = 0;
      if (waited != WAIT_OBJECT_0) {
        CancelIo(pipe.get());
        GetOverlappedResult(pipe.get(), &io, &ignored, TRUE);
        break;
      }
      if (!GetOverlappedResult(pipe.get(), &io, &ignored, FALSE)) {
        DisconnectNamedPipe(pipe.get());
        continue;
      }
    } else if (error == ERROR_NO_DATA) {
      // The peer came and went before we looked.
      DisconnectNamedPipe(pipe.get());
      continue;
    } else if (error != ERROR_PIPE_CONNECTED && error != ERROR_SUCCESS) {
      break;  // the pipe itself failed; callers then find nobody and act on their own
    }
    if (stopping.load()) break;
    UniqueHandle ioEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ioEvent) {
      DisconnectNamedPipe(pipe.get());
      continue;
    }
    // The connected instance goes to its own thread; a fresh one takes the next caller. Made
    // first: were the served one closed before it, a caller could find no instance at all and
    // be told that nobody listens.
    UniqueHandle next = NewInstance(0);
    Connection& connection = connections.emplace_back();
    connection.thread = std::thread(
        [this, served = std::move(pipe), servedEvent = std::move(ioEvent), &connection]() mutable {
          Serve(served.get(), servedEvent.get());
          DisconnectNamedPipe(served.get());
          served.Reset();
          connection.done.store(true);
        });
    pipe = std::move(next);
  }
  // Each ends promptly: the stop event stays set, which ends their waits.
  Reap(true);
}

void InstanceChannel::Impl::Serve(HANDLE client, HANDLE ioEvent) {
  const auto deadline = Clock::now() + kRequestTimeout;
  std::string request;
  if (ReadLine(client, ioEvent, stop.get(), deadline, &request) != IoResult::kDone) return;
  if (stopping.load()) return;
  const std::optional<std::string> answer = handler(request);
  if (!answer || !ValidLine(*answer)) return;
  // The answer may have taken long to make: its own time to be taken.
  if (WriteLine(client, ioEvent, stop.get(), Clock::now() + kRequestTimeout, *answer) !=
      IoResult::kDone) {
    return;
  }
  // Disconnecting throws away what the peer has not read yet: wait until it closes its end.
  std::string ignored;
  ReadLine(client, ioEvent, stop.get(), Clock::now() + kRequestTimeout, &ignored);
}

InstanceChannel::InstanceChannel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InstanceChannel::~InstanceChannel() {
  impl_->stopping.store(true);
  SetEvent(impl_->stop.get());
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::unique_ptr<InstanceChannel> InstanceChannel::ListenOs(const std::string& name, Handler handler,
                                                           std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->handler = std::move(handler);
  impl->pipeName = PipeName(name);
  impl->guard.Reset(CreateMutexW(nullptr, FALSE, ListenerGuardName(name).c_str()));
  if (!impl->guard) {
    *error =
        ErrorText("cannot create the guard of " + Utf8FromUtf16(impl->pipeName), GetLastError());
    return nullptr;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    *error = Utf8FromUtf16(impl->pipeName) + ": another listener has this name";
    return nullptr;
  }
  // The first instance: a second listener fails here rather than sharing the name.
  impl->pipe = impl->NewInstance(FILE_FLAG_FIRST_PIPE_INSTANCE);
  if (!impl->pipe) {
    const DWORD code = GetLastError();
    *error = code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY
                 ? Utf8FromUtf16(impl->pipeName) + ": another listener has this name"
                 : ErrorText("cannot create " + Utf8FromUtf16(impl->pipeName), code);
    return nullptr;
  }
  impl->stop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  impl->event.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!impl->stop || !impl->event) {
    *error = ErrorText("cannot create events", GetLastError());
    return nullptr;
  }
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->Run(); });
  return std::unique_ptr<InstanceChannel>(new InstanceChannel(std::move(impl)));
}

ChannelAnswer InstanceChannel::AskOs(const std::string& name, const std::string& request,
                                     Clock::time_point deadline, std::string* answer) {
  const std::wstring pipeName = PipeName(name);
  UniqueHandle pipe;
  for (;;) {
    // Identification only: the listener may learn who asks but cannot act as us.
    pipe.Reset(CreateFileW(
        pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe) break;
    // Busy: the listener is serving another start; wait for it within our limit.
    if (GetLastError() != ERROR_PIPE_BUSY) return ChannelAnswer::kNobody;
    const DWORD left = MillisecondsLeft(deadline);
    if (left == 0) return ChannelAnswer::kSilent;
    WaitNamedPipeW(pipeName.c_str(), left);
  }
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return ChannelAnswer::kSilent;
  if (WriteLine(pipe.get(), event.get(), nullptr, deadline, request) != IoResult::kDone) {
    return ChannelAnswer::kSilent;
  }
  std::string line;
  if (ReadLine(pipe.get(), event.get(), nullptr, deadline, &line) != IoResult::kDone) {
    return ChannelAnswer::kSilent;
  }
  if (answer != nullptr) *answer = line;
  return ChannelAnswer::kAnswered;
}

std::string InstanceChannel::OsAddress(const std::string& name) {
  return Utf8FromUtf16(PipeName(name));
}

}  // namespace kestrava::platform

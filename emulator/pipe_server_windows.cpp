// The kbsim daemon on Windows: serves one keyboard model on a named pipe to any number of
// clients (transports, device watches, `kbsim ctl`), each on a thread and a pipe instance of
// its own, with the same requests as the local socket on Linux.

#include <windows.h>
// sddl.h needs windows.h first.
#include <sddl.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/thread_name.h"
#include "emulator/keyboard.h"
#include "emulator/pipe_channel_windows.h"
#include "emulator/pipe_io_windows.h"
#include "emulator/sim_daemon.h"
#include "emulator/sim_requests.h"

namespace kestrava::emulator {
namespace {

using pipe_io::IoResult;
using platform::UniqueHandle;

constexpr DWORD kPipeBuffer = 1 << 16;
constexpr size_t kMaxRequest = 1 << 16;  // no request is that long

// Only the user who runs the daemon (and the system) may open its pipe: the default would let
// everybody read. nullptr, and the default, where the user's identity cannot be read.
struct OwnerOnly {
  OwnerOnly() {
    const std::wstring user = pipe_io::UserDistinguisher();
    if (user.rfind(L"S-", 0) != 0) return;
    const std::wstring sddl = L"D:P(A;;GA;;;SY)(A;;GA;;;" + user + L")";
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                             &descriptor, nullptr)) {
      attributes.nLength = sizeof attributes;
      attributes.lpSecurityDescriptor = descriptor;
      attributes.bInheritHandle = FALSE;
    }
  }
  ~OwnerOnly() {
    if (descriptor) LocalFree(descriptor);
  }
  SECURITY_ATTRIBUTES* get() { return descriptor ? &attributes : nullptr; }

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  SECURITY_ATTRIBUTES attributes{};
};

class PipeServer : public SimDaemon {
 public:
  PipeServer(std::shared_ptr<Keyboard> keyboard, std::string pipeName)
      : keyboard_(std::move(keyboard)),
        utf8Name_(std::move(pipeName)),
        name_(pipe_io::WideFromUtf8(utf8Name_)),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  ~PipeServer() override {
    RequestStop();
    JoinClients();
  }

  bool Start(std::string* error) override {
    auto fail = [error](const std::string& text) {
      if (error) *error = text;
      return false;
    };
    if (!pipe_io::ValidPipeName(name_)) {
      return fail("'" + utf8Name_ + "' is not a local pipe name (\\\\.\\pipe\\NAME)");
    }
    if (!stop_)
      return fail("cannot create an event (error " + std::to_string(GetLastError()) + ")");
    // Windows refuses a second first instance; Wine does not, so a daemon that answers there
    // is looked for first.
    if (AnotherDaemonAnswers()) return fail("another kbsim serves " + utf8Name_);
    DWORD code = 0;
    listening_ = NewInstance(true, &code);
    if (!listening_) {
      if (code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY) {
        return fail("another kbsim serves " + utf8Name_);
      }
      return fail("cannot create " + utf8Name_ + " (error " + std::to_string(code) + ")");
    }
    return true;
  }

  void RequestStop() override {
    if (stop_) SetEvent(stop_.get());
  }

  void Run() override {
    UniqueHandle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    while (listening_ && connected) {
      OVERLAPPED io{};
      io.hEvent = connected.get();
      ResetEvent(connected.get());
      const BOOL atOnce = ConnectNamedPipe(listening_.get(), &io);
      const DWORD code = atOnce ? ERROR_SUCCESS : GetLastError();
      if (code == ERROR_IO_PENDING) {
        const HANDLE waits[2] = {connected.get(), stop_.get()};
        const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        DWORD ignored = 0;
        if (waited != WAIT_OBJECT_0) {
          CancelIo(listening_.get());
          GetOverlappedResult(listening_.get(), &io, &ignored, TRUE);
          break;
        }
        if (!GetOverlappedResult(listening_.get(), &io, &ignored, FALSE)) {
          DisconnectNamedPipe(listening_.get());
          continue;
        }
      } else if (code == ERROR_NO_DATA) {
        DisconnectNamedPipe(listening_.get());  // the client came and went before we looked
        continue;
      } else if (code != ERROR_PIPE_CONNECTED && code != ERROR_SUCCESS) {
        break;
      }
      ReapFinished();
      auto client = std::make_unique<Client>();
      client->pipe = std::move(listening_);
      Client* raw = client.get();
      {
        std::lock_guard lock(clientsMutex_);
        clients_.push_back(std::move(client));
        raw->thread = std::thread([this, raw] { Serve(raw); });
      }
      DWORD ignored = 0;
      listening_ = NewInstance(false, &ignored);
    }
    listening_.Reset();
    // Every client thread waits on the stop event too.
    RequestStop();
    JoinClients();
  }

 private:
  struct Client {
    UniqueHandle pipe;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  bool AnotherDaemonAnswers() const {
    UniqueHandle probe(CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                   nullptr));
    return probe.valid() || GetLastError() == ERROR_PIPE_BUSY;
  }

  UniqueHandle NewInstance(bool first, DWORD* code) {
    // The first instance refuses a name another process already serves; remote machines are
    // refused outright.
    const DWORD openMode =
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    UniqueHandle pipe(CreateNamedPipeW(
        name_.c_str(), openMode,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, security_.get()));
    *code = pipe ? ERROR_SUCCESS : GetLastError();
    return pipe;
  }

  void ReapFinished() {
    std::lock_guard lock(clientsMutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if ((*it)->done) {
        (*it)->thread.join();
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void JoinClients() {
    std::lock_guard lock(clientsMutex_);
    for (auto& c : clients_) {
      if (c->thread.joinable()) c->thread.join();
    }
    clients_.clear();
  }

  void Serve(Client* client) {
    NameThisThread("kbsim-client");
    const HANDLE pipe = client->pipe.get();
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::string buffer;
    bool talking = event.valid();
    while (talking) {
      if (auto nl = buffer.find('\n'); nl != std::string::npos) {
        std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "watch") {
          Watch(pipe, event.get());
          break;
        }
        const SimAnswer answer = AnswerSimRequest(*keyboard_, line);
        const bool sent = pipe_io::WriteAll(pipe, event.get(), stop_.get(), pipe_io::kNoDeadline,
                                            answer.reply) == IoResult::kDone;
        if (!answer.keepGoing) {
          // The reply must reach the client before the daemon closes its end.
          FlushFileBuffers(pipe);
          RequestStop();
        }
        talking = sent && answer.keepGoing;
        continue;
      }
      if (buffer.size() > kMaxRequest) break;
      char chunk[4096];
      DWORD got = 0;
      if (pipe_io::Read(pipe, event.get(), stop_.get(), pipe_io::kNoDeadline, chunk, sizeof chunk,
                        &got) != IoResult::kDone) {
        break;
      }
      buffer.append(chunk, got);
    }
    DisconnectNamedPipe(pipe);
    client->done = true;
  }

  void Watch(HANDLE pipe, HANDLE writeEvent) {
    struct Queue {
      std::mutex mutex;
      std::deque<std::string> lines;
      UniqueHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    } queue;
    UniqueHandle readEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!queue.wake || !readEvent) return;
    std::vector<std::string> present;
    // Runs under the keyboard's lock: queue and wake, nothing more.
    const int id = keyboard_->AddListener(
        [&queue](bool arrived, const std::vector<std::string>& paths) {
          std::lock_guard lock(queue.mutex);
          for (const std::string& p : paths) {
            queue.lines.push_back((arrived ? "arrival " : "removal ") + p + "\n");
          }
          SetEvent(queue.wake.get());
        },
        &present);
    std::string snapshot;
    for (const std::string& p : present) snapshot += p + "\n";
    bool alive = pipe_io::WriteAll(pipe, writeEvent, stop_.get(), pipe_io::kNoDeadline,
                                   SimDataReply(snapshot)) == IoResult::kDone;
    // A read stays pending the whole time: its end is how the watcher's leaving shows.
    OVERLAPPED readIo{};
    readIo.hEvent = readEvent.get();
    char ignored[256];
    bool reading = false;
    DWORD got = 0;
    while (alive) {
      if (!reading) {
        ResetEvent(readEvent.get());
        if (!ReadFile(pipe, ignored, sizeof ignored, nullptr, &readIo) &&
            GetLastError() != ERROR_IO_PENDING) {
          break;
        }
        reading = true;
      }
      const HANDLE waits[3] = {readEvent.get(), queue.wake.get(), stop_.get()};
      const DWORD waited = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
      if (waited == WAIT_OBJECT_0) {
        reading = false;
        if (!GetOverlappedResult(pipe, &readIo, &got, FALSE) || got == 0) break;
        continue;  // the watcher said something; nothing to answer
      }
      if (waited != WAIT_OBJECT_0 + 1) break;
      std::string out;
      {
        std::lock_guard lock(queue.mutex);
        for (const std::string& l : queue.lines) out += l;
        queue.lines.clear();
      }
      alive = pipe_io::WriteAll(pipe, writeEvent, stop_.get(), pipe_io::kNoDeadline, out) ==
              IoResult::kDone;
    }
    if (reading) {
      CancelIo(pipe);
      GetOverlappedResult(pipe, &readIo, &got, TRUE);
    }
    keyboard_->RemoveListener(id);
  }

  std::shared_ptr<Keyboard> keyboard_;
  const std::string utf8Name_;
  const std::wstring name_;
  OwnerOnly security_;
  UniqueHandle stop_;       // set once: stop serving
  UniqueHandle listening_;  // the instance the next client connects to
  std::mutex clientsMutex_;
  std::vector<std::unique_ptr<Client>> clients_;
};

std::atomic<SimDaemon*> g_stopOnSignal{nullptr};

BOOL WINAPI OnConsoleControl(DWORD) {
  SimDaemon* daemon = g_stopOnSignal.load();
  if (!daemon) return FALSE;
  daemon->RequestStop();
  return TRUE;
}

}  // namespace

std::unique_ptr<SimDaemon> MakeSimDaemon(std::shared_ptr<Keyboard> keyboard, std::string endpoint) {
  return std::make_unique<PipeServer>(std::move(keyboard), std::move(endpoint));
}

void StopSimDaemonOnSignals(SimDaemon* daemon) {
  g_stopOnSignal = daemon;
  SetConsoleCtrlHandler(OnConsoleControl, daemon != nullptr);
}

std::optional<SimReply> RequestSimDaemon(const std::string& endpoint, std::string_view line,
                                         std::string*) {
  // The pipe itself admits only its maker's user.
  PipeChannel channel(endpoint, false);
  return channel.Request(line);
}

// The user's pipe namespace needs nothing made beforehand.
bool PrepareDefaultSimEndpoint(const std::string&, std::string*) { return true; }

}  // namespace kestrava::emulator

// The kbsim daemon's side of the socket: serves one keyboard model to any number of clients
// (transports, device watches, `kbsim ctl`), each on a thread of its own.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/keyboard.h"
#include "emulator/sim_daemon.h"

namespace kestrava::emulator {

class SimServer : public SimDaemon {
 public:
  SimServer(std::shared_ptr<Keyboard> keyboard, std::string socketPath);
  ~SimServer() override;
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Binds and listens. Refuses a path where another daemon answers; removes a stale socket file.
  bool Start(std::string* error) override;
  // Accepts and serves until "quit" or RequestStop, then closes every client, waits for their
  // threads and removes the socket file.
  void Run() override;
  // Safe from a signal handler and from any thread.
  void RequestStop() override;

  const std::string& SocketPath() const { return path_; }

 private:
  struct Client {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void Serve(Client* client);
  void Watch(int fd);
  // One reply for one request line; false ends the conversation.
  bool Answer(int fd, const std::string& line);
  void ReapFinished();

  std::shared_ptr<Keyboard> keyboard_;
  std::string path_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  bool ownsSocketFile_ = false;
  std::mutex clientsMutex_;
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace kestrava::emulator

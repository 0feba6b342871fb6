// The firmware updater run from the program's folder: started as a program beside us (a fixed
// path, no arguments, never through a shell), its end awaited on a thread of its own and
// reported on the UI thread, so the window's thread stays free while it runs.
#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace kestrava::ui {

class UpdaterProcess : public QObject {
  Q_OBJECT

 public:
  // The updater's name beside us (with the system's executable suffix).
  static constexpr const char* kProgramName = "update";
  // How often the waiting thread looks up from its wait, to learn that the window is going.
  static constexpr std::chrono::milliseconds kWaitSlice{250};

  explicit UpdaterProcess(QObject* parent = nullptr) : QObject(parent) {}
  // Stops waiting; an updater still running goes on by itself.
  ~UpdaterProcess() override;

  // The updater in `folder`.
  static std::filesystem::path ProgramIn(const std::filesystem::path& folder);

  // Starts the program; false when it could not be started or one runs already.
  bool Start(const std::filesystem::path& program);
  bool IsRunning() const { return running_; }

 signals:
  // On the UI thread, once the program has ended.
  void ended(int exitCode);

 private:
  void Finish(int exitCode);

  std::thread waiter_;
  std::atomic<bool> stop_{false};
  bool running_ = false;
};

}  // namespace kestrava::ui

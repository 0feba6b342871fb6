#include "ui/updater_process.h"

#include <memory>

#include "core/thread_name.h"
#include "platform/child_process.h"
#include "platform/program_folder.h"

namespace kestrava::ui {

namespace {

constexpr int kUnknownExitCode = -1;

}  // namespace

UpdaterProcess::~UpdaterProcess() {
  stop_ = true;
  if (waiter_.joinable()) waiter_.join();
}

std::filesystem::path UpdaterProcess::ProgramIn(const std::filesystem::path& folder) {
  return folder / platform::ProgramFileName(kProgramName);
}

bool UpdaterProcess::Start(const std::filesystem::path& program) {
  if (running_) return false;
  if (waiter_.joinable()) waiter_.join();
  std::unique_ptr<platform::ChildProcess> child = platform::ChildProcess::Start(program);
  if (!child) return false;
  running_ = true;
  waiter_ = std::thread([this, child = std::move(child)] {
    NameThisThread("updater-wait");
    while (!stop_) {
      if (!child->Wait(kWaitSlice)) continue;
      const int code = child->ExitCode().value_or(kUnknownExitCode);
      QMetaObject::invokeMethod(
          this, [this, code] { Finish(code); }, Qt::QueuedConnection);
      return;
    }
  });
  return true;
}

void UpdaterProcess::Finish(int exitCode) {
  if (waiter_.joinable()) waiter_.join();  // it has posted this and is ending
  // Cleared before the signal, so a slot may call Start again.
  running_ = false;
  emit ended(exitCode);
}

}  // namespace kestrava::ui

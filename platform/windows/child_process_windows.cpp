// Children on Windows: CreateProcessW with the program named apart from the command line, so
// that a path with blanks is never read as a shorter program plus arguments.
#include "platform/child_process.h"

#include <windows.h>

#include "platform/windows/command_line.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kestrava::platform {

// The exit code TerminateProcess gives a killed child.
constexpr UINT kKilledExitCode = 1;

struct ChildProcess::Impl {
  UniqueHandle process;
  std::optional<int> exitCode;

  bool Ended(DWORD waitMs) {
    if (exitCode) return true;
    if (WaitForSingleObject(process.get(), waitMs) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) return false;
    exitCode = static_cast<int>(code);
    return true;
  }
};

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments) {
  const std::wstring application = program.wstring();
  std::vector<std::wstring> wideArguments;
  wideArguments.reserve(arguments.size());
  for (const std::string& argument : arguments) wideArguments.push_back(Utf16FromUtf8(argument));
  // CreateProcessW may write into the command line, so it gets a buffer of its own.
  std::wstring commandLine = BuildCommandLine(application, wideArguments);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &info)) {
    return nullptr;
  }
  CloseHandle(info.hThread);
  auto impl = std::make_unique<Impl>();
  impl->process.Reset(info.hProcess);
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() = default;

bool ChildProcess::Wait(std::optional<std::chrono::milliseconds> timeout) {
  if (!timeout) return impl_->Ended(INFINITE);
  // INFINITE is a DWORD value of its own; longer finite waits are cut just below it.
  const auto ms = std::max<std::chrono::milliseconds::rep>(timeout->count(), 0);
  return impl_->Ended(
      static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(ms, INFINITE - 1)));
}

std::optional<int> ChildProcess::ExitCode() const { return impl_->exitCode; }

bool ChildProcess::Kill() {
  if (impl_->Ended(0)) return false;
  return TerminateProcess(impl_->process.get(), kKilledExitCode) != FALSE;
}

}  // namespace kestrava::platform

// The Windows half of ReplaceFileContent: a new file beside the old one, flushed to the disk, given
// the old file's attributes and moved over it with a move that returns only once it is on the disk.
// The new file's access comes from the folder it is in (a user's application-data folder is
// that user's), as it does for any file created there.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/os_file_replace.h"
#include "platform/windows/file_replace_calls.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kestrava::platform {

namespace fs = std::filesystem;

namespace {

// Attributes a replacement keeps. Read-only is not among them: a read-only file is not moved
// over, and the move says so.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

fs::path TemporaryName(const fs::path& file) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  fs::path name = file;
  name += ".tmp" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(stamp) + "-" +
          std::to_string(counter.fetch_add(1));
  return name;
}

std::string Failed(const char* what, DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length > 0 ? Utf8FromUtf16(std::wstring_view(text, length)) : "";
  if (text) LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "error " + std::to_string(error);
  return std::string(what) + ": " + reason;
}

bool WriteAll(HANDLE file, std::string_view bytes, std::string& error) {
  constexpr size_t kMaxChunk = 1u << 30;
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(bytes.size() < kMaxChunk ? bytes.size() : kMaxChunk);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
      error = Failed("write", GetLastError());
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

FileReplaceCalls& ReplaceCalls() {
  static FileReplaceCalls calls{::FlushFileBuffers, ::MoveFileExW};
  return calls;
}

bool WriteBesideAndRename(const fs::path& file, std::string_view bytes, NewFileAccess,
                          std::string& error) {
  const std::wstring target = file.wstring();
  const DWORD oldAttributes = GetFileAttributesW(target.c_str());
  const fs::path temporary = TemporaryName(file);
  const std::wstring temporaryName = temporary.wstring();
  bool ok = true;
  {
    UniqueHandle out(CreateFileW(temporaryName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) {
      error = Failed("cannot create a file beside it", GetLastError());
      return false;
    }
    ok = WriteAll(out.get(), bytes, error);
    // The content must be on the disk before the name points at it.
    if (ok && !ReplaceCalls().flushFileBuffers(out.get())) {
      error = Failed("flush", GetLastError());
      ok = false;
    }
  }
  if (ok && oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & kKeptAttributes) != 0) {
    SetFileAttributesW(temporaryName.c_str(), oldAttributes & kKeptAttributes);
  }
  if (ok && !ReplaceCalls().moveFileEx(temporaryName.c_str(), target.c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = Failed("rename", GetLastError());
    ok = false;
  }
  if (!ok) {
    DeleteFileW(temporaryName.c_str());
    return false;
  }
  return true;
}

std::string LocalTimeStamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  return text;
}

}  // namespace kestrava::platform

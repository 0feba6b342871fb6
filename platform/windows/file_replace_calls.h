// The system calls that make a replacement durable, called through this table so that a test
// can watch them happen (which file was flushed, and the flags of the move).
#pragma once

#include <windows.h>

namespace kestrava::platform {

struct FileReplaceCalls {
  BOOL(WINAPI* flushFileBuffers)(HANDLE file);
  BOOL(WINAPI* moveFileEx)(LPCWSTR from, LPCWSTR to, DWORD flags);
};

// The table the replacement uses; the system's own calls unless a test put others in.
FileReplaceCalls& ReplaceCalls();

}  // namespace kestrava::platform

// A window program attaches to the console of the program that started it, and its standard
// streams without a destination of their own go there.
#include "platform/parent_console.h"

#include <windows.h>

#include <cstdio>

namespace kestrava::platform {

namespace {

// A stream redirected by the caller (a file, a pipe) is kept.
bool HasDestination(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void UseParentConsole() {
  const bool out = HasDestination(STD_OUTPUT_HANDLE);
  const bool err = HasDestination(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // Reopened on the console only when they have nowhere else to go.
  if (!out && !std::freopen("CONOUT$", "w", stdout)) return;
  if (!err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace kestrava::platform

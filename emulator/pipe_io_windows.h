// What the kbsim daemon's named pipe and its clients share on Windows: the pipe names allowed,
// overlapped reads and writes that end at a deadline or when a stop event is set, and UTF-8
// to the wide text Windows takes.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>

namespace kestrava::emulator::pipe_io {

using Clock = std::chrono::steady_clock;
inline constexpr Clock::time_point kNoDeadline = Clock::time_point::max();
inline constexpr std::wstring_view kPipePrefix = L"\\\\.\\pipe\\";

enum class IoResult { kDone, kFailed, kTimedOut, kStopped };

// A local pipe's name: \\.\pipe\ and a name of 1 to 200 characters without control characters;
// anything else (a file, a remote machine's pipe) is refused.
bool ValidPipeName(std::wstring_view name);

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// One read of what is there (at most size bytes), waiting for it; *got is 0 only on failure.
// stop may be null.
IoResult Read(HANDLE pipe, HANDLE event, HANDLE stop, Clock::time_point deadline, char* buffer,
              DWORD size, DWORD* got);
IoResult WriteAll(HANDLE pipe, HANDLE event, HANDLE stop, Clock::time_point deadline,
                  std::string_view data);

// The user's security identifier as text ("session<N>" where the token cannot be read): every
// user of the machine has a default pipe of their own.
std::wstring UserDistinguisher();

}  // namespace kestrava::emulator::pipe_io

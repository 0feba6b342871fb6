// Files of the kinds a program may meet at a settings path besides a plain file, made for tests
// where the system has them (special_files_posix.cpp, special_files_windows.cpp).
#pragma once

#include <filesystem>

namespace kestrava::testing {

// A FIFO at path; false where the system has none.
bool MakeFifo(const std::filesystem::path& path);

// Opens the FIFO at path for writing without waiting, and closes it: a reader waiting in its
// open() goes on.
void ReleaseFifoReader(const std::filesystem::path& path);

// A regular file whose first read fails (a link to /proc/self/mem, where nothing is mapped at
// address 0); false where the system has no such file.
bool MakeFileThatFailsWhenRead(const std::filesystem::path& path);

// Takes every permission off an existing file; false where that does not keep this process
// from reading it (root, or a system whose permissions work otherwise).
bool MakeUnreadable(const std::filesystem::path& path);

}  // namespace kestrava::testing

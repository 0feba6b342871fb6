// Windows has no FIFOs at file paths, no /proc, and read permissions that a chmod-style call
// does not take away: the cases that need them are skipped.
#include "tests/support/special_files.h"

namespace kestrava::testing {

bool MakeFifo(const std::filesystem::path&) { return false; }

void ReleaseFifoReader(const std::filesystem::path&) {}

bool MakeFileThatFailsWhenRead(const std::filesystem::path&) { return false; }

bool MakeUnreadable(const std::filesystem::path&) { return false; }

}  // namespace kestrava::testing

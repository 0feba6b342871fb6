// Linux details of the named locks: the shared-memory object behind a lock name. Exposed so that
// tests can predict and remove the objects their own lock names create.
#pragma once

#include <string>

namespace kestrava::platform {

// The POSIX shared-memory name ("/kestrava-<uid>.<name>") that holds the lock called `name`.
// Characters other than letters, digits, '-' and '_' become '.', so the result is always one
// path component; very long names are shortened and carry a hash of the full name.
std::string NamedLockObjectName(const std::string& name);

}  // namespace kestrava::platform

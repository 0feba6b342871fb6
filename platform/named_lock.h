// System-wide named locks, shared by every process of the machine that uses the same name.
// Recursive per thread; a holder that dies (even by SIGKILL) does not block the others.
#pragma once

#include <mutex>
#include <string>

namespace kestrava::platform {

// Holds the lock named `name` from construction to destruction, waiting without a time-out.
class NamedLock {
 public:
  explicit NamedLock(const std::string& name);
  // Takes the lock only when nobody else holds it (this thread may, recursively); OwnsLock says
  // whether it did. For locks held for long, where waiting would freeze the caller.
  NamedLock(const std::string& name, std::try_to_lock_t);
  ~NamedLock();
  bool OwnsLock() const;
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace kestrava::platform

// Named locks on Windows: a named mutex in the session's namespace, which the system makes
// recursive per thread and hands on, as abandoned, when its holder ends without releasing it.
#include "platform/named_lock.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "core/diagnostics.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kestrava::platform {

namespace {

// Where the system refuses the name (an object of another kind holds it), the lock still
// excludes the threads of this process.
std::recursive_mutex& LocalFallback(const std::string& name) {
  static auto* mutex = new std::mutex;  // never destroyed: locks may be taken during exit
  static auto* locks = new std::map<std::string, std::unique_ptr<std::recursive_mutex>>;
  std::lock_guard<std::mutex> guard(*mutex);
  auto& slot = (*locks)[name];
  if (!slot) slot = std::make_unique<std::recursive_mutex>();
  return *slot;
}

}  // namespace

struct NamedLock::Impl {
  UniqueHandle mutex;
  std::recursive_mutex* fallback = nullptr;
  bool owned = true;
};

NamedLock::NamedLock(const std::string& name) : impl_(new Impl) {
  impl_->mutex.Reset(CreateMutexW(nullptr, FALSE, Utf16FromUtf8(name).c_str()));
  if (impl_->mutex) {
    // WAIT_ABANDONED: the holder ended while holding it. What it guarded is device traffic,
    // which the next operation starts afresh, so the lock is simply ours now.
    const DWORD waited = WaitForSingleObject(impl_->mutex.get(), INFINITE);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return;
    WarnPrint("named lock %s: wait failed (error %lu); locking within this process\n", name.c_str(),
              GetLastError());
    impl_->mutex.Reset();
  } else {
    WarnPrint("named lock %s: no mutex (error %lu); locking within this process\n", name.c_str(),
              GetLastError());
  }
  impl_->fallback = &LocalFallback(name);
  impl_->fallback->lock();
}

NamedLock::NamedLock(const std::string& name, std::try_to_lock_t) : impl_(new Impl) {
  impl_->mutex.Reset(CreateMutexW(nullptr, FALSE, Utf16FromUtf8(name).c_str()));
  if (impl_->mutex) {
    const DWORD waited = WaitForSingleObject(impl_->mutex.get(), 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return;
    impl_->owned = false;
    if (waited == WAIT_TIMEOUT) return;
    WarnPrint("named lock %s: wait failed (error %lu); locking within this process\n", name.c_str(),
              GetLastError());
    impl_->mutex.Reset();
  }
  impl_->fallback = &LocalFallback(name);
  impl_->owned = impl_->fallback->try_lock();
}

bool NamedLock::OwnsLock() const { return impl_->owned; }

NamedLock::~NamedLock() {
  if (!impl_->owned) {
    delete impl_;
    return;
  }
  if (impl_->fallback) {
    impl_->fallback->unlock();
  } else {
    ReleaseMutex(impl_->mutex.get());
  }
  delete impl_;
}

}  // namespace kestrava::platform

// Named locks on Linux: a robust, process-shared, recursive pthread mutex living in a small
// shared-memory object per name, so every process of the user that asks for the same name
// meets the same mutex, and a holder killed mid-operation releases it to the next waiter.
#include "platform/linux/named_lock_linux.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/diagnostics.h"
#include "platform/named_lock.h"

namespace kestrava::platform {

namespace {

// glibc keeps POSIX shared memory here; we work on the files directly so that a fully
// initialised object can be published atomically with linkat().
constexpr const char* kShmDir = "/dev/shm";
constexpr uint32_t kMagic = 0x4b4e4c31;  // "KNL1": layout version of SharedLock
constexpr size_t kMaxComponent = 200;    // well below NAME_MAX, room for the hash

struct SharedLock {
  uint32_t magic;
  pthread_mutex_t mutex;
};

// One per name in this process, kept for the life of the process: the mapping is what the
// mutex lives in, and unmapping it while another thread waits would be fatal.
struct LockEntry {
  SharedLock* shared = nullptr;  // null when the shared object could not be set up
  std::recursive_mutex local;    // fallback then, so at least this process's threads serialise
};

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

bool InitialiseShared(SharedLock* lock) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
            pthread_mutex_init(&lock->mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  if (ok) lock->magic = kMagic;
  return ok;
}

SharedLock* MapShared(int fd) {
  void* memory = mmap(nullptr, sizeof(SharedLock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return memory == MAP_FAILED ? nullptr : static_cast<SharedLock*>(memory);
}

// An object someone else placed under our name is not trusted: it must be ours and the size we
// write. Anything else would let another user hand us a mutex they control.
SharedLock* AdoptExisting(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || !S_ISREG(st.st_mode) ||
      st.st_size != static_cast<off_t>(sizeof(SharedLock))) {
    return nullptr;
  }
  SharedLock* lock = MapShared(fd);
  if (lock != nullptr && lock->magic != kMagic) {
    munmap(lock, sizeof(SharedLock));
    return nullptr;
  }
  return lock;
}

// Makes an initialised object that has no name yet: an anonymous tmpfs file where the kernel
// offers one, else a uniquely named temporary file. Returns the descriptor and mapping.
int CreateInitialised(SharedLock** mapped, std::string* tempPath) {
  int fd = open(kShmDir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    static std::atomic<unsigned> counter{0};
    *tempPath = std::string(kShmDir) + "/kestrava-" + std::to_string(geteuid()) + ".tmp." +
                std::to_string(getpid()) + "." + std::to_string(counter++);
    fd = open(tempPath->c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
  }
  SharedLock* lock = nullptr;
  if (ftruncate(fd, sizeof(SharedLock)) != 0 || (lock = MapShared(fd)) == nullptr ||
      !InitialiseShared(lock)) {
    if (lock != nullptr) munmap(lock, sizeof(SharedLock));
    if (!tempPath->empty()) unlink(tempPath->c_str());
    close(fd);
    return -1;
  }
  *mapped = lock;
  return fd;
}

// Opens the object for `name`, creating it when absent. The object appears under its name only
// once initialised (linkat of a finished file), so no process ever sees a half-made mutex and a
// creator that dies half-way leaves nothing behind that others would wait on.
SharedLock* OpenShared(const std::string& objectName) {
  const std::string path = std::string(kShmDir) + objectName;
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      SharedLock* lock = AdoptExisting(fd);
      close(fd);
      return lock;
    }
    if (errno != ENOENT) return nullptr;

    SharedLock* created = nullptr;
    std::string tempPath;
    fd = CreateInitialised(&created, &tempPath);
    if (fd < 0) return nullptr;
    int linked;
    if (tempPath.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    } else {
      linked = link(tempPath.c_str(), path.c_str());
      unlink(tempPath.c_str());
    }
    const int linkError = errno;
    close(fd);
    if (linked == 0) return created;
    pthread_mutex_destroy(&created->mutex);
    munmap(created, sizeof(SharedLock));
    if (linkError != EEXIST) return nullptr;
    // Another process published first: use theirs.
  }
  return nullptr;
}

std::mutex& EntriesMutex() {
  static auto* mutex = new std::mutex;  // never destroyed: locks may be taken during exit
  return *mutex;
}

std::map<std::string, std::unique_ptr<LockEntry>>& Entries() {
  static auto* entries = new std::map<std::string, std::unique_ptr<LockEntry>>;
  return *entries;
}

LockEntry& EntryFor(const std::string& name) {
  std::lock_guard<std::mutex> guard(EntriesMutex());
  auto& slot = Entries()[name];
  if (!slot) {
    slot = std::make_unique<LockEntry>();
    const std::string objectName = NamedLockObjectName(name);
    slot->shared = OpenShared(objectName);
    if (slot->shared == nullptr) {
      WarnPrint("named lock %s: no shared object (%s); locking within this process\n",
                objectName.c_str(), std::strerror(errno));
    }
  }
  return *slot;
}

}  // namespace

std::string NamedLockObjectName(const std::string& name) {
  std::string component;
  component.reserve(name.size());
  for (unsigned char c : name) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    component += safe ? static_cast<char>(c) : '.';
  }
  if (component.size() > kMaxComponent) {
    char hash[17];
    std::snprintf(hash, sizeof(hash), "%016llx", static_cast<unsigned long long>(Fnv1a(name)));
    component.resize(kMaxComponent - 17);
    component += '.';
    component += hash;
  }
  return "/kestrava-" + std::to_string(geteuid()) + "." + component;
}

struct NamedLock::Impl {
  LockEntry* entry = nullptr;
  bool shared = false;  // which of the entry's mutexes this instance holds
  bool owned = true;
};

NamedLock::NamedLock(const std::string& name) : impl_(new Impl) {
  impl_->entry = &EntryFor(name);
  if (SharedLock* lock = impl_->entry->shared) {
    int rc = pthread_mutex_lock(&lock->mutex);
    if (rc == EOWNERDEAD) {
      // The previous holder died holding it; what it protected is device traffic, which the
      // next operation starts afresh, so the lock is simply taken over.
      pthread_mutex_consistent(&lock->mutex);
      rc = 0;
    }
    if (rc == 0) {
      impl_->shared = true;
      return;
    }
    WarnPrint("named lock %s: %s; locking within this process\n", name.c_str(), std::strerror(rc));
  }
  impl_->entry->local.lock();
}

NamedLock::NamedLock(const std::string& name, std::try_to_lock_t) : impl_(new Impl) {
  impl_->entry = &EntryFor(name);
  if (SharedLock* lock = impl_->entry->shared) {
    int rc = pthread_mutex_trylock(&lock->mutex);
    if (rc == EOWNERDEAD) {
      pthread_mutex_consistent(&lock->mutex);  // as above: a dead holder hands it on
      rc = 0;
    }
    impl_->shared = rc == 0;
    impl_->owned = rc == 0;
    if (rc == 0 || rc == EBUSY) return;
    WarnPrint("named lock %s: %s; locking within this process\n", name.c_str(), std::strerror(rc));
  }
  impl_->owned = impl_->entry->local.try_lock();
}

bool NamedLock::OwnsLock() const { return impl_->owned; }

NamedLock::~NamedLock() {
  if (!impl_->owned) {
    delete impl_;
    return;
  }
  if (impl_->shared) {
    pthread_mutex_unlock(&impl_->entry->shared->mutex);
  } else {
    impl_->entry->local.unlock();
  }
  delete impl_;
}

}  // namespace kestrava::platform

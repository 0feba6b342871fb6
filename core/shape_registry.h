// The process-wide list of named properties by group and name, in registration order. Its lock
// also guards the notifier's queue. Deliveries pin a listed property so that its destruction
// waits until they have left it.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/os_mutex.h"

namespace kestrava {

class ShapeBase;

class ShapeRegistry {
 public:
  static ShapeRegistry& Instance();

  // The registry lock. Recursive; never held while a handler runs.
  RecursiveMutex& Lock() { return lock_; }

  // The peers listed for group and name, oldest first (a copy taken under the lock).
  std::vector<ShapeBase*> Listed(const wchar_t* group, const wchar_t* name);

  // Pins p when it is still listed under group and name; a pinned property is not destroyed
  // until Unpin. Returns false, touching nothing, when p is not listed (it may be gone).
  bool PinIfListed(ShapeBase* p, const wchar_t* group, const wchar_t* name);
  void Unpin(ShapeBase* p);

 private:
  friend class ShapeBase;
  ShapeRegistry() = default;

  using List = std::vector<ShapeBase*>;
  List& ListFor(const wchar_t* group, const wchar_t* name);   // creates it; lock held
  List* FindList(const wchar_t* group, const wchar_t* name);  // lock held

  void Append(ShapeBase* p);         // lock held
  void RemoveAndWait(ShapeBase* p);  // takes the lock itself

  RecursiveMutex lock_;
  std::condition_variable_any unpinned_;
  int awaitingUnpin_ = 0;  // destructions waiting in RemoveAndWait
  std::map<std::wstring, std::map<std::wstring, List, std::less<>>, std::less<>> groups_;
};

}  // namespace kestrava

// The one keyboard hook of the process and its ordered list of callbacks: the macro editor's
// recorder and the driver service's PC-side player each register one, and the most recently
// registered is asked first. A callback that swallows an event ends the walk.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/os_mutex.h"
#include "platform/keyboard_hook_service.h"

namespace kestrava::macro {

// Returns true to swallow the event.
using KeyHookCallback = std::function<bool(const platform::KeyEvent& event)>;

class KeyboardHook {
 public:
  // The process's hook, over the system's hook service.
  static KeyboardHook& Instance();

  // A hook over the given service (tests); null means the system's.
  explicit KeyboardHook(std::shared_ptr<platform::KeyboardHookService> service = nullptr);
  ~KeyboardHook();
  KeyboardHook(const KeyboardHook&) = delete;
  KeyboardHook& operator=(const KeyboardHook&) = delete;

  // Installs the hook unless one is installed; returns whether one is installed afterwards.
  bool Install();
  // Removes the installed hook; false when none was installed or removal failed.
  bool Uninstall();
  bool IsInstalled() const;

  // Puts the callback at the front of the list. False, and nothing added, for a null owner or
  // an empty callback.
  bool Register(const void* owner, KeyHookCallback callback);
  // Removes the first registration of this owner; returns whether there was one. Once it
  // returns, the callback is not running on another thread and will not be called again.
  bool Unregister(const void* owner);

  // The hook procedure: asks the callbacks from the front until one swallows the event.
  bool Dispatch(const platform::KeyEvent& event);

 private:
  struct Registration {
    const void* owner;
    KeyHookCallback callback;
  };

  const std::shared_ptr<platform::KeyboardHookService> service_;
  // Held while callbacks run, so that unregistering waits for a call in progress; recursive so
  // that a callback may change the list on its own thread.
  mutable RecursiveMutex listLock_;
  std::vector<Registration> registrations_;  // front is called first
  mutable Mutex installLock_;
};

}  // namespace kestrava::macro

/*
 * Leads key events from a single hook service through registered callbacks, newest first, until
 * one swallows the event. Install gives the service a lambda that calls Dispatch, so callbacks can
 * be registered before or after it. Installation and the callback list have separate locks, so
 * Uninstall holds nothing that a running Dispatch needs.
 */
#include "macro/keyboard_hook.h"

#include <mutex>
#include <utility>

namespace kestrava::macro {

KeyboardHook& KeyboardHook::Instance() {
  // Never destroyed: registrations may come and go during static destruction.
  static KeyboardHook* hook = new KeyboardHook();
  return *hook;
}

KeyboardHook::KeyboardHook(std::shared_ptr<platform::KeyboardHookService> service)
    : service_(service ? std::move(service) : platform::SystemKeyboardHookService()) {}

// The installed lambda captures this, so the hook is removed before the members it uses are
// destroyed.
KeyboardHook::~KeyboardHook() { Uninstall(); }

bool KeyboardHook::Install() {
  std::lock_guard lock(installLock_);
  if (service_->IsInstalled()) return true;
  return service_->Install([this](const platform::KeyEvent& event) { return Dispatch(event); });
}

bool KeyboardHook::Uninstall() {
  std::lock_guard lock(installLock_);
  if (!service_->IsInstalled()) return false;
  return service_->Uninstall();
}

bool KeyboardHook::IsInstalled() const {
  std::lock_guard lock(installLock_);
  return service_->IsInstalled();
}

bool KeyboardHook::Register(const void* owner, KeyHookCallback callback) {
  if (!owner || !callback) return false;
  std::lock_guard lock(listLock_);
  // An owner may register more than once; Unregister then removes its newest registration first.
  registrations_.insert(registrations_.begin(), Registration{owner, std::move(callback)});
  return true;
}

bool KeyboardHook::Unregister(const void* owner) {
  std::lock_guard lock(listLock_);
  for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
    if (it->owner == owner) {
      registrations_.erase(it);
      return true;
    }
  }
  return false;
}

bool KeyboardHook::Dispatch(const platform::KeyEvent& event) {
  std::lock_guard lock(listLock_);
  // A copy: a callback may change the list while the walk goes on.
  const std::vector<Registration> walk = registrations_;
  // A callback registered during this walk is first asked about the next event.
  for (const Registration& r : walk) {
    if (r.callback(event)) return true;
  }
  return false;
}

}  // namespace kestrava::macro

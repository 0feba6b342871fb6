// Base of the observable named properties: group, name, tag and the per-property mutex that
// guards binding and every delivery. Properties with the same group and name are peers.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/os_mutex.h"

namespace kestrava {

class ShapeRegistry;

// A handler's tag: kNoTag when none was given; from kFirstUiThreadTag up the main window's
// delivery filter runs the handler on the user-interface thread. Bind such a handler with
// UiThreadTag(); the index tells apart handlers that share one function (UiThreadIndex).
inline constexpr int kNoTag = -1;
inline constexpr int kFirstUiThreadTag = 100;
inline constexpr bool RunsOnUiThread(int tag) { return tag >= kFirstUiThreadTag; }
inline constexpr int UiThreadTag(int index = 0) { return kFirstUiThreadTag + index; }
inline constexpr int UiThreadIndex(int tag) { return tag - kFirstUiThreadTag; }

// Which properties a posted notification reaches; any other value reaches none.
enum Scope : int {
  kScopeOthers = 0,  // every peer but the poster
  kScopeSelf = 1,    // the poster only
  kScopeAll = -1,    // every peer, the poster included
};

class ShapeBase {
 public:
  ShapeBase(const wchar_t* group, const wchar_t* name);
  virtual ~ShapeBase();

  ShapeBase(const ShapeBase&) = delete;
  ShapeBase& operator=(const ShapeBase&) = delete;

  // Pointer to the first element, null when empty; a view for the thread that stores into this
  // property (see ShapeType::Load for other threads).
  virtual const void* Values() const { return nullptr; }
  virtual int Count() const { return 0; }

  // Delivers a posted snapshot to this property (adopting it when it comes from a peer).
  virtual void OnUpdate(ShapeBase* snapshot, int param, bool force, bool fromPeer);

  // An unregistered copy carrying group, name, tag, value and handler; the caller owns it.
  virtual std::unique_ptr<ShapeBase> Clone() const { return nullptr; }

  const wchar_t* Group() const { return group_; }
  const wchar_t* Name() const { return name_; }
  bool IsNamed() const { return name_[0] != L'\0'; }
  int Tag() const { return tag_.load(std::memory_order_relaxed); }
  void SetTag(int tag) { tag_.store(tag, std::memory_order_relaxed); }

  RecursiveMutex& Mutex() { return mutex_; }

 protected:
  // Registry bookkeeping; called by the derived class at the end of its construction and at the
  // start of its destruction, when the whole object is still alive.
  void Register(bool force);
  void Unregister();

  // Takes over the values of another property of the same type (the oldest peer).
  virtual void AdoptFrom(const ShapeBase& /*peer*/) {}
  // Posts this property's current value to its peers (scope 0).
  virtual void PushToPeers() {}

 private:
  friend class ShapeRegistry;

  const wchar_t* group_;
  const wchar_t* name_;
  std::atomic<int> tag_{kNoTag};
  RecursiveMutex mutex_;

  // Guarded by the registry lock: how many deliveries are about to touch this property; its
  // destruction waits for them.
  int pins_ = 0;
};

}  // namespace kestrava

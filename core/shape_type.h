// ShapeType<T>: a named observable property holding an array of T with at most one bound
// handler. Writes store the value and queue a snapshot that the notifier delivers to the peers.
//
// Values are kept in an immutable shared array that every store replaces, so a snapshot is a
// pointer copy and a reader on another thread (Load) never sees a half-written value. Values(),
// Data() and the element accessors are views for the thread that stores into the property.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/os_mutex.h"
#include "core/shape_base.h"
#include "core/shape_exception.h"
#include "core/shape_notifier.h"

namespace kestrava {

// The stored elements of a property: a fixed-size array (std::vector<bool> would not do, it has
// no element pointers).
template <class T>
class ShapeArray {
 public:
  explicit ShapeArray(size_t count = 0) : size_(count), data_(count ? new T[count]() : nullptr) {}
  ShapeArray(size_t count, const T& value) : ShapeArray(count) {
    for (size_t i = 0; i < count; ++i) data_[i] = value;
  }
  ShapeArray(const T* first, const T* last) : ShapeArray(static_cast<size_t>(last - first)) {
    for (size_t i = 0; i < size_; ++i) data_[i] = first[i];
  }
  ShapeArray(const ShapeArray& other) : ShapeArray(other.begin(), other.end()) {}
  ShapeArray& operator=(const ShapeArray&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }

  bool operator==(const ShapeArray& other) const {
    if (size_ != other.size_) return false;
    for (size_t i = 0; i < size_; ++i) {
      if (!(data_[i] == other.data_[i])) return false;
    }
    return true;
  }

 private:
  size_t size_;
  std::unique_ptr<T[]> data_;
};

// The two flags of Set, SetArray and SetAll (notifySelf, force) and the force flag of the
// notifications, named where they are passed.
inline constexpr bool kNotifySelf = true;  // the writer's own handler runs too
inline constexpr bool kPeersOnly = false;  // only the peers' handlers run
inline constexpr bool kForce = true;       // delivered even when the value is unchanged
inline constexpr bool kIfChanged = false;  // an unchanged value is neither stored nor adopted
// The param of a write or notification that carries nothing beside the value.
inline constexpr int kNoParam = 0;

// What BindAndFire does once the handler is bound.
enum Fire : int {
  kFireNow = 0,     // calls the handler at once on the calling thread
  kFireQueued = 1,  // queues a delivery to this property alone
  kNoFire = 2,      // nothing more (any other value too)
};

// Construction form "element count only": count default-constructed elements.
struct ElementCount {
  int count;
};

// An observable property: an array of T shared with its peers, with at most one handler.
template <class T>
class ShapeType : public ShapeBase {
 public:
  using Handler = std::function<void(int tag, const T* values, int count, int param)>;
  using Array = ShapeArray<T>;
  using ArrayPtr = std::shared_ptr<const Array>;

  // One default-constructed element.
  explicit ShapeType(const wchar_t* group = nullptr, const wchar_t* name = nullptr)
      : ShapeBase(group, name), values_(MakeArray(1)) {
    Register(false);
  }
  // One initial value.
  ShapeType(const wchar_t* group, const wchar_t* name, const T& value, bool force = false)
      : ShapeBase(group, name), values_(std::make_shared<const Array>(1, value)) {
    Register(force);
  }
  // Element count only.
  ShapeType(const wchar_t* group, const wchar_t* name, ElementCount count, bool force = false)
      : ShapeBase(group, name), values_(MakeArray(count.count)) {
    Register(force);
  }
  // Initial array: count elements of data, or count copies of data[0] with fill.
  ShapeType(const wchar_t* group, const wchar_t* name, const T* data, int count, bool fill,
            bool force = false)
      : ShapeBase(group, name), values_(Build(nullptr, data, count, fill)) {
    Register(force);
  }

  // A copy is a new property with the source's group, name and values, registered without
  // force and with no handler.
  ShapeType(const ShapeType& other)
      : ShapeBase(other.Group(), other.Name()), values_(other.Load()) {
    Register(false);
  }

  // Takes over tag, values, owner and handler; group and name too while neither side is listed
  // (the editor's working lists and the items of a macro group are unnamed).
  ShapeType& operator=(const ShapeType& other) {
    if (this == &other) return *this;
    std::shared_ptr<const Handler> handler;
    const void* owner;
    {
      std::lock_guard lock(other.mutexForHandler());
      handler = other.handler_;
      owner = other.owner_;
    }
    ArrayPtr values = other.Load();
    std::lock_guard lock(Mutex());
    SetTag(other.Tag());
    {
      std::lock_guard valueLock(valueLock_);
      values_ = std::move(values);
    }
    owner_ = owner;
    handler_ = std::move(handler);
    return *this;
  }

  ~ShapeType() override { Retire(); }

  // --- reading -----------------------------------------------------------------------------
  const void* Values() const override { return Data(); }
  const T* Data() const {
    std::lock_guard lock(valueLock_);
    return values_->empty() ? nullptr : values_->data();
  }
  int Count() const override {
    std::lock_guard lock(valueLock_);
    return static_cast<int>(values_->size());
  }
  // The whole current array, safe to keep and read on any thread.
  ArrayPtr Load() const {
    std::lock_guard lock(valueLock_);
    return values_;
  }

  const T& At(int index) const {
    ArrayPtr a = Load();
    if (index < 0 || index >= static_cast<int>(a->size())) {
      throw ShapeException(static_cast<int>(a->size()), index);
    }
    return (*a)[index];  // a view: the stored array keeps it alive on the owning thread
  }
  const T* Find(int index) const {
    ArrayPtr a = Load();
    if (index < 0 || index >= static_cast<int>(a->size())) return nullptr;
    return &(*a)[index];
  }
  const T* First() const { return Find(0); }
  int IndexOf(const T& value) const {
    ArrayPtr a = Load();
    for (size_t i = 0; i < a->size(); ++i) {
      if ((*a)[i] == value) return static_cast<int>(i);
    }
    return -1;
  }

  // A copy of element index, or of a default element when index is out of range; for threads
  // that do not own the property.
  T Get(int index) const {
    ArrayPtr a = Load();
    return index >= 0 && index < static_cast<int>(a->size()) ? (*a)[index] : T{};
  }

  bool Equals(const T* data, int count) const {
    ArrayPtr a = Load();
    if (count != static_cast<int>(a->size())) return false;
    for (int i = 0; i < count; ++i) {
      if (!((*a)[i] == data[i])) return false;
    }
    return true;
  }
  bool EqualsAll(const T& value, int count) const {
    ArrayPtr a = Load();
    if (count != static_cast<int>(a->size()) || a->empty()) return false;
    for (const T& v : *a) {
      if (!(v == value)) return false;
    }
    return true;
  }

  // --- storing -----------------------------------------------------------------------------
  // Stores without notification.
  void Assign(const T* data, int count, bool fill) {
    std::lock_guard lock(valueLock_);
    values_ = Build(values_, data, count, fill);
  }

  // Changes elements on a private copy and stores it, without notification; publish the change
  // afterwards with Notify, NotifySelf or NotifyOthers. fn(T* values, int count).
  template <class F>
  void Modify(F&& fn) {
    std::lock_guard lock(valueLock_);
    auto copy = std::make_shared<Array>(*values_);
    fn(copy->empty() ? nullptr : copy->data(), static_cast<int>(copy->size()));
    values_ = std::move(copy);
  }

  // As Modify, but fn returns whether it changed anything; nothing is stored when it did not.
  template <class F>
  bool ModifyIf(F&& fn) {
    std::lock_guard lock(valueLock_);
    auto copy = std::make_shared<Array>(*values_);
    if (!fn(copy->empty() ? nullptr : copy->data(), static_cast<int>(copy->size()))) return false;
    values_ = std::move(copy);
    return true;
  }

  void Set(const T& value, int param, bool notifySelf, bool force) {
    std::unique_ptr<ShapeBase> snapshot;
    {
      std::lock_guard lock(valueLock_);
      if (!force && values_->size() == 1 && (*values_)[0] == value) return;
      values_ = std::make_shared<const Array>(1, value);
      snapshot = CloneLocked();
    }
    Publish(std::move(snapshot), param, notifySelf, force);
  }

  void SetArray(const T* data, int count, int param, bool notifySelf, bool force) {
    std::unique_ptr<ShapeBase> snapshot;
    {
      std::lock_guard lock(valueLock_);
      if (!force && SameLocked(data, count)) return;
      values_ = Build(values_, data, count, false);
      snapshot = CloneLocked();
    }
    Publish(std::move(snapshot), param, notifySelf, force);
  }

  void SetAll(const T& value, int count, int param, bool notifySelf, bool force) {
    std::unique_ptr<ShapeBase> snapshot;
    {
      std::lock_guard lock(valueLock_);
      if (!force && count == static_cast<int>(values_->size()) && !values_->empty() &&
          AllEqualLocked(value)) {
        return;
      }
      values_ = Build(values_, &value, count, true);
      snapshot = CloneLocked();
    }
    Publish(std::move(snapshot), param, notifySelf, force);
  }

  // --- notifying ---------------------------------------------------------------------------
  // Queues a snapshot; takes ownership of it. Unnamed properties post nothing.
  void Post(std::unique_ptr<ShapeBase> snapshot, int param, bool force, int scope) {
    if (!IsNamed()) return;
    ShapeNotifier::Instance().Post(this, std::move(snapshot), param, force, scope);
  }
  void Notify(int param, bool force, int scope) { Post(Clone(), param, force, scope); }
  void NotifySelf(int param, bool force) {
    if (IsNamed()) {
      Post(Clone(), param, force, kScopeSelf);
    } else {
      OnUpdate(this, param, force, false);
    }
  }
  void NotifyOthers(int param, bool force) {
    if (IsNamed()) Post(Clone(), param, force, kScopeOthers);
  }

  // --- binding -----------------------------------------------------------------------------
  void Bind(const void* owner, Handler handler, int tag = kNoTag) {
    if (!owner || !handler) return;
    std::lock_guard lock(Mutex());
    StoreHandler(owner, std::move(handler), tag);
  }
  template <class Owner>
  void Bind(Owner* owner, void (Owner::*handler)(int, const T*, int, int), int tag = kNoTag) {
    if (!owner || !handler) return;
    Bind(owner, MemberHandler(owner, handler), tag);
  }

  // As Bind; then, still under the mutex, kFireNow calls the handler at once with param 0 and
  // kFireQueued queues a delivery to this property alone.
  void BindAndFire(const void* owner, Handler handler, int tag, int fire) {
    if (!owner || !handler) return;
    std::lock_guard lock(Mutex());
    StoreHandler(owner, std::move(handler), tag);
    if (fire == kFireNow) {
      ArrayPtr a = Load();
      (*handler_)(tag, a->empty() ? nullptr : a->data(), static_cast<int>(a->size()), 0);
    } else if (fire == kFireQueued) {
      NotifySelf(0, kIfChanged);
    }
  }
  template <class Owner>
  void BindAndFire(Owner* owner, void (Owner::*handler)(int, const T*, int, int), int tag,
                   int fire) {
    if (!owner || !handler) return;
    BindAndFire(owner, MemberHandler(owner, handler), tag, fire);
  }

  bool HasHandler() const {
    std::lock_guard lock(mutexForHandler());
    return handler_ != nullptr;
  }

  // --- delivery ----------------------------------------------------------------------------
  void OnUpdate(ShapeBase* snapshot, int param, bool force, bool fromPeer) override {
    auto* source = dynamic_cast<ShapeType<T>*>(snapshot);
    if (!source) return;
    std::lock_guard lock(Mutex());
    ArrayPtr mine;
    {
      ArrayPtr theirs = source->Load();
      std::lock_guard valueLock(valueLock_);
      if (fromPeer) {
        if (!force && (theirs == values_ || *theirs == *values_)) return;
        values_ = std::move(theirs);
      }
      mine = values_;
    }
    if (handler_) {
      (*handler_)(Tag(), mine->empty() ? nullptr : mine->data(), static_cast<int>(mine->size()),
                  param);
    }
  }

  std::unique_ptr<ShapeBase> Clone() const override {
    std::lock_guard lock(valueLock_);
    return CloneLocked();
  }

 protected:
  // A derived class lists itself at the end of its own constructor and calls Retire first in its
  // destructor: a delivery calls OnUpdate through the vtable, which every level's constructor and
  // destructor rewrites, so only a property whose most derived level is alive may be listed.
  struct Unlisted {};
  ShapeType(Unlisted, const wchar_t* group, const wchar_t* name, ArrayPtr values)
      : ShapeBase(group, name), values_(std::move(values)) {}

  // Leaves the list and waits for a delivery in progress on another thread; once is enough.
  void Retire() {
    Unregister();
    std::lock_guard lock(Mutex());
  }

  struct CloneTag {};
  ShapeType(CloneTag, const ShapeType& source, ArrayPtr values)
      : ShapeBase(source.Group(), source.Name()), values_(std::move(values)) {
    SetTag(source.Tag());
    owner_ = source.owner_;
    handler_ = source.handler_;
  }

  void AdoptFrom(const ShapeBase& peer) override {
    if (auto* p = dynamic_cast<const ShapeType<T>*>(&peer)) {
      ArrayPtr a = p->Load();
      std::lock_guard lock(valueLock_);
      values_ = std::move(a);
    }
  }
  void PushToPeers() override { NotifyOthers(0, kIfChanged); }

 protected:
  static ArrayPtr MakeArray(int count) {
    return std::make_shared<const Array>(count > 0 ? static_cast<size_t>(count) : 0);
  }

  // The array that Assign (data, count, fill) leaves behind, given the current one.
  static ArrayPtr Build(const ArrayPtr& current, const T* data, int count, bool fill) {
    if (count <= 0) return MakeArray(0);
    if (!data) {
      if (current && static_cast<int>(current->size()) == count) return current;
      return MakeArray(count);
    }
    if (current && !current->empty() && data == current->data()) return current;
    if (fill) return std::make_shared<const Array>(static_cast<size_t>(count), data[0]);
    return std::make_shared<const Array>(data, data + count);
  }

 private:
  bool SameLocked(const T* data, int count) const {
    if (count != static_cast<int>(values_->size())) return false;
    for (int i = 0; i < count; ++i) {
      if (!((*values_)[i] == data[i])) return false;
    }
    return true;
  }
  bool AllEqualLocked(const T& value) const {
    for (const T& v : *values_) {
      if (!(v == value)) return false;
    }
    return true;
  }

  std::unique_ptr<ShapeBase> CloneLocked() const {
    return std::unique_ptr<ShapeBase>(new ShapeType<T>(CloneTag{}, *this, values_));
  }

  void Publish(std::unique_ptr<ShapeBase> snapshot, int param, bool notifySelf, bool force) {
    if (IsNamed()) {
      Post(std::move(snapshot), param, force, notifySelf ? kScopeAll : kScopeOthers);
    } else if (notifySelf) {
      OnUpdate(this, param, force, false);
    }
  }

  void StoreHandler(const void* owner, Handler handler, int tag) {
    owner_ = owner;
    SetTag(tag);
    handler_ = std::make_shared<const Handler>(std::move(handler));
  }

  template <class Owner>
  static Handler MemberHandler(Owner* owner, void (Owner::*handler)(int, const T*, int, int)) {
    return [owner, handler](int tag, const T* values, int count, int param) {
      (owner->*handler)(tag, values, count, param);
    };
  }

  RecursiveMutex& mutexForHandler() const { return const_cast<ShapeType*>(this)->Mutex(); }

  mutable kestrava::Mutex valueLock_;  // leaf lock: guards values_ only, never held across calls
  ArrayPtr values_;
  const void* owner_ = nullptr;
  std::shared_ptr<const Handler> handler_;
};

}  // namespace kestrava

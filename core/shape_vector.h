// Properties whose one element is a container: ShapeListOrVector<C> compares and assigns item by
// item (the container's own == and =), ShapeVector<T> adds the list operations on the vector
// held in element 0.
#pragma once

#include <utility>
#include <vector>

#include "core/shape_type.h"

namespace kestrava {

template <class C>
using ShapeListOrVector = ShapeType<C>;

template <class T>
class ShapeVector : public ShapeListOrVector<std::vector<T>> {
  using Base = ShapeListOrVector<std::vector<T>>;
  using typename Base::Array;
  using typename Base::Unlisted;

 public:
  using Items_t = std::vector<T>;

  // One empty vector.
  explicit ShapeVector(const wchar_t* group = nullptr, const wchar_t* name = nullptr,
                       bool force = false)
      : Base(Unlisted{}, group, name, std::make_shared<const Array>(1, Items_t{})) {
    this->Register(force);
  }
  // Initial array of vectors.
  ShapeVector(const wchar_t* group, const wchar_t* name, const Items_t* data, int count)
      : Base(Unlisted{}, group, name, Base::Build(nullptr, data, count, false)) {
    this->Register(false);
  }
  ShapeVector(const ShapeVector& other)
      : Base(Unlisted{}, other.Group(), other.Name(), other.Load()) {
    this->Register(false);
  }
  ShapeVector& operator=(const ShapeVector&) = default;
  ~ShapeVector() override { this->Retire(); }

  // The vector in element 0; throws when the property holds no element. A view for the thread
  // that stores into the property.
  const Items_t& Items() const { return this->At(0); }
  int Size() const {
    auto a = this->Load();
    return a->empty() ? 0 : static_cast<int>((*a)[0].size());
  }
  const T& Item(int index) const {
    const Items_t& items = Items();
    if (index < 0 || index >= static_cast<int>(items.size())) {
      throw ShapeException(static_cast<int>(items.size()), index);
    }
    return items[index];
  }

  // Each returns 1 after a change (then notifies every peer, forced) and 0 when it refuses.
  int Append(const T& item) {
    return Edit([&](Items_t& v) {
      v.push_back(item);
      return true;
    });
  }
  int MoveUp(int index) {
    return Edit([&](Items_t& v) {
      if (index < 1 || index >= static_cast<int>(v.size())) return false;
      std::swap(v[index - 1], v[index]);
      return true;
    });
  }
  int MoveDown(int index) {
    return Edit([&](Items_t& v) {
      if (index < 0 || index + 1 >= static_cast<int>(v.size())) return false;
      std::swap(v[index], v[index + 1]);
      return true;
    });
  }
  int RemoveAt(int index) {
    return Edit([&](Items_t& v) {
      if (index < 0 || index >= static_cast<int>(v.size())) return false;
      v.erase(v.begin() + index);
      return true;
    });
  }
  // Notifies also when the vector was already empty.
  int Clear() {
    return Edit([](Items_t& v) {
      v.clear();
      return true;
    });
  }

 private:
  template <class F>
  int Edit(F&& change) {
    bool changed =
        this->ModifyIf([&](Items_t* values, int count) { return count > 0 && change(values[0]); });
    if (!changed) return 0;
    this->Notify(0, kForce, kScopeAll);
    return 1;
  }
};

}  // namespace kestrava

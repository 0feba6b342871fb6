#include "core/shape_registry.h"

#include <algorithm>

#include "core/shape_base.h"

namespace kestrava {

ShapeRegistry& ShapeRegistry::Instance() {
  static ShapeRegistry registry;
  return registry;
}

ShapeRegistry::List& ShapeRegistry::ListFor(const wchar_t* group, const wchar_t* name) {
  return groups_[group][name];
}

ShapeRegistry::List* ShapeRegistry::FindList(const wchar_t* group, const wchar_t* name) {
  auto g = groups_.find(std::wstring_view(group));
  if (g == groups_.end()) return nullptr;
  auto n = g->second.find(std::wstring_view(name));
  return n == g->second.end() ? nullptr : &n->second;
}

std::vector<ShapeBase*> ShapeRegistry::Listed(const wchar_t* group, const wchar_t* name) {
  std::lock_guard lock(lock_);
  List* list = FindList(group, name);
  return list ? *list : List{};
}

bool ShapeRegistry::PinIfListed(ShapeBase* p, const wchar_t* group, const wchar_t* name) {
  std::lock_guard lock(lock_);
  List* list = FindList(group, name);
  // Compares p as an address only; it is dereferenced once the list proves it alive.
  if (!list || std::find(list->begin(), list->end(), p) == list->end()) return false;
  ++p->pins_;
  return true;
}

void ShapeRegistry::Unpin(ShapeBase* p) {
  std::lock_guard lock(lock_);
  // Every delivery unpins; only a destruction in progress needs to hear of it.
  if (--p->pins_ == 0 && awaitingUnpin_ > 0) unpinned_.notify_all();
}

void ShapeRegistry::Append(ShapeBase* p) { ListFor(p->group_, p->name_).push_back(p); }

void ShapeRegistry::RemoveAndWait(ShapeBase* p) {
  std::unique_lock lock(lock_);
  if (List* list = FindList(p->group_, p->name_)) {
    list->erase(std::remove(list->begin(), list->end(), p), list->end());
  }
  // A delivery that pinned p before it left the list finishes first.
  ++awaitingUnpin_;
  // The wait gives up one level of the recursive lock so that Unpin can get in; a caller already
  // holding the lock would keep it out.
  unpinned_.wait(lock, [p] { return p->pins_ == 0; });
  --awaitingUnpin_;
}

}  // namespace kestrava

/*
 * Enters a property in the registry and takes it out again, first settling its value with any
 * peers already listed.
 */
#include "core/shape_base.h"

#include "core/shape_registry.h"

namespace kestrava {

// Keeps the pointers, not copies, so both strings must outlive the property.
ShapeBase::ShapeBase(const wchar_t* group, const wchar_t* name)
    : group_(group ? group : L""), name_(name ? name : L"") {}

ShapeBase::~ShapeBase() = default;

void ShapeBase::OnUpdate(ShapeBase*, int, bool, bool) {}

void ShapeBase::Register(bool force) {
  if (!IsNamed()) return;  // unnamed properties have no peers and never list themselves
  auto& registry = ShapeRegistry::Instance();
  std::lock_guard lock(registry.Lock());
  auto& list = registry.ListFor(group_, name_);
  if (!list.empty()) {
    if (force) {
      PushToPeers();
    } else {
      AdoptFrom(*list.front());
    }
  }
  // Comes last, so that a property does not find itself as the peer to adopt from.
  registry.Append(this);
}

void ShapeBase::Unregister() {
  if (!IsNamed()) return;
  ShapeRegistry::Instance().RemoveAndWait(this);
}

}  // namespace kestrava

/*
 * Keeps control factories in a plain list searched from the front by exact tag; since registering
 * a known tag replaces its factory, a tag occurs at most once and the first match is the only one.
 */
#include "kit/control_registry.h"

#include <algorithm>

#include "kit/trace.h"

namespace kestrava::kit {

void ControlRegistry::Register(const QString& tag, Factory factory) {
  auto found = std::find_if(factories_.begin(), factories_.end(),
                            [&tag](const auto& entry) { return entry.first == tag; });
  if (found != factories_.end()) {
    Trace(QStringLiteral("control tag \"%1\" registered again; the new factory is used").arg(tag));
    // Replaced in place, so Tags() keeps the position of the first registration.
    found->second = std::move(factory);
    return;
  }
  factories_.emplace_back(tag, std::move(factory));
}

bool ControlRegistry::Has(const QString& tag) const {
  return std::any_of(factories_.begin(), factories_.end(),
                     [&tag](const auto& entry) { return entry.first == tag; });
}

QWidget* ControlRegistry::Create(const QString& tag, QWidget* parent) const {
  for (const auto& [registered, factory] : factories_) {
    if (registered == tag) return factory(parent);
  }
  return nullptr;
}

QStringList ControlRegistry::Tags() const {
  QStringList tags;
  for (const auto& entry : factories_) tags.append(entry.first);
  return tags;
}

}  // namespace kestrava::kit

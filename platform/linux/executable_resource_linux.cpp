// The resources that cmake/embed_resources.cmake compiled into this executable: the entries of
// one linker section, between the bounds the linker defines for it.
#include "platform/executable_resource.h"

#include <algorithm>
#include <cctype>

#include "platform/linux/embedded_resource_entry.h"

using kestrava::platform::EmbeddedResourceEntry;

// Weak: an executable without resources has no such section, and the bounds are then null.
extern "C" {
extern const EmbeddedResourceEntry __start_kestrava_resources[] __attribute__((weak));
extern const EmbeddedResourceEntry __stop_kestrava_resources[] __attribute__((weak));
}

namespace kestrava::platform {

namespace {

bool SameType(const std::string& a, const char* b) {
  const std::string_view other(b);
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

ExecutableResource LoadExecutableResource(const std::string& type, unsigned id) {
  ExecutableResource result;
  if (__start_kestrava_resources == nullptr) return result;
  for (const EmbeddedResourceEntry* entry = __start_kestrava_resources;
       entry < __stop_kestrava_resources; ++entry) {
    if (entry->id != id || !SameType(type, entry->type)) continue;
    result.bytes.assign(entry->data, entry->data + entry->size);
    result.status = result.bytes.empty() ? ResourceStatus::kEmpty : ResourceStatus::kLoaded;
    return result;
  }
  return result;
}

}  // namespace kestrava::platform

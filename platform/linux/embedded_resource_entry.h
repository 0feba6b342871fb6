// Resources compiled into a Linux executable (cmake/embed_resources.cmake): each is one entry
// of the linker section walked by the resource lookup, so no table has to list them.
#pragma once

#include <cstddef>

namespace kestrava::platform {

struct EmbeddedResourceEntry {
  const char* type;  // upper case, as Windows resource compilers store type names
  unsigned id;
  const unsigned char* data;
  size_t size;
};

}  // namespace kestrava::platform

// The section's name is a C identifier, so the linker provides __start_ and __stop_ symbols
// around it.
#define KESTRAVA_EMBEDDED_RESOURCE(type, id, bytes, size)                                  \
  [[gnu::used, gnu::retain,                                                                \
    gnu::section("kestrava_resources")]] const ::kestrava::platform::EmbeddedResourceEntry \
      kestrava_resource_entry = {type, id, bytes, size}

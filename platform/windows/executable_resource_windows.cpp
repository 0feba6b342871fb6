// The executable's resources: FindResourceW, LoadResource, LockResource and SizeofResource on
// our own module, the bytes copied out before FreeResource.
#include "platform/executable_resource.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace kestrava::platform {

ExecutableResource LoadExecutableResource(const std::string& type, unsigned id) {
  ExecutableResource result;
  constexpr unsigned kLargestId = 0xFFFF;  // numeric resource names are 16-bit
  if (id > kLargestId || type.empty()) return result;
  HMODULE module = GetModuleHandleW(nullptr);
  const std::wstring typeName = Utf16FromUtf8(type);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), typeName.c_str());
  if (found == nullptr) return result;
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) {
    result.status = ResourceStatus::kNotLoadable;
    return result;
  }
  const DWORD size = SizeofResource(module, found);
  const auto* bytes = static_cast<const uint8_t*>(data);
  result.bytes.assign(bytes, bytes + size);
  result.status = size == 0 ? ResourceStatus::kEmpty : ResourceStatus::kLoaded;
  FreeResource(loaded);
  return result;
}

}  // namespace kestrava::platform

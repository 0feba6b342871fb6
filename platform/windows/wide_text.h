// UTF-8 and the UTF-16 that Windows' wide functions take, by the system's own converters (the
// core's converters treat a wchar_t as one code point, which on Windows it is not).
#pragma once

#include <string>
#include <string_view>

namespace kestrava::platform {

std::wstring Utf16FromUtf8(std::string_view utf8);
std::string Utf8FromUtf16(std::wstring_view utf16);

}  // namespace kestrava::platform

// Conversions between the wide strings the model holds and the UTF-8 of files and terminals.
#pragma once

#include <string>
#include <string_view>

namespace kestrava {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// Case-insensitive comparison of ASCII letters; other characters compare as they are.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace kestrava

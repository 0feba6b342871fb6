#include "platform/windows/system_error_text.h"

#include "platform/windows/wide_text.h"

namespace kestrava::platform {

std::string SystemErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  const std::string code = "(error " + std::to_string(error) + ")";
  return text.empty() ? code : Utf8FromUtf16(text) + " " + code;
}

std::string LastSystemError(const std::string& operation) {
  const DWORD error = GetLastError();
  return operation + ": " + SystemErrorText(error);
}

}  // namespace kestrava::platform

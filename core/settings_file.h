// The installation settings file "config.xml": interface language, the identity of the keyboard
// interface to look for, the media-key and key-combination lists. Read-only for the programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/model_records.h"

namespace kestrava {

inline constexpr const char* kSettingsFileName = "config.xml";

struct Settings {
  std::wstring language;  // "language" of "local"
  UsbInfo usb;
  std::vector<MacroFuncKey> functionKeys;  // children of "funkey"
  std::vector<MacroCombKey> combinations;  // children of "combkey"
};

// Reads the file; a missing, unreadable or broken file yields the defaults (empty texts, zeros,
// no keys).
Settings ReadSettingsFile(const std::filesystem::path& file);
Settings ReadSettingsText(const char* data, size_t size);

// Number forms of the file (the "code" of a media key reads as ParseUnsignedDecimal of
// core/xml_file.h, like the numbers of the macro files). Text that is not a hexadecimal number
// reads 0, as does one beyond 32 bits.
int ParseHexNumber(std::string_view text);
std::vector<std::pair<int, int>> ParseCombinationCode(std::string_view text);

// The process-wide language setting, empty until ReadLanguage.
std::wstring LanguageSetting();
void ReadLanguage(const std::filesystem::path& folder);

// "lang_cn" for exactly "cn", "lang_en" otherwise.
const char* StartupTranslatorName(const std::wstring& language);

// The process-wide identity of the keyboard interface; all zero until the file has been read.
UsbInfo ConfiguredUsbInfo();
void SetConfiguredUsbInfo(const UsbInfo& info);

}  // namespace kestrava

namespace kestrava {
template <class T>
class ShapeVector;

// Reads the file in folder for the driver service: stores the identity process-wide and appends
// the media keys and combinations to the vectors of the two properties, without notifying.
void LoadDeviceSettings(const std::filesystem::path& folder,
                        ShapeVector<MacroFuncKey>& functionKeys,
                        ShapeVector<MacroCombKey>& combinations);
}  // namespace kestrava

// Small helpers for the XML files of the programs: lookups that ignore the letter case of element
// and attribute names, the number form of their attributes, and a save that never leaves a
// half-written file behind.
#pragma once

#include <filesystem>
#include <string_view>

#include <pugixml.hpp>

namespace kestrava {

// The first element child of parent named `name`, ignoring ASCII letter case; empty if none.
pugi::xml_node FindElement(const pugi::xml_node& parent, std::string_view name);

// The attribute of node named `name`, ignoring ASCII letter case; empty if none.
pugi::xml_attribute FindAttribute(const pugi::xml_node& node, std::string_view name);

// A number as the C runtime's unsigned conversion on a 32-bit long reads it: leading blanks, an
// optional sign, decimal digits. "-1" gives 0xFFFFFFFF (so -1 survives a round trip), an
// overflow gives 0xFFFFFFFF, text without leading digits gives 0.
int ParseUnsignedDecimal(std::string_view text);

// Writes doc (tab indentation, UTF-8) to a temporary file in file's folder and renames it over
// file. False when any step fails; the old file is then left as it was.
bool SaveXmlAtomically(const pugi::xml_document& doc, const std::filesystem::path& file);

}  // namespace kestrava

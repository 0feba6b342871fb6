// Small helpers for the XML files of the programs: lookups that ignore the letter case of element
// and attribute names, and a save that never leaves a half-written file behind.
#pragma once

#include <filesystem>
#include <string_view>

#include <pugixml.hpp>

namespace kestrava {

// The first element child of parent named `name`, ignoring ASCII letter case; empty if none.
pugi::xml_node FindElement(const pugi::xml_node& parent, std::string_view name);

// The attribute of node named `name`, ignoring ASCII letter case; empty if none.
pugi::xml_attribute FindAttribute(const pugi::xml_node& node, std::string_view name);

// Writes doc (tab indentation, UTF-8) to a temporary file in file's folder and renames it over
// file. False when any step fails; the old file is then left as it was.
bool SaveXmlAtomically(const pugi::xml_document& doc, const std::filesystem::path& file);

}  // namespace kestrava

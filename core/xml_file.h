// Small helpers for the XML files of the programs: reading a file whatever lies at its path,
// lookups that ignore the letter case of element and attribute names, the number form of their
// attributes, and their text as the programs write it (platform/file_replace.h saves it).
#pragma once

#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace kestrava {

// What reading a whole file gave. Anything that is not a regular file we could read to its end
// (a directory, a FIFO, a file we may not read, one that fails mid-read) gives no bytes, as a
// missing file does; `exists` tells the two apart, so that a save can keep what was there.
struct FileBytes {
  bool exists = false;
  bool readable = false;
  std::string bytes;
};
FileBytes ReadWholeFile(const std::filesystem::path& file);

// Parses what ReadWholeFile gave with the default options and the encoding detected; false when
// the file could not be read or does not parse.
bool LoadXml(pugi::xml_document& doc, const FileBytes& file);

// The first element child of parent named `name`, ignoring ASCII letter case; empty if none.
pugi::xml_node FindElement(const pugi::xml_node& parent, std::string_view name);

// The attribute of node named `name`, ignoring ASCII letter case; empty if none.
pugi::xml_attribute FindAttribute(const pugi::xml_node& node, std::string_view name);

// A number as the C runtime's unsigned conversion on a 32-bit long reads it: leading blanks, an
// optional sign, decimal digits. "-1" gives 0xFFFFFFFF (so -1 survives a round trip), an
// overflow gives 0xFFFFFFFF, text without leading digits gives 0.
int ParseUnsignedDecimal(std::string_view text);

// doc with tab indentation in UTF-8, as every XML file of the programs is written.
std::string XmlText(const pugi::xml_document& doc);

}  // namespace kestrava

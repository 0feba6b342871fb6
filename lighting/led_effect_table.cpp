#include "lighting/led_effect_table.h"

#include <pugixml.hpp>

#include "core/diagnostics.h"
#include "core/text.h"
#include "core/xml_file.h"
#include "platform/file_replace.h"

namespace kestrava::lighting {

namespace {

constexpr const char* kRoot = "effect";
constexpr const char* kItem = "item";

// Attribute values are kept as bytes; larger numbers wrap, as a byte store would.
uint8_t ByteAttribute(const pugi::xml_node& node, const char* name, int missing) {
  // The fallback is for a missing attribute only: selection="x" is present and reads as 0, while a
  // missing selection gives 1.
  pugi::xml_attribute a = FindAttribute(node, name);
  return static_cast<uint8_t>(a ? a.as_int(0) : missing);
}

}  // namespace

LedEffectTable& LedEffectTable::Instance() {
  static LedEffectTable table;
  return table;
}

bool LedEffectTable::Load(const std::filesystem::path& file) {
  file_ = file;
  const FileBytes read = ReadWholeFile(file_);
  pugi::xml_document doc;
  if (!LoadXml(doc, read)) {
    entries_.fill(kDefaultEntry);
    selected_ = 0;
    // Only a file that was there needs setting aside; for a missing one this is false.
    Write(read.exists);
    return false;
  }

  pugi::xml_node root = FindElement(doc, kRoot);
  pugi::xml_attribute sel = FindAttribute(root, "sel");
  selected_ = sel ? sel.as_int(0) : 0;
  if (selected_ > kEntryCount) selected_ = 0;

  // Every child element counts, whatever its name; entries past the last keep their contents.
  int index = 0;
  for (pugi::xml_node n = root.first_child(); n && index < kEntryCount; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    Entry& e = entries_[static_cast<size_t>(index++)];
    e.speed = ByteAttribute(n, "speed", 0);
    e.brightness = ByteAttribute(n, "brightness", 0);
    e.deriction = ByteAttribute(n, "deriction", 0);
    e.selection = ByteAttribute(n, "selection", 1);
    // Speed and deriction fall back to their defaults when out of range, while brightness stops at
    // its top step: speed 7 becomes 1, and brightness 260 wraps to 4 and then becomes 3. Selection
    // is not limited.
    if (e.speed > 2) e.speed = 1;
    if (e.brightness > 3) e.brightness = 3;
    if (e.deriction > 1) e.deriction = 0;
  }
  return true;
}

bool LedEffectTable::Save() const { return Write(false); }

bool LedEffectTable::Write(bool keepWhatIsThere) const {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child(kRoot);
  root.append_attribute("sel").set_value(selected_);
  for (const Entry& e : entries_) {
    pugi::xml_node item = root.append_child(kItem);
    item.append_attribute("speed").set_value(static_cast<unsigned>(e.speed));
    item.append_attribute("brightness").set_value(static_cast<unsigned>(e.brightness));
    item.append_attribute("deriction").set_value(static_cast<unsigned>(e.deriction));
    item.append_attribute("selection").set_value(static_cast<unsigned>(e.selection));
  }
  const platform::FileReplaceResult saved = platform::ReplaceFileContent(
      file_, XmlText(doc),
      {.newFileAccess = platform::NewFileAccess::kOwnerOnly, .keepAside = keepWhatIsThere});
  if (!saved) WarnPrint(L"kestrava: %ls\n", WideFromUtf8(saved.error).c_str());
  return saved.ok;
}

}  // namespace kestrava::lighting

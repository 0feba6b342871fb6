#include "lighting/side_model_table.h"

#include <pugixml.hpp>

#include "core/diagnostics.h"
#include "core/text.h"
#include "core/xml_file.h"
#include "platform/file_replace.h"

namespace kestrava::lighting {

namespace {

constexpr const char* kRoot = "effect";
constexpr const char* kItem = "item";

// Replaces the upper half and keeps the lower: entry 0x45 with brightness 7 gives 0x75.
uint8_t WithBrightness(uint8_t entry, int brightness) {
  return static_cast<uint8_t>((brightness << 4) | (entry & 0x0F));
}

}  // namespace

SideModelTable& SideModelTable::Instance() {
  static SideModelTable table;
  return table;
}

bool SideModelTable::Load(const std::filesystem::path& file) {
  file_ = file;
  const FileBytes read = ReadWholeFile(file_);
  pugi::xml_document doc;
  if (!LoadXml(doc, read)) {
    // Sets the whole byte, 0x40 or 0x70, so the lower half is cleared here, unlike in a normal
    // load.
    for (int i = 0; i < kEntryCount; ++i) entries_[static_cast<size_t>(i)] = (i < 3 ? 4 : 7) << 4;
    selected_ = 0;
    Write(read.exists);
    return false;
  }

  pugi::xml_node root = FindElement(doc, kRoot);
  pugi::xml_attribute sel = FindAttribute(root, "sel");
  selected_ = sel ? sel.as_int(0) : 0;
  if (selected_ > kEntryCount) selected_ = 0;

  int index = 0;
  for (pugi::xml_node n = root.first_child(); n && index < kEntryCount; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    pugi::xml_attribute a = FindAttribute(n, "brightness");
    // Masked first, then tested: 20 becomes 4, while 9 keeps its fourth bit and so becomes 0.
    int brightness = (a ? a.as_int(0) : 0) & 0x0F;
    // Only 0 to 7 are brightness steps; anything with the fourth bit set is taken as off.
    if (brightness & 0x08) brightness = 0;
    uint8_t& entry = entries_[static_cast<size_t>(index++)];
    entry = WithBrightness(entry, brightness);
  }
  return true;
}

bool SideModelTable::Save() const { return Write(false); }

bool SideModelTable::Write(bool keepWhatIsThere) const {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child(kRoot);
  root.append_attribute("sel").set_value(selected_);
  for (uint8_t entry : entries_) {
    root.append_child(kItem)
        .append_attribute("brightness")
        .set_value(static_cast<unsigned>(entry >> 4));
  }
  const platform::FileReplaceResult saved = platform::ReplaceFileContent(
      file_, XmlText(doc),
      {.newFileAccess = platform::NewFileAccess::kOwnerOnly, .keepAside = keepWhatIsThere});
  if (!saved) WarnPrint(L"kestrava: %ls\n", WideFromUtf8(saved.error).c_str());
  return saved.ok;
}

}  // namespace kestrava::lighting

#include "macro/macro_files.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>
#include <system_error>
#include <utility>

#include "core/text.h"
#include "core/xml_file.h"

namespace kestrava::macro {

namespace {

namespace fs = std::filesystem;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int Number(const pugi::xml_node& node, std::string_view name) {
  pugi::xml_attribute a = FindAttribute(node, name);
  return a ? ParseUnsignedDecimal(a.value()) : 0;
}

std::wstring Text(const pugi::xml_node& node, std::string_view name) {
  pugi::xml_attribute a = FindAttribute(node, name);
  return a ? WideFromUtf8(a.value()) : std::wstring();
}

pugi::xml_parse_result Parse(pugi::xml_document& doc, std::string_view text) {
  // The files are UTF-8 whatever they start with.
  return doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
}

std::string Save(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
  return std::move(out).str();
}

void SetUnsigned(pugi::xml_node& node, const char* name, int value) {
  node.append_attribute(name).set_value(static_cast<unsigned>(value));
}

RecordGroup GroupFrom(const pugi::xml_node& element) {
  RecordGroup group;
  std::vector<RecordItem> items;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;  // every child element is an item
    RecordItem item;
    item.code = Number(child, "code");
    item.name = Text(child, "name");
    item.state = Number(child, "state");
    item.delay = Number(child, "delay");
    items.push_back(std::move(item));
  }
  group.items.Assign(&items, 1, false);
  group.code = Number(element, "code");
  group.type = Number(element, "type");
  group.name = Text(element, "name");
  return group;
}

// A file that holds no element at all is what we write for nothing (an empty group list), or
// an empty file: not worth keeping aside. Anything else that fails to parse is.
bool DeclarationOrBlankOnly(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (text.substr(i, 5) == "<?xml") {
    const size_t end = text.find("?>", i);
    if (end == std::string_view::npos) return false;
    i = end + 2;
    while (i < text.size() && IsBlank(text[i])) ++i;
  }
  return i == text.size();
}

// Whether what is at the file's path must be kept before a save replaces it: it is there but
// could not be read, or it holds something that does not parse. A file of nothing is what we
// write for no groups (or an empty file), and a file too large to parse is still the user's
// business: neither is moved.
bool KeepBeforeSaving(const FileBytes& read, const pugi::xml_parse_result& result) {
  if (!read.exists) return false;
  if (!read.readable) return true;
  if (result) return false;
  if (result.status == pugi::status_out_of_memory) return false;
  if (result.status == pugi::status_no_document_element && DeclarationOrBlankOnly(read.bytes)) {
    return false;
  }
  return true;
}

void ParamsFrom(const pugi::xml_document& doc, RecordParam& params) {
  pugi::xml_node config = FindElement(doc, "config");
  if (!config) return;
  // A missing attribute reads 0, even where a fresh record has another value.
  params.type = Number(config, "type");
  params.repeat = Number(config, "repeat");
  params.delay = Number(config, "delay");
  params.mode = Number(config, "mode");
  params.media = Number(config, "media");
  params.function = Number(config, "function");
  params.group = Number(config, "group");
  params.skcode = Number(config, "skcode");
}

std::vector<RecordGroup> GroupsFrom(const pugi::xml_document& doc) {
  std::vector<RecordGroup> groups;
  // Every top-level element is a group, whatever its name.
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) groups.push_back(GroupFrom(n));
  }
  return groups;
}

}  // namespace

bool ParseRecordParams(std::string_view text, RecordParam& params) {
  pugi::xml_document doc;
  if (!Parse(doc, text)) return false;
  ParamsFrom(doc, params);
  return true;
}

std::optional<std::vector<RecordGroup>> ParseRecordGroups(std::string_view text) {
  pugi::xml_document doc;
  if (!Parse(doc, text)) return std::nullopt;
  return GroupsFrom(doc);
}

std::string FormatRecordParams(const RecordParam& params) {
  pugi::xml_document doc;
  pugi::xml_node config = doc.append_child("config");
  config.append_attribute("type").set_value(params.type);
  config.append_attribute("repeat").set_value(params.repeat);
  config.append_attribute("mode").set_value(params.mode);
  config.append_attribute("delay").set_value(params.delay);
  config.append_attribute("media").set_value(params.media);
  config.append_attribute("function").set_value(params.function);
  config.append_attribute("group").set_value(params.group);
  config.append_attribute("skcode").set_value(params.skcode);
  return Save(doc);
}

std::string FormatRecordGroups(const std::vector<RecordGroup>& groups) {
  pugi::xml_document doc;
  for (const RecordGroup& group : groups) {
    pugi::xml_node record = doc.append_child("record");
    record.append_attribute("code").set_value(group.code);
    record.append_attribute("type").set_value(group.type);
    record.append_attribute("name").set_value(Utf8FromWide(group.name).c_str());
    auto items = group.items.Load();
    if (items->empty()) continue;  // an items property without a vector has no children
    for (const RecordItem& item : (*items)[0]) {
      pugi::xml_node node = record.append_child("item");
      SetUnsigned(node, "code", item.code);
      SetUnsigned(node, "state", item.state);
      SetUnsigned(node, "delay", item.delay);
      node.append_attribute("name").set_value(Utf8FromWide(item.name).c_str());
    }
  }
  return Save(doc);
}

MacroFiles::MacroFiles(fs::path folder) : folder_(std::move(folder)) {}

fs::path MacroFiles::ParamsPath() const { return folder_ / kRecordParamFileName; }
fs::path MacroFiles::GroupsPath() const { return folder_ / kRecordGroupFileName; }

bool MacroFiles::LoadParams(ShapeType<RecordParam>& params) {
  const FileBytes read = ReadWholeFile(ParamsPath());
  pugi::xml_document doc;
  pugi::xml_parse_result result;
  if (read.readable) result = Parse(doc, read.bytes);
  const bool parsed = read.readable && result;
  RecordParam loaded = params.Get(0);
  if (parsed) ParamsFrom(doc, loaded);
  {
    std::lock_guard lock(mutex_);
    params_.unreadable = KeepBeforeSaving(read, result);
    params_.text.reset();
    if (parsed) params_.text = FormatRecordParams(loaded);
  }
  if (!parsed) return false;
  params.Modify([&](RecordParam* values, int count) {
    if (count > 0) values[0] = loaded;
  });
  return true;
}

bool MacroFiles::LoadGroups(ShapeVector<RecordGroup>& groups) {
  const FileBytes read = ReadWholeFile(GroupsPath());
  std::vector<RecordGroup> loaded;
  {
    pugi::xml_document doc;
    pugi::xml_parse_result result;
    if (read.readable) result = Parse(doc, read.bytes);
    std::lock_guard lock(mutex_);
    groups_.unreadable = KeepBeforeSaving(read, result);
    groups_.text.reset();
    if (!read.readable || !result) return false;
    loaded = GroupsFrom(doc);
  }
  std::string asLoaded;
  // One append of all groups and one notification: a notification per group would copy the
  // growing vector and rewrite the file once per group.
  const bool appended = groups.ModifyIf([&](std::vector<RecordGroup>* values, int count) {
    if (count < 1) return false;  // no vector to append to
    values[0].insert(values[0].end(), loaded.begin(), loaded.end());
    asLoaded = FormatRecordGroups(values[0]);
    return true;
  });
  if (appended && asLoaded == FormatRecordGroups(loaded)) {
    // The save this load's notification brings then finds nothing to change.
    std::lock_guard lock(mutex_);
    groups_.text = std::move(asLoaded);
  }
  if (loaded.empty()) return true;
  if (appended) groups.Notify(kNoParam, kForce, kScopeAll);
  return true;
}

platform::FileReplaceResult MacroFiles::SaveParams(const ShapeType<RecordParam>& params) {
  return SaveParams(params.Get(0));
}

platform::FileReplaceResult MacroFiles::SaveGroups(const ShapeVector<RecordGroup>& groups) {
  auto values = groups.Load();  // an immutable snapshot, safe on any thread
  static const std::vector<RecordGroup> kNone;
  return SaveGroups(values->empty() ? kNone : (*values)[0]);
}

platform::FileReplaceResult MacroFiles::SaveParams(const RecordParam& params) {
  return Save(ParamsPath(), FormatRecordParams(params), params_);
}

platform::FileReplaceResult MacroFiles::SaveGroups(const std::vector<RecordGroup>& groups) {
  return Save(GroupsPath(), FormatRecordGroups(groups), groups_);
}

platform::FileReplaceResult MacroFiles::Save(const fs::path& file, std::string text, Known& known) {
  std::lock_guard lock(mutex_);
  // Each start saves what it has just loaded; a file written by hand, or by an older version,
  // is not rewritten for that.
  if (!known.unreadable && known.text == text) {
    platform::FileReplaceResult unchanged;
    unchanged.ok = true;
    return unchanged;
  }
  // Macros may hold typed passwords: a file we create is its owner's only.
  platform::FileReplaceResult saved = platform::ReplaceFileContent(
      file, text,
      {.newFileAccess = platform::NewFileAccess::kOwnerOnly, .keepAside = known.unreadable});
  if (saved) {
    known.unreadable = false;
    known.text = std::move(text);
  }
  return saved;
}

}  // namespace kestrava::macro

// The two macro files beside the program: "recordparam.xml" (the editor's settings) and
// "recordgroup.xml" (the macro groups). Reading tolerates anything; writing replaces a file
// atomically, and the first save over a file that could not be read or parsed keeps it aside.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/os_mutex.h"
#include "core/shape_type.h"
#include "core/shape_vector.h"

namespace kestrava::macro {

inline constexpr const char* kRecordParamFileName = "recordparam.xml";
inline constexpr const char* kRecordGroupFileName = "recordgroup.xml";

// The contents of the files, without the files. A parse that fails leaves params unchanged and
// gives no groups.
bool ParseRecordParams(std::string_view text, RecordParam& params);
std::optional<std::vector<RecordGroup>> ParseRecordGroups(std::string_view text);
std::string FormatRecordParams(const RecordParam& params);
std::string FormatRecordGroups(const std::vector<RecordGroup>& groups);

class MacroFiles {
 public:
  explicit MacroFiles(std::filesystem::path folder);
  MacroFiles(const MacroFiles&) = delete;
  MacroFiles& operator=(const MacroFiles&) = delete;

  std::filesystem::path ParamsPath() const;
  std::filesystem::path GroupsPath() const;

  // Reads "recordparam.xml" into element 0 of params, without notification; a missing attribute
  // reads 0. Returns whether the file parsed.
  bool LoadParams(ShapeType<RecordParam>& params);
  // Appends the groups of "recordgroup.xml" to the vector of groups and, when any were
  // appended, notifies every peer (the property itself included) once, forced. Returns whether
  // the file parsed.
  bool LoadGroups(ShapeVector<RecordGroup>& groups);

  // The bodies of the save handlers: write element 0 of the property. Any thread.
  bool SaveParams(const ShapeType<RecordParam>& params);
  bool SaveGroups(const ShapeVector<RecordGroup>& groups);
  bool SaveParams(const RecordParam& params);
  bool SaveGroups(const std::vector<RecordGroup>& groups);

 private:
  bool Save(const std::filesystem::path& file, const std::string& text, bool& keepFirst);

  const std::filesystem::path folder_;
  Mutex mutex_;  // guards the two flags: loads and saves run on different threads
  // What the last load found at the path must be kept aside by the next save.
  bool paramsUnreadable_ = false;
  bool groupsUnreadable_ = false;
};

}  // namespace kestrava::macro

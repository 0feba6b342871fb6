// The two macro files beside the program: "recordparam.xml" (the editor's settings) and
// "recordgroup.xml" (the macro groups). Reading tolerates anything; writing replaces a file
// atomically, and the first save over a file that could not be read or parsed keeps it aside.
// A save that would not change what the file holds leaves it alone.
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
#include "platform/file_replace.h"

namespace kestrava::macro {

inline constexpr const char* kRecordParamFileName = "recordparam.xml";
inline constexpr const char* kRecordGroupFileName = "recordgroup.xml";
// Shown, translated, when a save of either file fails; the file's name and the reason follow.
inline constexpr const wchar_t* kMacroSaveFailedText =
    L"The macros could not be saved; the file keeps its earlier content.";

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

  // The bodies of the save handlers: write element 0 of the property. Any thread. A failure
  // carries its reason; what was there is then left as it was.
  platform::FileReplaceResult SaveParams(const ShapeType<RecordParam>& params);
  platform::FileReplaceResult SaveGroups(const ShapeVector<RecordGroup>& groups);
  platform::FileReplaceResult SaveParams(const RecordParam& params);
  platform::FileReplaceResult SaveGroups(const std::vector<RecordGroup>& groups);

 private:
  // What we know a file to hold: its values as loaded or as last saved, in the form we write.
  struct Known {
    bool unreadable = false;  // what the last load found must be kept aside by the next save
    std::optional<std::string> text;
  };
  platform::FileReplaceResult Save(const std::filesystem::path& file, std::string text,
                                   Known& known);

  const std::filesystem::path folder_;
  Mutex mutex_;  // guards what is known: loads and saves run on different threads
  Known params_;
  Known groups_;
};

}  // namespace kestrava::macro

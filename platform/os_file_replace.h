// What each operating system provides to ReplaceFileContent (file_replace.cpp): the new file
// written beside the old one, flushed to the disk and renamed over it, and the local time for the
// names of kept copies.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_replace.h"

namespace kestrava::platform {

// Writes bytes to a new file in file's folder and renames it over file, both durably. A
// regular file at the path gives its permissions (and owner where we may) to the new one; where
// there was none, access says who may read it. False with the reason in error when a step
// fails; nothing is then left behind but what was there.
bool WriteBesideAndRename(const std::filesystem::path& file, std::string_view bytes,
                          NewFileAccess access, std::string& error);

// The local date and time as YYYYMMDD-HHMMSS.
std::string LocalTimeStamp();

}  // namespace kestrava::platform

// Macro groups shared between users: the groups chosen in the editor written to a file in the
// format of "recordgroup.xml", and such a file read back and added to the user's groups. A file
// that does not read changes nothing.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/model_records.h"

namespace kestrava::ui {

class MacroGroupExchange {
 public:
  // Files beyond this size are refused unread: a group file of real use is far smaller, and
  // reading a huge one would hold the window for long.
  static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;

  // Writes the groups to file, replacing it whole (never half-written). Empty on success, else
  // what went wrong, for the user.
  static QString Export(const std::vector<RecordGroup>& groups, const QString& file);

  // The groups of file, renamed where a name is taken (RenameClashes); nothing, with error set
  // for the user, when the file cannot be read or is not a group file.
  static std::optional<std::vector<RecordGroup>> Import(const QString& file,
                                                        const std::vector<RecordGroup>& existing,
                                                        QString& error, int* renamed = nullptr);

  // Gives every imported group whose name an existing group or an earlier imported one carries
  // exactly (letter case counts) the name a new group would get: "Group %d" with the first
  // number from the number of groups at that point (existing plus imported before it) that no
  // group carries. Returns how many were renamed.
  static int RenameClashes(std::vector<RecordGroup>& imported,
                           const std::vector<RecordGroup>& existing);

  // Where the import and export dialogs open: the folder of the file last chosen in this run,
  // else the user's documents folder, else the home folder (not the program's folder, which an
  // installed copy cannot write).
  static QString DialogFolder();
  // The file the user chose; an empty name forgets the folder.
  static void UseFolderOf(const QString& file);
};

}  // namespace kestrava::ui

// What a program says when its skin cannot make its main window (the index does not list the
// layout, its file is gone, or it does not load): the window would be an empty frame, so the
// program names the file on standard error and in a plain message box, then ends.
#pragma once

#include <QString>

namespace kestrava::kit {

class ResourceProvider;

class SkinDamage {
 public:
  // The status a program ends with after the box.
  static constexpr int kExitStatus = 1;
  // %1: the file.
  static constexpr const char* kText =
      "The skin is damaged: %1 is missing or cannot be loaded. Please reinstall the program.";

  // The file to blame: the layout's file, or the index when it has no entry for the layout (or
  // the skin has no index).
  static QString FileToBlame(const ResourceProvider& resources, const QString& layoutName);

  // Says so on standard error and in a plain box with caption, both in the interface language;
  // kExitStatus, once the box is closed.
  static int Report(const ResourceProvider& resources, const QString& layoutName,
                    const QString& caption);
};

}  // namespace kestrava::kit

// What the command line needs of the skin, read without a display: the instance name that the
// window's channel is named after, each profile's mode names and slider ranges and colour names
// as the profile pages show them in English, and the keyboard picture's key names (its keys'
// accessible names).
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "core/model_records.h"
#include "core/profile_model.h"

namespace kestrava::ui {

class ScriptSkin {
 public:
  struct Range {
    int minimum = 0;
    int maximum = 0;
  };
  struct Profile {
    QStringList modes;  // in mode order
    std::optional<Range> speed;
    std::optional<Range> brightness;
    QStringList colors;  // in colour order; empty when the page has no colour buttons
  };

  // Reads the skin folder ("uires" beside the program). What is missing is named in Problems().
  static ScriptSkin Read(const QString& skinFolder, const QString& programFolder);

  const QString& InstanceName() const { return instanceName_; }
  const Profile& ProfileAt(int profile) const { return profiles_[static_cast<size_t>(profile)]; }
  // The keyboard picture's keys by usage.
  const std::map<int, kit::CoordButtonInfo>& Keys() const { return keys_; }
  const QStringList& Problems() const { return problems_; }

 private:
  QString instanceName_;
  std::array<Profile, ProfileModel::kProfileCount> profiles_;
  std::map<int, kit::CoordButtonInfo> keys_;
  QStringList problems_;
};

}  // namespace kestrava::ui

// The skin's named image skins ("values:skin"): a name that controls and layouts use for an image
// resource, with the number of states the image holds side by side (normal, hover, pressed, ...).
//
// Format:
//     <skins>
//       <image name="skin_state_cancel_png" src="mian:state_cancel_png" states="3"/>
//     </skins>
// "states" is 1 when absent; an image of n states is n equal parts from left to right.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestrava::kit {

class ImageSkins {
 public:
  struct Entry {
    QString source;  // the image resource, "type:name"
    int states = 1;
  };

  // Broken entries are described in *problems and left out.
  static ImageSkins Parse(const QByteArray& xml, QStringList* problems = nullptr);

  std::optional<Entry> Find(const QString& name) const;
  int Size() const { return static_cast<int>(entries_.size()); }

 private:
  QHash<QString, Entry> entries_;
};

}  // namespace kestrava::kit

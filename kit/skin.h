// One loaded skin: its resources, named strings, colours and image skins, and its UI definition
// ("UIDEF:XML_INIT": default font and style sheet). Install() makes it the skin that controls
// reach through skin_lookup.h and that message boxes and menus are built from.
//
// UI definition format:
//     <uidef>
//       <font family="Noto Sans" size="10"/>      point size; either attribute may be absent
//       <style name="Fusion"/>                    a Qt widget style
//       <palette window="@color/bg" text="#eee"/> palette roles (QPalette's names, first letter
//                                                 small) and colours or colour references
//       <stylesheet src="values:style"/>          a Qt style sheet resource of the skin
//     </uidef>
// In layouts and the style sheet, "@string/name" (a whole text) is a named string, and
// "@color/name" and "@image/type:name" (anywhere in a text) are a named colour and the file of
// an image resource.
#pragma once

#include <QHash>
#include <QPalette>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "kit/image_skins.h"
#include "kit/named_colors.h"
#include "kit/named_strings.h"
#include "kit/resource_provider.h"

class QApplication;
class QXmlStreamAttributes;

namespace kestrava::kit {

class Skin {
 public:
  static constexpr const char* kStrings = "values:string";
  static constexpr const char* kColors = "values:color";
  static constexpr const char* kImageSkins = "values:skin";
  static constexpr const char* kUiDefinition = "UIDEF:XML_INIT";

  // Reads the value tables the index lists; what is broken is reported on standard error.
  explicit Skin(ResourceProvider resources);
  ~Skin();
  Skin(const Skin&) = delete;
  Skin& operator=(const Skin&) = delete;

  const ResourceProvider& Resources() const { return resources_; }
  const NamedStrings& Strings() const { return strings_; }
  const NamedColors& Colors() const { return colors_; }

  // A named string, given as "title" or "@string/title"; the name itself, with a line on standard
  // error, when the skin has none.
  QString String(const QString& name) const;

  // An image by image-skin name, by resource name ("main:bg_png"), or by file path; a null
  // pixmap, with one line on standard error per name, when none of them exists. On a screen
  // scaled to 200% its "@2x" file is taken when there is one (keys@2x.png beside keys.png).
  QPixmap Image(const QString& name) const;
  // Starts decoding the PNG file Image(name) would read on a thread of its own; Image(name) then
  // takes it, waiting for it if need be. For large pictures: the UI thread builds the window
  // meanwhile. Unknown names are left to Image() to report.
  void DecodeAhead(const QString& name) const;
  // The number of states side by side in a named image skin; 1 for anything else.
  int ImageStates(const QString& name) const;

  // "@string/..." (whole text), "@color/..." and "@image/..." references replaced.
  QString ResolveReferences(const QString& text) const;

  // Font and style sheet of "UIDEF:XML_INIT", when the skin has one.
  void ApplyUiDefinition(QApplication& app) const;

  // Makes this the current skin; its destruction uninstalls it again.
  void Install();
  static Skin* Current();

 private:
  // Each image reference's file is added to files, when given.
  QString ResolveReferences(const QString& text, QStringList* files) const;
  QString ResolveImageReferences(const QString& text, QStringList* files) const;
  // The file of an image name, by image skin, resource name or path; empty when there is none.
  QString ImageFile(const QString& name) const;
  QPalette ReadPalette(QPalette palette, const QXmlStreamAttributes& attributes,
                       const QString& resourceName) const;

  ResourceProvider resources_;
  NamedStrings strings_;
  NamedColors colors_;
  ImageSkins imageSkins_;
  // Controls ask on the UI thread only; a pixmap is kept once decoded.
  mutable QHash<QString, QPixmap> images_;
  mutable QSet<QString> reportedMissing_;
};

}  // namespace kestrava::kit

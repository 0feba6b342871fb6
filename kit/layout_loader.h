// Builds windows from the skin's layouts: Qt Designer .ui files read at run time by our own reader
// (ui_form_reader.h), so a skin can be changed without a rebuild. Around the reader it
// - creates our own controls by their tags (control_registry.h);
// - resolves "@string/", "@color/" and "@image/" references (skin.h) before loading, in strings
//   (so that a language change retranslates from the resolved text) and in the files of pixmaps
//   and icons (`<iconset><normaloff>@image/main:icon_png</normaloff></iconset>`);
// - fills <widget class="include"> places with the layouts they name (layout_include.h), the
//   deferred ones when asked;
// - gives every named widget its id from the named-id table (named_ids.h);
// - keeps each form's translation context, the .ui file's <class>, for code that translates
//   texts of that window (TranslationContextOf).
// Loaded forms retranslate themselves when the language changes.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QByteArray;
class QObject;
class QWidget;

namespace kestrava::kit {

class ControlRegistry;
class LayoutInclude;
class NamedIds;
class Skin;

class LayoutLoader {
 public:
  // Layouts may include each other this deep at most; deeper is taken as a loop.
  static constexpr int kMaxIncludeDepth = 8;

  // The three must outlive the loader and every form it loads.
  LayoutLoader(const Skin& skin, const ControlRegistry& controls, const NamedIds& ids);
  ~LayoutLoader();
  LayoutLoader(const LayoutLoader&) = delete;
  LayoutLoader& operator=(const LayoutLoader&) = delete;

  // The layout resource ("LAYOUT:XML_MAINWND") as a new widget under parent; null, with a line
  // on standard error, when the skin lacks it or it does not load.
  QWidget* Load(const QString& layoutName, QWidget* parent = nullptr);

  // The same for .ui text at hand; `what` names it in error lines.
  QWidget* LoadData(const QByteArray& ui, const QString& what, QWidget* parent = nullptr);

  // Fills a deferred include of a loaded form with its layout: the layout's form, now in the
  // place; null when place is no include, is filled already, or its layout does not load.
  QWidget* FillDeferred(QWidget* place);

 private:
  class FormBuilder;

  void FillIncludes(QWidget* form);
  QWidget* Fill(LayoutInclude& place);

  const Skin& skin_;
  const NamedIds& ids_;
  std::unique_ptr<FormBuilder> builder_;
  QStringList loading_;  // the layouts being loaded, outermost first, to stop include loops
};

// The translation context of the form that holds object (its .ui <class>); empty when object
// belongs to no loaded form.
QString TranslationContextOf(const QObject* object);

}  // namespace kestrava::kit

// Reads the part of Qt Designer's .ui format that our skins use and builds the widgets it
// describes:
// - widgets by class: the common Qt widgets (QtClasses() in the .cpp), our controls through the
// registry, and
//   a <customwidgets> class the registry lacks as the Qt class it <extends>;
// - box and grid layouts with margins, spacing and stretch; spacers; tab pages (<attribute
//   name="title"/"icon"/"toolTip">); combo box <item>s; table headers' attributes;
// - properties: strings (translated in the form's context with their `comment` as
//   disambiguation, unless notr="true"), numbers, booleans, enums and sets by their keys, sizes,
//   rects, points, size policies, cursors, colours, string lists, pixmaps and icon sets; a
//   property with stdset="0" that the object does not declare becomes a dynamic property;
// - label buddies and <connections> between named objects of the form.
// Every text of a string, pixmap or icon file goes through `resolve` first. Each form keeps the
// sources of its translatable texts and retranslates them when the language changes.
//
// Errors name the layout and the line. An unknown class, property or value is reported once on
// standard error and left out, with what it holds; the rest of the form loads. Text that is not
// well-formed, or a form larger or deeper than the bounds below, loads nothing.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>

class QWidget;

namespace kestrava::kit {

class ControlRegistry;

class UiFormReader {
 public:
  // A hostile or broken skin must neither hang nor exhaust the program.
  static constexpr qsizetype kMaxBytes = 1 << 20;  // our largest layout is some 50 KB
  static constexpr int kMaxDepth = 64;             // elements inside each other
  static constexpr int kMaxElements = 20000;       // in one layout
  static constexpr int kMaxObjects = 4000;         // widgets, layouts and spacers of one form

  using Resolver = std::function<QString(const QString&)>;

  // controls must outlive the reader. resolve maps the text of every string and image file;
  // fileRoot is where relative image files are found.
  UiFormReader(const ControlRegistry& controls, Resolver resolve, QString fileRoot);

  struct Result {
    QWidget* form = nullptr;  // null when nothing could be loaded; error then says why
    QString context;          // the .ui file's <class>
    QString error;
  };

  // The form of ui, a new widget under parent; `what` names it in error lines.
  Result Read(const QByteArray& ui, const QString& what, QWidget* parent = nullptr);

 private:
  friend class FormBuild;

  // True the first time key is seen: what is reported once.
  bool FirstReport(const QString& key) {
    return !reported_.contains(key) && (reported_.insert(key), true);
  }

  const ControlRegistry& controls_;
  Resolver resolve_;
  QString fileRoot_;
  QSet<QString> reported_;
};

}  // namespace kestrava::kit

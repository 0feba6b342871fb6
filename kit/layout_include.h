// A place in a layout where another layout goes: the main window's layout holds its three profile
// pages this way. In a .ui file:
//     <widget class="include" name="page_profile0">
//       <property name="src"><string notr="true">LAYOUT:profile0</string></property>
//     </widget>
// with <customwidget><class>include</class><extends>QWidget</extends></customwidget>. The layout
// loader fills it with the named layout, which takes the whole place. With
//       <property name="deferred"><bool>true</bool></property>
// the place stays empty until the window asks the loader to fill it (LayoutLoader::FillDeferred),
// so that a page nobody has opened yet costs neither time nor memory at start.
#pragma once

#include <QString>
#include <QWidget>

namespace kestrava::kit {

class LayoutInclude : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString src READ Source WRITE SetSource)
  Q_PROPERTY(bool deferred READ IsDeferred WRITE SetDeferred)

 public:
  static constexpr const char* kTag = "include";

  explicit LayoutInclude(QWidget* parent = nullptr) : QWidget(parent) {}

  const QString& Source() const { return source_; }
  void SetSource(const QString& source) { source_ = source; }

  bool IsDeferred() const { return deferred_; }
  void SetDeferred(bool deferred) { deferred_ = deferred; }

  // Set once the loader has put the layout in.
  bool IsFilled() const { return filled_; }
  void MarkFilled() { filled_ = true; }

 private:
  QString source_;
  bool deferred_ = false;
  bool filled_ = false;
};

}  // namespace kestrava::kit

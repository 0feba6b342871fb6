// Our own controls by the tags layouts use for them ("cbimg", "tabctrl2", "page2", "anmimg",
// "editex", "radioex", "checkex", "shellnotifyicon"). A .ui file writes the tag as the widget's
// class and declares it under <customwidgets> with its Qt base class, so Designer can still open
// it; the layout loader creates the registered control, and the .ui file's properties set its
// Q_PROPERTYs (named like the layout attributes, e.g. "crdxml", "interval").
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace kestrava::kit {

class ControlRegistry {
 public:
  using Factory = std::function<QWidget*(QWidget* parent)>;

  // A tag registered again takes the new factory (reported on standard error).
  void Register(const QString& tag, Factory factory);

  template <class Control>
  void Register(const QString& tag) {
    Register(tag, [](QWidget* parent) -> QWidget* { return new Control(parent); });
  }

  bool Has(const QString& tag) const;
  // A new control for the tag; null when the tag is not registered.
  QWidget* Create(const QString& tag, QWidget* parent) const;
  // In registration order.
  QStringList Tags() const;

 private:
  std::vector<std::pair<QString, Factory>> factories_;
};

}  // namespace kestrava::kit

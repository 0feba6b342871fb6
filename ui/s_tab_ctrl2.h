// The animated tab control ("tabctrl2"): Qt's tab widget with a skin behind the tab heads
// ("tabHeadBgSkin") and page switches animated as the pages ask (STabPage2's "ani_in" and
// "ani_out"). The animation is only drawn over the pages: the current index, the current page
// and currentChanged follow a selection at once, as with any tab widget.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QTabWidget>
#include <QVariantAnimation>

#include "ui/skin_strip.h"

namespace kestrava::ui {

class STabCtrl2 : public QTabWidget {
  Q_OBJECT
  Q_PROPERTY(QString tabHeadBgSkin READ TabHeadBackground WRITE SetTabHeadBackground)

 public:
  static constexpr char kTag[] = "tabctrl2";
  static constexpr int kSwitchMs = 250;

  explicit STabCtrl2(QWidget* parent = nullptr);
  ~STabCtrl2() override;

  QString TabHeadBackground() const { return headBackground_.Name(); }
  void SetTabHeadBackground(const QString& name);

  // True while a page switch is being drawn.
  bool IsAnimating() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnCurrentChanged(int index);

  SkinStrip headBackground_;
  QPointer<QWidget> shownPage_;  // the page before the switch being reported
  QWidget* overlay_ = nullptr;   // draws the two pages during a switch
  QVariantAnimation animation_;
};

}  // namespace kestrava::ui

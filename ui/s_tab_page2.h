// A page of the animated tab control ("page2"): a plain page that names how it comes in when
// selected ("ani_in") and how it goes when another page is selected ("ani_out").
#pragma once

#include <QString>
#include <QWidget>

namespace kestrava::ui {

class STabPage2 : public QWidget {
  Q_OBJECT
  // One of "fade", "slide_left", "slide_right", "slide_up", "slide_down", or empty for none.
  Q_PROPERTY(QString ani_in READ InAnimation WRITE SetInAnimation)
  Q_PROPERTY(QString ani_out READ OutAnimation WRITE SetOutAnimation)

 public:
  static constexpr char kTag[] = "page2";

  enum class Motion { kNone, kFade, kSlideLeft, kSlideRight, kSlideUp, kSlideDown };

  explicit STabPage2(QWidget* parent = nullptr);

  // The motion an attribute names; kNone, with a line on standard error, for an unknown name.
  static Motion MotionFromName(const QString& name, const char* attribute);

  QString InAnimation() const { return inName_; }
  void SetInAnimation(const QString& name);
  QString OutAnimation() const { return outName_; }
  void SetOutAnimation(const QString& name);
  Motion InMotion() const { return in_; }
  Motion OutMotion() const { return out_; }

 private:
  QString inName_, outName_;
  Motion in_ = Motion::kNone;
  Motion out_ = Motion::kNone;
};

}  // namespace kestrava::ui

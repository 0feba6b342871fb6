// The animated picture ("anmimg"): plays the frames of its "ani_in" skin while the mouse enters
// and those of "ani_out" after it has left, or plays "ani_in" by itself every "autorun" seconds.
// Time is counted in ticks of 10 ms; the tick timer runs only while there is something to
// count (an animation or an autorun delay) and the picture is shown, so an idle program
// is not woken.
#pragma once

#include <QTimer>
#include <QWidget>

#include "ui/skin_strip.h"

namespace kestrava::ui {

class SAnimImg : public QWidget {
  Q_OBJECT
  // Milliseconds per frame; decimal or 0x hexadecimal. Default 50.
  Q_PROPERTY(QString interval READ Interval WRITE SetInterval)
  // Seconds between automatic runs of the in-animation; -1 (the default) for none.
  Q_PROPERTY(QString autorun READ Autorun WRITE SetAutorun)
  // Frame strips (see skin_strip.h); frame 0 of "ani_in" is the still picture.
  Q_PROPERTY(QString ani_in READ InAnimation WRITE SetInAnimation)
  Q_PROPERTY(int ani_inStates READ InFrames WRITE SetInFrames)
  Q_PROPERTY(QString ani_out READ OutAnimation WRITE SetOutAnimation)
  Q_PROPERTY(int ani_outStates READ OutFrames WRITE SetOutFrames)

 public:
  static constexpr char kTag[] = "anmimg";
  static constexpr int kTickMs = 10;
  static constexpr int kDefaultIntervalMs = 50;
  static constexpr int kNoAutorun = -1;

  enum State { kStill = 0, kPlayingIn = 1, kPlayingOut = 2 };

  explicit SAnimImg(QWidget* parent = nullptr);

  // One tick of 10 ms; the timer calls it, tests may too.
  void Tick();

  State CurrentState() const { return state_; }
  int Frame() const { return frame_; }
  bool AutorunPending() const { return autorunPending_; }
  bool IsTicking() const { return timer_.isActive(); }

  QString Interval() const { return QString::number(intervalMs_); }
  void SetInterval(const QString& text);
  QString Autorun() const { return QString::number(autorunSeconds_); }
  void SetAutorun(const QString& text);
  QString InAnimation() const { return in_.Name(); }
  void SetInAnimation(const QString& name);
  int InFrames() const { return in_.StatesAttribute(); }
  void SetInFrames(int frames);
  QString OutAnimation() const { return out_.Name(); }
  void SetOutAnimation(const QString& name);
  int OutFrames() const { return out_.StatesAttribute(); }
  void SetOutFrames(int frames);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Advance();
  void UpdateTimer();

  SkinStrip in_, out_;
  int intervalMs_ = kDefaultIntervalMs;
  int autorunSeconds_ = kNoAutorun;
  State state_ = kStill;
  int frame_ = 0;
  int frameTimerMs_ = 0;
  int autorunTimerMs_ = 0;
  int autorunDelayMs_ = 0;
  bool autorunPending_ = false;
  int hoverCount_ = 0;
  QTimer timer_;
};

}  // namespace kestrava::ui

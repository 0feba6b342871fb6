#include "ui/s_anim_img.h"

#include <QPainter>

#include "ui/attribute_number.h"

namespace kestrava::ui {

namespace {
constexpr int kMillisecondsPerSecond = 1000;
}  // namespace

SAnimImg::SAnimImg(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &SAnimImg::Tick);
}

void SAnimImg::SetInterval(const QString& text) {
  intervalMs_ = AttributeNumberOr(text, kDefaultIntervalMs, kTag, "interval");
}

void SAnimImg::SetAutorun(const QString& text) {
  autorunSeconds_ = AttributeNumberOr(text, kNoAutorun, kTag, "autorun");
  autorunPending_ = autorunSeconds_ >= 0;
  autorunTimerMs_ = 0;
  // An autorun of 3 gives a delay of 3000 ms; 0 gives no delay, so the next tick starts a run.
  autorunDelayMs_ = autorunPending_ ? autorunSeconds_ * kMillisecondsPerSecond : 0;
  UpdateTimer();
}

void SAnimImg::SetInAnimation(const QString& name) {
  in_.Load(name, kTag, "ani_in");
  updateGeometry();
  update();
  UpdateTimer();
}

void SAnimImg::SetInFrames(int frames) {
  in_.SetStates(frames);
  updateGeometry();
  update();
}

void SAnimImg::SetOutAnimation(const QString& name) {
  out_.Load(name, kTag, "ani_out");
  update();
  UpdateTimer();
}

void SAnimImg::SetOutFrames(int frames) {
  out_.SetStates(frames);
  update();
}

QSize SAnimImg::sizeHint() const { return in_.IsNull() ? QWidget::sizeHint() : in_.StateSize(); }

void SAnimImg::Tick() {
  if (state_ != kStill) {
    frameTimerMs_ += kTickMs;
    // Time past the interval is dropped, not carried over: an interval of 25 ms gives a frame
    // every third tick, 30 ms.
    if (frameTimerMs_ >= intervalMs_) {
      Advance();
      frameTimerMs_ = 0;
    }
  }
  if (autorunPending_) {
    autorunTimerMs_ += kTickMs;
    if (autorunTimerMs_ >= autorunDelayMs_) {
      autorunTimerMs_ = 0;
      frame_ = 0;
      autorunPending_ = false;
      state_ = kPlayingIn;
    }
  }
  UpdateTimer();
}

void SAnimImg::Advance() {
  if (state_ == kPlayingIn) {
    if (in_.IsNull()) return;
    const int shown = frame_;
    ++frame_;
    if (frame_ >= in_.States()) {
      if (autorunSeconds_ == kNoAutorun) {
        // With 4 frames, the step after frame 3 makes 4, which is set back to 3. The state stays
        // kPlayingIn, so the timer keeps running and later steps can notice that the mouse has
        // gone.
        frame_ = in_.States() - 1;
        // The out-animation waits for the in-animation to end, and for the mouse to be gone.
        if (hoverCount_ <= 0 && !out_.IsNull()) {
          state_ = kPlayingOut;
          frame_ = 0;
          frameTimerMs_ = 0;
        }
      } else {
        // kStill paints frame 0 whatever frame_ holds. With an autorun of 0 the pending run starts
        // later in this same Tick, so the strip loops without a pause.
        state_ = kStill;
        if (autorunSeconds_ == 0) frame_ = 0;
        autorunPending_ = true;
      }
    }
    // Resting on the last in-frame under the mouse changes nothing on screen.
    if (frame_ != shown || state_ != kPlayingIn) update();
  } else if (state_ == kPlayingOut) {
    if (out_.IsNull()) return;
    if (frame_ >= out_.States() - 1) {
      state_ = kStill;  // the last out-frame stays on screen until the next paint
      return;
    }
    ++frame_;
    update();
  }
}

void SAnimImg::UpdateTimer() {
  // Ticks count only while a frame can advance or an autorun delay runs.
  const bool animating =
      (state_ == kPlayingIn && !in_.IsNull()) || (state_ == kPlayingOut && !out_.IsNull());
  const bool needed = isVisible() && (animating || autorunPending_);
  if (needed && !timer_.isActive()) timer_.start();
  if (!needed && timer_.isActive()) timer_.stop();
}

void SAnimImg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (state_ == kPlayingIn && !in_.IsNull()) {
    in_.Draw(painter, rect(), frame_);
  } else if (state_ == kPlayingOut && !out_.IsNull()) {
    out_.Draw(painter, rect(), frame_);
  } else if (!in_.IsNull()) {
    in_.Draw(painter, rect(), 0);
  }
}

void SAnimImg::enterEvent(QEnterEvent* event) {
  ++hoverCount_;
  state_ = kPlayingIn;
  frame_ = 0;
  frameTimerMs_ = 0;
  autorunTimerMs_ = 0;
  update();
  UpdateTimer();
  QWidget::enterEvent(event);
}

void SAnimImg::leaveEvent(QEvent* event) {
  // Leaving starts nothing by itself: without autorun, the in-animation runs to its end, and
  // Advance then sees the lowered count and switches to the out-animation.
  --hoverCount_;
  QWidget::leaveEvent(event);
}

void SAnimImg::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateTimer();
}

void SAnimImg::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  UpdateTimer();  // a hidden picture's time stands still
}

}  // namespace kestrava::ui

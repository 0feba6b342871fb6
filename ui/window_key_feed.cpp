/*
 * Passes the application's key presses and releases to the keyboard hook and blocks those it
 * swallows. During recording eventFilter first claims the shortcut override, so that the key still
 * arrives as a press; Feed then translates it and returns the hook's answer, which as the filter's
 * result decides whether Qt delivers the event. The last event and its answer are remembered for
 * repeat deliveries.
 */
#include "ui/window_key_feed.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <utility>

#include "platform/keyboard_hook_service.h"

namespace kestrava::ui {

WindowKeyFeed::WindowKeyFeed(std::function<bool()> recording, QObject* parent)
    : QObject(parent), recording_(std::move(recording)) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

WindowKeyFeed::~WindowKeyFeed() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool WindowKeyFeed::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // While keys are being recorded the key press must arrive as such, not as a shortcut
      // (a button's Alt mnemonic, say).
      if (recording_ && recording_() && platform::SystemKeyboardHookService()->IsInstalled()) {
        // Qt looks at the accepted flag to skip shortcuts; returning true only stops this
        // delivery.
        event->accept();
        return true;
      }
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return Feed(static_cast<const QKeyEvent&>(*event));
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

bool WindowKeyFeed::Feed(const QKeyEvent& event) {
  // The address may be reused by a later event, so type, scan code and time must match too.
  if (&event == lastEvent_ && event.type() == lastType_ &&
      event.nativeScanCode() == lastScanCode_ && event.timestamp() == lastTimestamp_) {
    return lastSwallowed_;
  }
  lastEvent_ = &event;
  lastType_ = event.type();
  lastScanCode_ = event.nativeScanCode();
  lastTimestamp_ = event.timestamp();
  // Also the answer for repeats of a key that gets no virtual key below.
  lastSwallowed_ = false;

  platform::KeyEvent key;
  if (!platform::VirtualKeyFromNativeScanCode(event.nativeScanCode(), key.virtualKey,
                                              key.extended)) {
    return false;
  }
  // As the system reports them: keys held with Alt are system keys.
  const bool alt = event.modifiers().testFlag(Qt::AltModifier);
  if (event.type() == QEvent::KeyPress) {
    key.message = alt ? platform::kSysKeyDown : platform::kKeyDown;
  } else {
    key.message = alt ? platform::kSysKeyUp : platform::kKeyUp;
  }
  key.scanCode = event.nativeScanCode();
  lastSwallowed_ = platform::FeedWindowKeyEvent(key);
  return lastSwallowed_;
}

}  // namespace kestrava::ui

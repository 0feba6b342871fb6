// Bounded waits for Qt tests: the UI thread keeps taking its events while a condition is awaited,
// and gives up after a time limit instead of hanging the run.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <functional>

namespace kestrava::testing {

inline constexpr std::chrono::milliseconds kQtWaitLimit{5000};

// True once condition holds; false when the limit passed first.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = kQtWaitLimit) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!condition()) {
    if (elapsed.elapsed() > limit.count()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Takes the events already posted (and those they post in turn, a few rounds deep).
inline void TakePostedEvents() {
  constexpr int kRounds = 4;
  for (int i = 0; i < kRounds; ++i) QApplication::processEvents();
}

// A visible top-level window with that object name, or null.
inline QWidget* FindVisibleWindow(const QString& objectName) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == objectName && widget->isVisible()) return widget;
  }
  return nullptr;
}

}  // namespace kestrava::testing

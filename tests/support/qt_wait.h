// Bounded waits for Qt tests: the UI thread keeps taking its events while a condition is awaited,
// and gives up after a time limit instead of hanging the run.
#pragma once

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/wait_until.h"

namespace kestrava::testing {

// Makes every WaitUntil of a Qt test take the UI thread's events while it waits (a wait on
// another thread sleeps as usual), so that queued deliveries and timers keep running.
inline const bool kQtWaitStepInstalled = [] {
  WaitStep() = [] {
    constexpr int kEventSliceMs = 10;
    constexpr std::chrono::milliseconds kPoll{1};
    if (QCoreApplication::instance() != nullptr &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, kEventSliceMs);
    } else {
      std::this_thread::sleep_for(kPoll);
    }
  };
  return true;
}();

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

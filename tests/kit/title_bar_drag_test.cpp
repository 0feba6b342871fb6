/*
 * Drags a frameless window by its bar with synthetic mouse events and checks both where the window
 * goes and which events are left for others. Send delivers each event to the bar, where the drag's
 * filter sees it first and Seen counts whatever it lets through.
 */
#include "kit/title_bar_drag.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace kestrava::kit {
namespace {

// Counts what gets past the drag to the bar's other filters.
class Seen : public QObject {
 public:
  int presses = 0;
  int doubleClicks = 0;

 protected:
  // Returning false passes the event on, so counting changes nothing in what the bar receives.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) ++presses;
    if (event->type() == QEvent::MouseButtonDblClick) ++doubleClicks;
    return false;
  }
};

// A frameless window whose child bar is the handle. The offscreen platform has no window manager
// to move windows, so the window follows the pointer itself.
class TitleBarDragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    auto* rows = new QVBoxLayout(window.get());
    bar = new QWidget(window.get());
    bar->setFixedHeight(20);
    rows->addWidget(bar);
    rows->addWidget(new QWidget(window.get()));
    window->resize(200, 100);
    window->move(100, 100);
    // Qt calls the filter installed last first. The drag therefore has to be installed after the
    // counter; the other way round, the counter would also see the presses that the drag keeps.
    bar->installEventFilter(&seen);
    TitleBarDrag::Install(bar);
    window->show();
  }

  void Send(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // Worked out anew for each event, because the bar moves with the window and the same global
    // point then has another local position.
    const QPoint local = bar->mapFromGlobal(global);
    QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(bar, &event);
  }

  std::unique_ptr<QWidget> window;
  QWidget* bar = nullptr;
  Seen seen;
};

TEST_F(TitleBarDragTest, TheWindowFollowsALeftDragOfTheBarUntilTheRelease) {
  const QPoint start = window->pos();
  const QPoint grab = bar->mapToGlobal(QPoint(10, 5));
  Send(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseMove, grab + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(window->pos(), start + QPoint(30, 20));
  // Offsets count from the point where the bar was grabbed and do not add up: from (100, 100) the
  // window goes to (130, 120), then to (95, 140).
  Send(QEvent::MouseMove, grab + QPoint(-5, 40), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(window->pos(), start + QPoint(-5, 40));
  // The drag's press stays with the drag.
  EXPECT_EQ(seen.presses, 0);

  Send(QEvent::MouseButtonRelease, grab + QPoint(-5, 40), Qt::LeftButton, Qt::NoButton);
  // With no button held, the pointer's movement must leave the window where the release left it.
  Send(QEvent::MouseMove, grab + QPoint(60, 60), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(window->pos(), start + QPoint(-5, 40));
}

TEST_F(TitleBarDragTest, OtherButtonsAndDoubleClicksReachTheBarAndMoveNothing) {
  const QPoint start = window->pos();
  const QPoint grab = bar->mapToGlobal(QPoint(10, 5));
  Send(QEvent::MouseButtonPress, grab, Qt::RightButton, Qt::RightButton);
  Send(QEvent::MouseMove, grab + QPoint(30, 20), Qt::NoButton, Qt::RightButton);
  Send(QEvent::MouseButtonRelease, grab + QPoint(30, 20), Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(window->pos(), start);
  EXPECT_EQ(seen.presses, 1);

  Send(QEvent::MouseButtonDblClick, grab, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(seen.doubleClicks, 1);
}

}  // namespace
}  // namespace kestrava::kit

// Hands the key events of our own windows to the platform's keyboard hook, where the system has
// no hook of its own that sees them (Linux): the macro editor records the keys typed into it.
// While the hook swallows an event, no window of ours sees it, and no shortcut fires.
#pragma once

#include <QEvent>
#include <QObject>
#include <functional>

class QKeyEvent;

namespace kestrava::ui {

class WindowKeyFeed : public QObject {
  Q_OBJECT

 public:
  // Filters every key event of the application for as long as it exists. recording tells
  // whether keys are being recorded: then no shortcut of our windows may take a key first.
  explicit WindowKeyFeed(std::function<bool()> recording, QObject* parent = nullptr);
  ~WindowKeyFeed() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One key event travels from the focused widget up to its window and passes the filter at
  // every step; it is fed once.
  bool Feed(const QKeyEvent& event);

  const std::function<bool()> recording_;
  const QEvent* lastEvent_ = nullptr;
  QEvent::Type lastType_ = QEvent::None;
  quint32 lastScanCode_ = 0;
  quint64 lastTimestamp_ = 0;
  bool lastSwallowed_ = false;
};

}  // namespace kestrava::ui

// Collects the kit's diagnostic lines while it lives, so that tests can check that a missing
// resource is named on standard error. Other Qt messages pass through as before.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kestrava::testing {

class TraceCapture {
 public:
  TraceCapture() {
    QMutexLocker lock(&Mutex());
    Current() = this;
    previous_ = qInstallMessageHandler(&Handle);
  }
  ~TraceCapture() {
    QMutexLocker lock(&Mutex());
    qInstallMessageHandler(previous_);
    Current() = nullptr;
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  QStringList Lines() const {
    QMutexLocker lock(&Mutex());
    return lines_;
  }
  // Lines that contain every one of the parts.
  int CountContaining(std::initializer_list<QString> parts) const {
    int count = 0;
    for (const QString& line : Lines()) {
      bool all = true;
      for (const QString& part : parts) all = all && line.contains(part);
      if (all) ++count;
    }
    return count;
  }
  void Clear() {
    QMutexLocker lock(&Mutex());
    lines_.clear();
  }

 private:
  static QMutex& Mutex() {
    static QMutex mutex;
    return mutex;
  }
  static TraceCapture*& Current() {
    static TraceCapture* current = nullptr;
    return current;
  }
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QMutexLocker lock(&Mutex());
    TraceCapture* capture = Current();
    if (capture && context.category && QByteArray(context.category) == "kestrava.kit") {
      capture->lines_.append(message);
      return;
    }
    if (capture && capture->previous_) capture->previous_(type, context, message);
  }

  QtMessageHandler previous_ = nullptr;
  QStringList lines_;
};

}  // namespace kestrava::testing

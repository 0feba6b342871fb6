// Collects the kit's diagnostic lines while it lives, so that tests can check that a missing
// resource is named on standard error. Other warning lines still reach standard error.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <string_view>

#include "core/diagnostics.h"
#include "kit/trace.h"

namespace kestrava::testing {

class TraceCapture {
 public:
  TraceCapture() {
    QMutexLocker lock(&Mutex());
    Current() = this;
    SetWarningSink(&Handle);
  }
  ~TraceCapture() {
    QMutexLocker lock(&Mutex());
    SetWarningSink(nullptr);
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
  static void Handle(std::string_view text) {
    QMutexLocker lock(&Mutex());
    TraceCapture* capture = Current();
    const std::string_view prefix(kit::kTracePrefix);
    if (capture && text.substr(0, prefix.size()) == prefix) {
      text.remove_prefix(prefix.size());
      if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
      capture->lines_.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      return;
    }
    WriteToStandardError(text);
  }

  QStringList lines_;
};

}  // namespace kestrava::testing

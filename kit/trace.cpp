#include "kit/trace.h"

#include "core/diagnostics.h"

namespace kestrava::kit {

void Trace(const QString& line) { WarnPrint("%s%s\n", kTracePrefix, line.toUtf8().constData()); }

}  // namespace kestrava::kit

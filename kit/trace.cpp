/*
 * Writes each line as a warning, without added quotes, to one logging category.
 */
#include "kit/trace.h"

namespace kestrava::kit {

Q_LOGGING_CATEGORY(kitLog, "kestrava.kit")

void Trace(const QString& line) { qCWarning(kitLog).noquote() << line; }

}  // namespace kestrava::kit

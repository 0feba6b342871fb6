// The kit's diagnostic lines on standard error: a resource the skin lacks, a widget a window looks
// for and does not find, a layout that does not load. The program goes on with what it has; the
// line names what is missing so that whoever maintains the skin can find it.
#pragma once

#include <QLoggingCategory>
#include <QString>

namespace kestrava::kit {

Q_DECLARE_LOGGING_CATEGORY(kitLog)

// One line; Qt prefixes it with the category, "kestrava.kit: ".
void Trace(const QString& line);

}  // namespace kestrava::kit

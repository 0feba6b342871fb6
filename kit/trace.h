// The kit's diagnostic lines on standard error: a resource the skin lacks, a widget a window looks
// for and does not find, a layout that does not load. The program goes on with what it has; the
// line names what is missing so that whoever maintains the skin can find it.
#pragma once

#include <QString>

namespace kestrava::kit {

// What begins every line of the kit's.
inline constexpr char kTracePrefix[] = "kestrava.kit: ";

// One line, through core's warning route (core/diagnostics.h), after kTracePrefix.
void Trace(const QString& line);

}  // namespace kestrava::kit

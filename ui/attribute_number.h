// Numbers in the controls' layout attributes: decimal, or hexadecimal with the 0x prefix, with
// an optional sign ("type", "interval", "autorun", "textX", ...).
#pragma once

#include <QString>
#include <optional>

namespace kestrava::ui {

// The number the whole text spells (surrounding spaces allowed); none for anything else.
std::optional<int> ParseAttributeNumber(const QString& text);

// The attribute's number, or `fallback` after a line on standard error naming the control, the
// attribute and the text, so that a layout's typo is found.
int AttributeNumberOr(const QString& text, int fallback, const char* control,
                      const char* attribute);

}  // namespace kestrava::ui

// The skin's references inside longer texts (the style sheet, layout properties): "@color/name"
// and "@image/scope:name", each replaced by what its name stands for.
#pragma once

#include <QLatin1String>
#include <QString>
#include <functional>
#include <optional>

namespace kestrava::kit {

// Whether a reference's name is one name, or a scope and a name joined by ':'.
enum class ReferenceName { kPlain, kScoped };

// Replaces every `prefix` followed by a name (letters, digits, '_', '.', '-' of ASCII, in the
// given form) by what `lookUp` gives for the name. A name it does not know (std::nullopt) stays as
// written, and so does a prefix without a whole name after it.
QString ReplaceReferences(const QString& text, QLatin1String prefix, ReferenceName form,
                          const std::function<std::optional<QString>(const QString&)>& lookUp);

}  // namespace kestrava::kit

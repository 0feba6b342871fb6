#include "kit/named_strings.h"

#include <algorithm>

#include "kit/named_entries.h"

namespace kestrava::kit {

NamedStrings NamedStrings::Parse(const QByteArray& xml, QStringList* problems) {
  NamedStrings table;
  ReadNamedEntries(
      xml, QStringLiteral("string"),
      [&table](const NamedEntry& entry) { table.entries_.emplace_back(entry.name, entry.text); },
      problems);
  // Find and At both depend on this order. Names are unique by now, so no ties arise.
  std::sort(table.entries_.begin(), table.entries_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return table;
}

std::optional<QString> NamedStrings::Find(const QString& name) const {
  auto found =
      std::lower_bound(entries_.begin(), entries_.end(), name,
                       [](const auto& entry, const QString& n) { return entry.first < n; });
  if (found == entries_.end() || found->first != name) return std::nullopt;
  return found->second;
}

QString NamedStrings::At(int index) const {
  if (index < 0 || index >= Size()) return {};
  return entries_[static_cast<size_t>(index)].second;
}

QString NamedStrings::Resolve(const QString& text) const {
  const QLatin1String prefix(kReferencePrefix);
  if (!text.startsWith(prefix)) return text;
  // Everything after the prefix is the name: "@string/title x" looks up "title x".
  return Find(text.mid(prefix.size())).value_or(text);
}

}  // namespace kestrava::kit

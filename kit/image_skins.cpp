/*
 * Turns the skin's image entries into a lookup table by name, checking each entry as it is read so
 * that Find returns only entries with a source and a positive state count.
 */
#include "kit/image_skins.h"

#include "kit/named_entries.h"

namespace kestrava::kit {

ImageSkins ImageSkins::Parse(const QByteArray& xml, QStringList* problems) {
  ImageSkins table;
  // A null problems pointer only silences the reports; broken entries are still left out.
  auto report = [problems](const QString& what) {
    if (problems) problems->append(what);
  };
  ReadNamedEntries(
      xml, QStringLiteral("image"),
      [&](const NamedEntry& entry) {
        Entry skin;
        skin.source = entry.attributes.value(QStringLiteral("src"));
        if (skin.source.isEmpty()) {
          report(QStringLiteral("image skin \"%1\" has no src").arg(entry.name));
          return;
        }
        const QString states = entry.attributes.value(QStringLiteral("states"));
        if (!states.isEmpty()) {
          bool ok = false;
          skin.states = states.toInt(&ok);
          // "3" gives 3, while "0", "-2" and "three" drop the whole entry. An empty attribute does
          // not get here and keeps the default of 1.
          if (!ok || skin.states < 1) {
            report(QStringLiteral("image skin \"%1\": states \"%2\" is not a count of 1 or more")
                       .arg(entry.name, states));
            return;
          }
        }
        table.entries_.insert(entry.name, skin);
      },
      problems);
  return table;
}

std::optional<ImageSkins::Entry> ImageSkins::Find(const QString& name) const {
  auto found = entries_.constFind(name);
  if (found == entries_.constEnd()) return std::nullopt;
  return *found;
}

}  // namespace kestrava::kit

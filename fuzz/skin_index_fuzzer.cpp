// libFuzzer target for the skin's index "uires.idx": any bytes give an index and a list of the
// lines skipped; every entry kept is found again by its name, in either letter case where the
// name is ASCII, and a provider over a folder holding that index names files below the folder
// (or none, where no regular file is there).
#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "fuzz/fuzz_temp_file.h"
#include "kit/resource_index.h"
#include "kit/resource_provider.h"

namespace {

using kestrava::kit::ResourceIndex;
using kestrava::kit::ResourceProvider;

bool IsAscii(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() >= 0x80) return false;
  }
  return true;
}

// The resource name of an index line that should be kept (or be a repeat of one kept).
std::optional<QString> NameOfEntry(const QString& rawLine) {
  const QString line = rawLine.trimmed();
  const qsizetype equals = line.indexOf(QLatin1Char('='));
  if (line.startsWith(QLatin1Char('#')) || equals < 0) return std::nullopt;
  const QString name = line.left(equals).trimmed();
  const qsizetype colon = name.indexOf(QLatin1Char(':'));
  if (colon <= 0 || colon == name.size() - 1) return std::nullopt;
  const QString path = line.mid(equals + 1).trimmed();
  if (path.isEmpty() || path.contains(QChar(0))) return std::nullopt;
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The kit's lines about broken input would drown libFuzzer's own.
  QLoggingCategory::setFilterRules(QStringLiteral("kestrava.kit=false"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QStringList problems;
  const ResourceIndex index = ResourceIndex::Parse(text, &problems);
  const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
  if (index.Size() + problems.size() > lines.size()) std::abort();

  int entries = 0;
  for (const QString& line : lines) {
    const std::optional<QString> name = NameOfEntry(line);
    if (!name) continue;
    ++entries;
    const std::optional<QString> path = index.PathOf(*name);
    if (!path || path->isEmpty() || *path != path->trimmed() || path->contains(QLatin1Char('\n'))) {
      std::abort();
    }
    if (IsAscii(*name) &&
        (index.PathOf(name->toUpper()) != path || index.PathOf(name->toLower()) != path)) {
      std::abort();
    }
  }
  if (index.Size() > entries) std::abort();

  const auto& folder = kestrava::fuzz::ScratchFolder();
  kestrava::fuzz::WriteBytes(folder / ResourceProvider::kIndexFile, data, size);
  const ResourceProvider provider =
      ResourceProvider::FromFolder(QString::fromStdString(folder.string()));
  if (!provider.HasIndex()) std::abort();
  for (const QString& line : lines) {
    const std::optional<QString> name = NameOfEntry(line);
    if (!name) continue;
    // Empty where something other than a regular file is there (the folder itself, ".").
    const QString file = provider.FilePath(*name);
    if (!file.isEmpty() && !file.startsWith(provider.Root() + QLatin1Char('/'))) std::abort();
  }
  return 0;
}

#include "ui/macro_group_exchange.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

#include "macro/macro_files.h"
#include "ui/macro_group_adapter.h"

namespace kestrava::ui {

namespace {

constexpr char kContext[] = "macro";
constexpr char kNotWritten[] =
    QT_TRANSLATE_NOOP("macro", "The macro groups could not be written to %1: %2");
constexpr char kNotOpened[] = QT_TRANSLATE_NOOP("macro", "%1 could not be opened: %2");
constexpr char kTooLarge[] =
    QT_TRANSLATE_NOOP("macro", "%1 is too large for a macro group file (%2 MB at most).");
constexpr char kNotGroupFile[] = QT_TRANSLATE_NOOP(
    "macro", "%1 is not a macro group file: no macro groups could be read from it.");

QString Text(const char* text) { return QCoreApplication::translate(kContext, text); }

QString Shown(const QString& file) { return QDir::toNativeSeparators(file); }

// The dialogs run on the UI thread only.
QString& LastFolder() {
  static QString folder;
  return folder;
}

}  // namespace

QString MacroGroupExchange::DialogFolder() {
  if (!LastFolder().isEmpty()) return LastFolder();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

void MacroGroupExchange::UseFolderOf(const QString& file) {
  LastFolder() = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

QString MacroGroupExchange::Export(const std::vector<RecordGroup>& groups, const QString& file) {
  const std::string text = macro::FormatRecordGroups(groups);
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) ||
      out.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !out.commit()) {
    return Text(kNotWritten).arg(Shown(file), out.errorString());
  }
  return {};
}

std::optional<std::vector<RecordGroup>> MacroGroupExchange::Import(
    const QString& file, const std::vector<RecordGroup>& existing, QString& error, int* renamed) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    error = Text(kNotOpened).arg(Shown(file), in.errorString());
    return std::nullopt;
  }
  if (in.size() > kMaxFileBytes) {
    error = Text(kTooLarge).arg(Shown(file)).arg(kMaxFileBytes / (1024 * 1024));
    return std::nullopt;
  }
  // Read with a limit as well: a file that grows, or reports no size, is not read without end.
  const QByteArray bytes = in.read(kMaxFileBytes + 1);
  if (bytes.size() > kMaxFileBytes) {
    error = Text(kTooLarge).arg(Shown(file)).arg(kMaxFileBytes / (1024 * 1024));
    return std::nullopt;
  }
  std::optional<std::vector<RecordGroup>> groups = macro::ParseRecordGroups(
      std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (!groups || groups->empty()) {
    error = Text(kNotGroupFile).arg(Shown(file));
    return std::nullopt;
  }
  const int count = RenameClashes(*groups, existing);
  if (renamed) *renamed = count;
  return groups;
}

int MacroGroupExchange::RenameClashes(std::vector<RecordGroup>& imported,
                                      const std::vector<RecordGroup>& existing) {
  std::unordered_set<std::wstring> taken;
  for (const RecordGroup& g : existing) taken.insert(g.name);
  const auto isTaken = [&](const std::wstring& name) { return taken.count(name) > 0; };
  int renamed = 0;
  // The count passed to UnusedGroupName grows with each imported group, renamed or not. With
  // existing "A" and "B" and imported "A", "C", "C", the "A" is renamed with count 2, the first
  // "C" stays, and the second is renamed with count 4; the result is 2.
  int groups = static_cast<int>(existing.size());
  for (RecordGroup& group : imported) {
    if (group.name.empty() || isTaken(group.name)) {
      group.name = MacroGroupAdapter::UnusedGroupName(isTaken, groups);
      ++renamed;
    }
    taken.insert(group.name);
    ++groups;
  }
  return renamed;
}

}  // namespace kestrava::ui

/*
 * Scans a text once from left to right, copying unchanged stretches and putting looked-up values
 * in place of references.
 */
#include "kit/skin_references.h"

namespace kestrava::kit {

namespace {

constexpr QChar kScopeSeparator = u':';

bool IsNameCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
         u == u'_' || u == u'.' || u == u'-';
}

// Where the run of name characters starting at `from` ends.
qsizetype NameEnd(const QString& text, qsizetype from) {
  while (from < text.size() && IsNameCharacter(text[from])) ++from;
  return from;
}

// The end of a whole name at `from` in the given form, or `from` when there is none.
qsizetype ReferenceEnd(const QString& text, qsizetype from, ReferenceName form) {
  // For kScoped both parts must be non-empty: "main:bg)" ends before the ')', while "main" and
  // "main:" give back `from`, meaning no reference.
  const qsizetype end = NameEnd(text, from);
  if (end == from || form == ReferenceName::kPlain) return end;
  if (end == text.size() || text[end] != kScopeSeparator) return from;
  const qsizetype nameEnd = NameEnd(text, end + 1);
  return nameEnd == end + 1 ? from : nameEnd;
}

}  // namespace

QString ReplaceReferences(const QString& text, QLatin1String prefix, ReferenceName form,
                          const std::function<std::optional<QString>(const QString&)>& lookUp) {
  QString result;
  qsizetype copied = 0;
  qsizetype at = text.indexOf(prefix);
  while (at >= 0) {
    const qsizetype nameStart = at + prefix.size();
    const qsizetype end = ReferenceEnd(text, nameStart, form);
    if (end == nameStart) {
      at = text.indexOf(prefix, nameStart);
      continue;
    }
    // An unknown name leaves `copied` where it is, so the reference goes out as written with the
    // next stretch.
    if (std::optional<QString> value = lookUp(text.mid(nameStart, end - nameStart))) {
      result += QStringView(text).mid(copied, at - copied);
      result += *value;
      copied = end;
    }
    // The search continues in the source text, so references inside an inserted value are not
    // expanded.
    at = text.indexOf(prefix, end);
  }
  // A replacement always sets `copied` above 0, so 0 means nothing was replaced.
  if (copied == 0) return text;
  result += QStringView(text).mid(copied);
  return result;
}

}  // namespace kestrava::kit

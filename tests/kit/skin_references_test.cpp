// References inside a text: where a name starts and ends, what stays as written.
#include "kit/skin_references.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

using kestrava::kit::ReferenceName;
using kestrava::kit::ReplaceReferences;

// Replaces "@r/" references from a table of three names. The lookup returns nullopt for any other
// name, which must leave the reference as it was written.
QString Replace(const QString& text, ReferenceName form) {
  const QHash<QString, QString> known = {
      {QStringLiteral("text"), QStringLiteral("#e8e8e8")},
      {QStringLiteral("a-b.c_1"), QStringLiteral("X")},
      {QStringLiteral("main:bg_png"), QStringLiteral("/skin/bg.png")}};
  return ReplaceReferences(text, QLatin1String("@r/"), form,
                           [&](const QString& name) -> std::optional<QString> {
                             auto found = known.constFind(name);
                             if (found == known.constEnd()) return std::nullopt;
                             return *found;
                           });
}

// A name runs as far as its permitted characters do, and only then is it looked up: "@r/textual"
// asks for "textual", not for "text" followed by "ual". In the scoped form the first colon belongs
// to the name and a second one ends it, so "@r/main:bg_png:more" becomes "/skin/bg.png:more". A
// prefix without a name is ordinary text and the search goes on behind it, which is why
// "@r/@r/main:bg_png" keeps its first "@r/" and has the second replaced.
TEST(SkinReferences, NamesEndWhereTheirCharactersEnd) {
  const struct {
    const char* text;
    ReferenceName form;
    const char* expected;
  } cases[] = {
      {"color: @r/text;", ReferenceName::kPlain, "color: #e8e8e8;"},
      {"@r/text@r/text", ReferenceName::kPlain, "#e8e8e8#e8e8e8"},
      {"@r/a-b.c_1!", ReferenceName::kPlain, "X!"},
      {"@r/textual", ReferenceName::kPlain, "@r/textual"},  // a longer, unknown name
      {"@r/unknown and @r/text", ReferenceName::kPlain, "@r/unknown and #e8e8e8"},
      {"@r/ text", ReferenceName::kPlain, "@r/ text"},  // no name
      {"@r/", ReferenceName::kPlain, "@r/"},
      {"@r/t\u00e9xt", ReferenceName::kPlain, "@r/t\u00e9xt"},  // ASCII names only
      {"url(@r/main:bg_png)", ReferenceName::kScoped, "url(/skin/bg.png)"},
      {"@r/main:bg_png:more", ReferenceName::kScoped, "/skin/bg.png:more"},
      {"@r/main", ReferenceName::kScoped, "@r/main"},  // no scope
      {"@r/main: bg_png", ReferenceName::kScoped, "@r/main: bg_png"},
      {"@r/@r/main:bg_png", ReferenceName::kScoped, "@r//skin/bg.png"},
      {"no references", ReferenceName::kScoped, "no references"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Replace(QString::fromUtf8(c.text), c.form), QString::fromUtf8(c.expected));
  }
}

}  // namespace

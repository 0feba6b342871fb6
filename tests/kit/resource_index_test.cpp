/*
 * Parses the text that maps type:name entries to file paths, then looks entries up by name. Broken
 * or repeated lines are left out and reported through the optional problems list, while the lines
 * around them still count.
 */
#include "kit/resource_index.h"

#include <gtest/gtest.h>

namespace kestrava::kit {
namespace {

TEST(ResourceIndex, FindsEntriesWhateverTheLetterCaseOfTypeAndName) {
  // Five lines give three entries, as the comment and the blank line don't count. Spaces around
  // the name and path and the carriage return are trimmed, but those inside "table main bg.png"
  // stay.
  const ResourceIndex index = ResourceIndex::Parse(
      "# kestrava's skin\n"
      "\n"
      "LAYOUT:XML_MAINWND = layout/main.ui\n"
      "   SMENUEX:menu_more=menu/more.xml   \r\n"
      "main:table_main_bg_png = image/table main bg.png\n");
  EXPECT_EQ(index.Size(), 3);
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"LAYOUT:XML_MAINWND", "layout/main.ui"},
      {"layout:xml_mainwnd", "layout/main.ui"},
      {"smenuex:menu_more", "menu/more.xml"},
      {"SMENUEX:MENU_MORE", "menu/more.xml"},
      {"main:table_main_bg_png", "image/table main bg.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(index.PathOf(QString::fromUtf8(c.name)).has_value());
    EXPECT_EQ(*index.PathOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.path));
  }
  EXPECT_FALSE(index.PathOf(QStringLiteral("LAYOUT:macro")).has_value());
  EXPECT_FALSE(index.PathOf(QStringLiteral("XML_MAINWND")).has_value())
      << "the type is part of the name";
}

TEST(ResourceIndex, ReportsEachBrokenLineWithItsNumberAndKeepsTheRest) {
  struct Case {
    // A byte array with its length given, because a C string would end at the NUL: 24 bytes before
    // it, the NUL, and 6 after it make 31.
    QByteArray line;
    const char* reported;
  } cases[] = {
      {"LAYOUT:macro layout/macro.ui", "no '='"},
      {"macro = layout/macro.ui", "not of the form type:name"},
      {":macro = layout/macro.ui", "not of the form type:name"},
      {"LAYOUT: = layout/macro.ui", "not of the form type:name"},
      {"LAYOUT:macro =", "no path"},
      {QByteArray("LAYOUT:macro = layout/ma\0cro.ui", 31), "NUL character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    QStringList problems;
    const ResourceIndex index = ResourceIndex::Parse(
        QByteArray("values:string = strings.xml\n") + c.line + "\nvalues:color = colors.xml\n",
        &problems);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("line 2:"))) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(QString::fromUtf8(c.reported))) << problems[0].toStdString();
    EXPECT_EQ(index.Size(), 2);
  }
}

// The two names differ only in letter case, so they are one entry. The first path wins, and the
// report quotes the name as the rejected line spells it.
TEST(ResourceIndex, KeepsTheFirstOfTwoEntriesForOneName) {
  QStringList problems;
  const ResourceIndex index = ResourceIndex::Parse(
      "translator:lang_cn = lang_cn.qm\nTRANSLATOR:LANG_CN = other.qm\n", &problems);
  EXPECT_EQ(*index.PathOf(QStringLiteral("translator:lang_cn")), QStringLiteral("lang_cn.qm"));
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains(QStringLiteral("TRANSLATOR:LANG_CN")));
}

}  // namespace
}  // namespace kestrava::kit

/*
 * Builds menus from skin files with MenuLoader and checks their entries, the commands they send,
 * their translation and what is reported for bad input. A chosen action passes its id to the
 * callback given to Load, which raises it on an EventRouter, which hands it to an EventMap. The
 * tests find actions by their visible text, so a search must use the language applied at that
 * moment.
 */
#include "kit/menu_loader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include "kit/event_map.h"
#include "kit/event_router.h"
#include "kit/translator_manager.h"
#include "tests/kit/test_skin.h"
#include "tests/kit/trace_capture.h"
#include "tests/support/qt_wait.h"
#include "tests/support/temp_folder.h"

namespace kestrava::kit {
namespace {

using testing::TraceCapture;

class MenuLoaderTest : public testing::SkinFixture {
 protected:
  // Searches one menu only, without entering submenus, and gives null when no entry has the text.
  // The translation test polls for exactly that change from null to found.
  static QAction* Action(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
      if (action->text() == text) return action;
    }
    return nullptr;
  }
  // Separators become "-" so that a single list comparison checks their position too.
  static QStringList Texts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
      texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
  }
};

TEST_F(MenuLoaderTest, ChosenCommandsReachTheOwnersEventMap) {
  QWidget owner;
  std::vector<int> commands;
  EventMap map;
  // The two ranges, 1 to 1 and 6 to 7, write to the same vector, which keeps the overall order in
  // which commands arrive.
  map.OnIds(kEventMenuCommand, 1, 1, [&](const KitEvent& e) { commands.push_back(e.value); })
      .OnIds(kEventMenuCommand, 6, 7, [&](const KitEvent& e) { commands.push_back(e.value); });
  // The handler refers to map without owning it, so events may be raised only while map is alive.
  auto* router = new EventRouter(&owner, [&map](const KitEvent& e) { return map.Dispatch(e); });

  TraceCapture traces;
  // The prefix and name are written in another case here than in the translation test, and both
  // must find the menu.
  QMenu* menu = MenuLoader::Load(*skin, QStringLiteral("smenuex:MENU_MORE"), &owner,
                                 [router](int id) { router->RaiseMenuCommand(id); });
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->parent(), &owner);
  EXPECT_EQ(Texts(menu),
            (QStringList{QStringLiteral("Firmware update"), QStringLiteral("-"),
                         QStringLiteral("Language"), QStringLiteral("Broken item without an id"),
                         QStringLiteral("Exit")}));

  Action(menu, QStringLiteral("Exit"))->trigger();
  Action(menu, QStringLiteral("Firmware update"))->trigger();
  QMenu* language = Action(menu, QStringLiteral("Language"))->menu();
  ASSERT_NE(language, nullptr);
  Action(language, QStringLiteral("Chinese"))->trigger();
  // Exit has id 6, Firmware update 1 and Chinese 7, in the order triggered. The 7 comes from a
  // submenu, so nested actions must use the same callback.
  EXPECT_EQ(commands, (std::vector<int>{6, 1, 7}));
  // Where a menu is handed on (the notification-area icon), the id travels with the action.
  EXPECT_EQ(Action(menu, QStringLiteral("Exit"))->data().toInt(), 6);
  // Validity is tested rather than the number, because toInt() on an empty variant gives 0 and
  // would look like an id.
  EXPECT_FALSE(Action(menu, QStringLiteral("Broken item without an id"))->data().isValid());

  QAction* broken = Action(menu, QStringLiteral("Broken item without an id"));
  // An item without an id stays visible but disabled, so it cannot be chosen and send a command
  // that means nothing.
  EXPECT_FALSE(broken->isEnabled());
  EXPECT_EQ(traces.CountContaining({QStringLiteral("MENU_MORE"), QStringLiteral("line 7"),
                                    QStringLiteral("no command id")}),
            1);
}

TEST_F(MenuLoaderTest, TextsFollowTheLanguageInTheMenusContext) {
  QWidget owner;
  // A menu can be loaded without a command callback when only its texts matter.
  QMenu* menu = MenuLoader::Load(*skin, QStringLiteral("SMENUEX:menu_more"), &owner, nullptr);
  ASSERT_NE(menu, nullptr);
  TranslatorManager translator(*skin);
  ASSERT_TRUE(translator.Apply(QStringLiteral("translator:lang_cn")));
  // The new texts need not be there when Apply returns, so the test waits for one entry and then
  // expects the others to have changed with it.
  ASSERT_TRUE(testing::WaitUntil([&] { return Action(menu, QStringLiteral("退出")) != nullptr; }));
  EXPECT_NE(Action(menu, QStringLiteral("固件升级")), nullptr);
  EXPECT_NE(Action(menu, QStringLiteral("语言")), nullptr) << "a submenu's title too";
  ASSERT_TRUE(translator.Apply(QStringLiteral("translator:lang_en")));
  ASSERT_TRUE(testing::WaitUntil([&] { return Action(menu, QStringLiteral("Exit")) != nullptr; }));
}

TEST_F(MenuLoaderTest, AMenuTheSkinLacksIsNamedAndGivesNull) {
  TraceCapture traces;
  EXPECT_EQ(MenuLoader::Load(*skin, QStringLiteral("SMENU:menu_tray"), nullptr, nullptr), nullptr);
  EXPECT_EQ(traces.CountContaining({QStringLiteral("SMENU:menu_tray")}), 1);
  // This resource is not a menu, so the trace has to say that a <menu> was expected.
  EXPECT_EQ(MenuLoader::Load(*skin, QStringLiteral("values:color"), nullptr, nullptr), nullptr);
  EXPECT_EQ(traces.CountContaining({QStringLiteral("values:color"), QStringLiteral("<menu>")}), 1);
}

// Menu files that are damaged or hostile: what can be read is kept, what cannot is named.
TEST(MenuLoader, DamagedMenusAreNamedAndKeepWhatReads) {
  // Far more levels than the loader accepts, so following the file all the way down would show up
  // here.
  constexpr int kLevels = 100000;
  const QString deep = QStringLiteral("<menu text=\"m\">").repeated(kLevels) +
                       QStringLiteral("<item id=\"1\" text=\"deepest\"/>") +
                       QStringLiteral("</menu>").repeated(kLevels);
  const struct {
    const char* name;
    QString file;
    bool loads;
    const char* reported;
    // The outer menu counts towards the limit, hence kMaxDepth - 1 in the table: a limit of 3
    // would leave 2 submenus below it.
    int submenuLevels;  // of the menu that loads
  } cases[] = {
      {"an XML error", QStringLiteral("<menu><item id=\"1\" text=\"a\"></menu>"), false, "left out",
       0},
      {"submenus nested deeper than the limit (a 1.6 MB file of them)",
       QStringLiteral("<menu><item id=\"2\" text=\"top\"/>") + deep + QStringLiteral("</menu>"),
       true, "nested deeper", MenuLoader::kMaxDepth - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    folder.Write("uires.idx", "SMENU:menu_test = menu.xml\n");
    folder.Write("menu.xml", c.file.toStdString());
    const Skin skin(ResourceProvider::FromFolder(QString::fromStdString(folder.Path().string())));
    TraceCapture traces;
    // The menu has no parent, so the test has to delete it.
    std::unique_ptr<QMenu> menu(
        MenuLoader::Load(skin, QStringLiteral("SMENU:menu_test"), nullptr, nullptr));
    EXPECT_EQ(menu != nullptr, c.loads);
    EXPECT_EQ(
        traces.CountContaining({QStringLiteral("SMENU:menu_test"), QString::fromUtf8(c.reported)}),
        1)
        << traces.Lines().join(u'\n').toStdString();
    if (!menu) continue;
    int levels = 0;
    // The nested submenu is the last entry at each level, so following back() walks down the
    // chain. The empty check comes first because the deepest menu kept may have no entries, and
    // back() needs at least one.
    for (QMenu* inner = menu.get(); !inner->actions().isEmpty() && inner->actions().back()->menu();
         inner = inner->actions().back()->menu()) {
      ++levels;
    }
    EXPECT_EQ(levels, c.submenuLevels);
    // The item before the nested part must survive the cut below it.
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("top"));
  }
}

}  // namespace
}  // namespace kestrava::kit

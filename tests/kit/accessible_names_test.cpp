/*
 * Checks which accessible names the controls of a loaded layout get, and that these follow the
 * language. One table holds the expected English and Chinese names, and the same check runs at the
 * start, after the switch to lang_cn and after the switch back. Names may change some time after a
 * switch is asked for, so each one is waited out on a single translated control before the whole
 * table is compared.
 */
#include "kit/accessible_names.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>

#include "kit/translator_manager.h"
#include "tests/kit/test_skin.h"
#include "tests/support/qt_wait.h"

namespace kestrava::kit {
namespace {

using AccessibleNamesTest = testing::SkinFixture;

TEST_F(AccessibleNamesTest, NamesControlsByTheirTextAndFollowTheLanguage) {
  std::unique_ptr<QWidget> form = LoadMain();
  ASSERT_TRUE(form);
  AccessibleNames::Apply(form.get());
  // The second call meets names set by the first. It must not take them for the layout's own, as
  // btn_close has, or they would no longer follow the language.
  AccessibleNames::Apply(form.get());

  struct Case {
    const char* control;
    const char* english;
    const char* chinese;
  } cases[] = {
      {"btn_upgrade", "Upgrade", "升级"},                     // its caption
      {"bar_profile0_speed", "Speed", "速度"},                // the label that names it
      {"edit_name", "Name", "名称"},                          // its placeholder
      {"btn_close", "Close the window", "Close the window"},  // the layout's own name stays
      {"radio_profile1_color0", "Red", "Red"},
  };
  // A fatal assertion in here leaves the lambda and not the test, so the steps after a failed
  // check still run.
  auto check = [&](bool chinese) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.control);
      QWidget* control = form->findChild<QWidget*>(QString::fromUtf8(c.control));
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->accessibleName(), QString::fromUtf8(chinese ? c.chinese : c.english));
    }
  };
  check(false);

  TranslatorManager translator(*skin);
  QSignalSpy applied(&translator, &TranslatorManager::languageApplied);
  ASSERT_TRUE(translator.Apply(QStringLiteral("translator:lang_cn")));
  ASSERT_TRUE(testing::WaitUntil([&] {
    return form->findChild<QWidget*>(QStringLiteral("bar_profile0_speed"))->accessibleName() ==
           QStringLiteral("速度");
  }));
  check(true);
  ASSERT_TRUE(translator.Apply(QStringLiteral("translator:lang_en")));
  ASSERT_TRUE(testing::WaitUntil([&] {
    return form->findChild<QWidget*>(QStringLiteral("btn_upgrade"))->accessibleName() ==
           QStringLiteral("Upgrade");
  }));
  check(false);
}

}  // namespace
}  // namespace kestrava::kit

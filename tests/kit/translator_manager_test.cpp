/*
 * Switches loaded test forms between Chinese and English and checks which texts their widgets and
 * Tr() then give. The fixture holds one manager built on the test skin. A test applies a language
 * through it, waits for languageApplied and reads the widgets back, so the forms must already be
 * retranslated when that signal arrives. Failed loads and the end of a manager's life are judged
 * by the texts that remain afterwards.
 */
#include "kit/translator_manager.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include "kit/layout_loader.h"
#include "tests/kit/test_skin.h"
#include "tests/kit/trace_capture.h"
#include "tests/support/qt_wait.h"

namespace kestrava::kit {
namespace {

using testing::TraceCapture;
using testing::WaitUntil;

class TranslatorManagerTest : public testing::SkinFixture {
 protected:
  // Applies a language and waits until windows are told to set their own texts.
  bool ApplyAndSettle(const char* resource) {
    // Connected before Apply, so a signal sent from inside Apply counts just as a later one does.
    QSignalSpy applied(&translator, &TranslatorManager::languageApplied);
    if (!translator.Apply(QString::fromUtf8(resource))) return false;
    return WaitUntil([&] { return applied.count() == 1; });
  }
  // The search covers the whole widget tree, so widgets of the included page are found too. The
  // name must belong to a label or a button of the form.
  QString Text(QWidget* form, const char* name) {
    if (auto* label = form->findChild<QLabel*>(QString::fromUtf8(name))) return label->text();
    return form->findChild<QAbstractButton*>(QString::fromUtf8(name))->text();
  }

  // Built on the skin of the base class, which is constructed before this member and destroyed
  // after it.
  TranslatorManager translator{*skin};
};

TEST_F(TranslatorManagerTest, LoadedFormsFollowEachLanguageSwitch) {
  std::unique_ptr<QWidget> form = LoadMain();
  ASSERT_TRUE(form);
  auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("tab_profile_sel"));

  ASSERT_TRUE(ApplyAndSettle("translator:lang_cn"));
  EXPECT_EQ(translator.Language(), QStringLiteral("zh_CN"));
  EXPECT_EQ(Text(form.get(), "btn_upgrade"), QStringLiteral("升级"));
  EXPECT_EQ(Text(form.get(), "version"), QStringLiteral("未连接"));
  EXPECT_EQ(Text(form.get(), "label_mode"), QStringLiteral("模式"))
      << "the included page, its own context";
  EXPECT_EQ(form->windowTitle(), QStringLiteral("固件升级程序"))
      << "a text missing from the window's context comes from the empty one";
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Profile 2")) << "untranslated texts stay as written";

  ASSERT_TRUE(ApplyAndSettle("translator:lang_en"));
  EXPECT_EQ(translator.Language(), QStringLiteral("en_US"));
  EXPECT_EQ(Text(form.get(), "btn_upgrade"), QStringLiteral("Upgrade"));
  EXPECT_EQ(Text(form.get(), "label_mode"), QStringLiteral("Mode"));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Firmware upgrade"));
}

// No switch happens between the load and the check, so the Chinese text has to come from the load
// itself.
TEST_F(TranslatorManagerTest, AFormLoadedAfterTheSwitchComesTranslated) {
  ASSERT_TRUE(ApplyAndSettle("translator:lang_cn"));
  std::unique_ptr<QWidget> form = LoadMain();
  EXPECT_EQ(Text(form.get(), "btn_close"), QStringLiteral("关闭"));
  ASSERT_TRUE(ApplyAndSettle("translator:lang_en"));
}

TEST_F(TranslatorManagerTest, WindowsSetTheirOwnTextsAfterTheFormsRetranslated) {
  std::unique_ptr<QWidget> form = LoadMain();
  auto* version = form->findChild<QLabel*>(QStringLiteral("version"));
  // As a window does with a text it computes (the layout says "Disconnected").
  auto setVersion = [&] {
    version->setText(Tr(TranslationContextOf(version), "Firmware") + QStringLiteral(": v1.2"));
  };
  setVersion();
  // With the label as context object, the connection ends when the form is destroyed, although the
  // manager lives longer.
  QObject::connect(&translator, &TranslatorManager::languageApplied, version, setVersion);

  ASSERT_TRUE(ApplyAndSettle("translator:lang_cn"));
  // Runs what is still posted, so a retranslation arriving after the signal would show here as the
  // layout's plain text.
  testing::TakePostedEvents();
  EXPECT_EQ(version->text(), QStringLiteral("固件: v1.2"))
      << "not overwritten by the layout's text";
  ASSERT_TRUE(ApplyAndSettle("translator:lang_en"));
  testing::TakePostedEvents();
  EXPECT_EQ(version->text(), QStringLiteral("Firmware: v1.2"));
}

TEST_F(TranslatorManagerTest, ATranslatorThatDoesNotLoadChangesNothing) {
  std::unique_ptr<QWidget> form = LoadMain();
  ASSERT_TRUE(ApplyAndSettle("translator:lang_cn"));
  struct Case {
    const char* resource;
    const char* reported;
  } cases[] = {
      {"translator:lang_jp", "not listed"},
      {"translator:not_a_translation", "not a compiled translation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    // Created anew for each case, so the count of one below covers this case's report alone.
    TraceCapture traces;
    QSignalSpy applied(&translator, &TranslatorManager::languageApplied);
    EXPECT_FALSE(translator.Apply(QString::fromUtf8(c.resource)));
    testing::TakePostedEvents();
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(
        traces.CountContaining({QString::fromUtf8(c.resource), QString::fromUtf8(c.reported)}), 1);
    EXPECT_EQ(translator.Language(), QStringLiteral("zh_CN"));
    EXPECT_EQ(Text(form.get(), "btn_upgrade"), QStringLiteral("升级"));
  }
}

TEST_F(TranslatorManagerTest, ItsDestructionTakesItsTranslationAway) {
  {
    TranslatorManager temporary(*skin);
    // Nothing waits for languageApplied here: Tr() asks for the text directly and no form has to
    // follow.
    ASSERT_TRUE(temporary.Apply(QStringLiteral("translator:lang_cn")));
    EXPECT_EQ(Tr(QStringLiteral("dlg_main"), "Upgrade"), QStringLiteral("升级"));
  }
  EXPECT_EQ(Tr(QStringLiteral("dlg_main"), "Upgrade"), QStringLiteral("Upgrade"));
}

TEST_F(TranslatorManagerTest, TrLooksInTheContextThenInTheEmptyOne) {
  ASSERT_TRUE(ApplyAndSettle("translator:lang_cn"));
  // The empty context holds "Upgrade completed" and "OK", so other contexts can fall back on them.
  // The lookup does not go the other way: "Upgrade" is known to dlg_main, yet the empty context
  // and dlg_profile both give it back untranslated.
  struct Case {
    const char* context;
    const char* text;
    const char* shown;
  } cases[] = {
      {"dlg_main", "Upgrade", "升级"},       {"dlg_main", "Upgrade completed", "升级完成"},
      {"", "Upgrade completed", "升级完成"}, {"", "Upgrade", "Upgrade"},
      {"dlg_profile", "Upgrade", "Upgrade"}, {"no_such_context", "OK", "确定"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.context) + "/" + c.text);
    EXPECT_EQ(Tr(QString::fromUtf8(c.context), c.text), QString::fromUtf8(c.shown));
  }
  ASSERT_TRUE(ApplyAndSettle("translator:lang_en"));
}

}  // namespace
}  // namespace kestrava::kit

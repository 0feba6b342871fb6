// The macro editor as a user sees it: every page in English and in Chinese is drawn offscreen
// and kept as a PNG (in MACRO_SCREENSHOT_DIR, or the folder KESTRAVA_SCREENSHOT_DIR names), and
// every text of the page must fit its control, every control lie inside the dialog, and every
// control a user works has a name for screen readers in that language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "kit/translator_manager.h"
#include "tests/ui/macro_editor_rig.h"
#include "ui/s_tab_ctrl2.h"

namespace kestrava::testing {
namespace {

using ui::MacroRecordDlg;

QString ScreenshotFolder() {
  const QString chosen = qEnvironmentVariable("KESTRAVA_SCREENSHOT_DIR");
  return chosen.isEmpty() ? QStringLiteral(MACRO_SCREENSHOT_DIR) : chosen;
}

// Controls of the shown page, the title bar and the button row that a user reads.
std::vector<QWidget*> ShownTexts(QWidget& dialog) {
  std::vector<QWidget*> shown;
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&dialog) || w->objectName().isEmpty()) continue;
    if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) shown.push_back(w);
  }
  return shown;
}

class MacroEditorScreenshotTest : public MacroEditorRig {};

TEST_F(MacroEditorScreenshotTest, EveryPageInBothLanguagesShowsItsTextsWholeAndNamesItsControls) {
  SetGroups({RecordGroup(0, 0, L"Jump", {{kKeyA, 1, 35, L"A"}, {kKeyA, 0, 0, L"A"}}),
             RecordGroup(0, 0, L"\u8fde\u62db \u2160"), RecordGroup(0, 0, L"Group 2")});
  SetParams([](RecordParam& p) {
    p = RecordParam{};
    p.group = 0;
    p.skcode = kKeyF1;
  });
  Model().selKeys.Set(picture->Keys().at(kKeyA), 0, true, false);
  QDir().mkpath(ScreenshotFolder());
  kit::TranslatorManager translator(*skin);
  const struct {
    const char* resource;
    const char* name;
    const char* ok;
  } languages[] = {{"translator:lang_en", "en", "OK"},
                   {"translator:lang_cn", "cn", "\u786e\u5b9a"}};
  const char* pages[] = {"macro", "single", "media", "function"};

  for (const auto& language : languages) {
    SCOPED_TRACE(language.name);
    ASSERT_TRUE(translator.Apply(QString::fromLatin1(language.resource)));
    auto dialog = OpenEditor();
    Settle();
    EXPECT_EQ(Child<QAbstractButton>(*dialog, "btnOK")->text(), QString::fromUtf8(language.ok));
    auto* tabs = Child<ui::STabCtrl2>(*dialog, "tab_macro_mode_selection");
    ASSERT_NE(tabs, nullptr);
    for (int page = 0; page < 4; ++page) {
      SCOPED_TRACE(pages[page]);
      tabs->setCurrentIndex(page);
      ASSERT_TRUE(WaitUntil([&] { return !tabs->IsAnimating(); }));
      Settle();
      const QRect inside = dialog->rect();
      for (QWidget* w : ShownTexts(*dialog)) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QRect where(w->mapTo(dialog.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(where)) << "outside the dialog";
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->wordWrap()) continue;
        EXPECT_GE(w->width(), w->sizeHint().width()) << "text cut off";
      }
      for (QWidget* w : dialog->findChildren<QWidget*>()) {
        const bool interactive = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QAbstractItemView*>(w) ||
                                 qobject_cast<QTabWidget*>(w);
        if (!interactive || !w->isVisibleTo(dialog.get()) || w->objectName().isEmpty() ||
            w->objectName().startsWith("qt_")) {
          continue;
        }
        EXPECT_FALSE(w->accessibleName().isEmpty())
            << w->objectName().toStdString() << " has no name";
      }
      const QString file = QStringLiteral("%1/macro_%2_%3.png")
                               .arg(ScreenshotFolder(), QString::fromLatin1(pages[page]),
                                    QString::fromLatin1(language.name));
      EXPECT_TRUE(dialog->grab().save(file)) << file.toStdString();
    }
    dialog->done(MacroRecordDlg::kResultCancel);
  }
}

}  // namespace
}  // namespace kestrava::testing

// The main window against the in-process emulated keyboard: its skin's named controls, the
// lighting pages writing the selected mode's settings, the connection and firmware texts, the
// factory reset, the language switch, the key marks, the menu commands, device events, and the
// firmware update with a stand-in updater.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/profile_model.h"
#include "kit/message_box.h"
#include "kit/named_ids.h"
#include "kit/single_instance.h"
#include "kit/ui_thread_delivery.h"
#include "macro/macro_files.h"
#include "macro/macro_transfer.h"
#include "tests/support/main_window_rig.h"
#include "ui/coord_button_image.h"
#include "ui/kestrava_named_ids.h"
#include "ui/kestrava_startup.h"
#include "ui/macro_record_dlg.h"
#include "ui/s_shell_notify_icon.h"

namespace kestrava::ui {
namespace {

using testing::FindVisibleWindow;
using testing::MainWindowRig;
using testing::MainWindowRigOptions;
using testing::WaitUntil;

using Report = std::array<uint8_t, emulator::kReportLength>;

// The lighting-mode command: 07 F7, mode, brightness, speed, colour.
constexpr uint8_t kLightingCommand = 0xF7;
// Sits in byte 1 of a report, the same place as the lighting command, and is counted there by the
// reset test.
constexpr uint8_t kFactoryResetCommand = 0xF0;

// Answers the kit message boxes shown next, in order: keeps each one's text and presses the
// button with the accessible name given for it (closes it when there is none).
class BoxAnswerer {
 public:
  explicit BoxAnswerer(QString button) : BoxAnswerer(QStringList{std::move(button)}) {}
  // A message box keeps the call that opened it from returning until it is answered, so the test
  // cannot press the button itself. The timer does it from the event loop the box runs. Construct
  // the answerer before the action that opens the box, and keep it alive until the box has been
  // answered: its timer goes with it.
  explicit BoxAnswerer(QStringList buttons) : buttons_(std::move(buttons)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* box = FindVisibleWindow(QString::fromUtf8(kit::MessageBox::kObjectName));
      // One box is handled per tick. The second condition keeps the index below in range when the
      // list of buttons is empty.
      if (!box || shown >= buttons_.size()) return;
      const QString button = buttons_[shown++];
      // Counting and stopping come before the click, because what the click sets off may take
      // events itself: a tick in there must already see the next answer, or none.
      if (shown == buttons_.size()) timer_.stop();
      // A box without this label leaves the previous text in place, which is then added to the
      // list once more.
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("msgtext"))) text = label->text();
      texts << text;
      for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
        // The accessible name is in the interface language, so a test with the Chinese interface
        // has to pass the Chinese word for OK.
        if (b->isVisible() && b->accessibleName() == button) {
          b->click();
          return;
        }
      }
      // Reached when no visible button has the wanted name. Closing the box lets the call that
      // opened it return, so a wrong name ends in a failed check and not in a hanging test.
      box->close();
    });
    timer_.start();
  }
  QString text;  // the last box's
  QStringList texts;
  // Both the number of boxes answered and the index of the next answer. It goes up before the
  // button is pressed, so a test that sees 1 here may still have to wait for what the click brings
  // about.
  qsizetype shown = 0;

 private:
  QStringList buttons_;
  QTimer timer_;
};

// Two steps, since the device is marked as inserted before its version has necessarily been read.
// The text check fits the English interface only; a test with the Chinese one has to wait on the
// model instead.
bool WaitConnected(MainWindowRig& rig) {
  return WaitUntil([&] { return rig.window->Model().hidInserted.Get(0); }) &&
         WaitUntil([&] { return rig.VersionText().startsWith(QStringLiteral("Firmware")); });
}

// Covers the log since it was last cleared and keeps its order, so back() is the latest command
// and the size tells how many were sent.
std::vector<Report> LightingCommands(const MainWindowRig& rig) {
  std::vector<Report> commands;
  for (const Report& r : rig.Sets()) {
    if (r[1] == kLightingCommand) commands.push_back(r);
  }
  return commands;
}

// The whole named-id table, written out once more: a changed or lost entry shows here.
const std::map<std::string, int>& ExpectedIds() {
  static const std::map<std::string, int> ids = [] {
    std::map<std::string, int> table = {{"_name_start", 65535},
                                        {"bar_const_brightness_1", 65595},
                                        {"bar_const_brightness_2", 65596},
                                        {"bar_const_brightness_3", 65598},
                                        {"bar_general_speed_1", 65594},
                                        {"bar_general_speed_3", 65597},
                                        {"bar_profile0_brightness", 65593},
                                        {"bar_profile0_speed", 65591},
                                        {"bar_profile1_brightness", 65605},
                                        {"bar_profile1_speed", 65603},
                                        {"bar_profile2_brightness", 65618},
                                        {"bar_profile2_speed", 65616},
                                        {"bar_profile_brightness0", 65592},
                                        {"bar_profile_brightness1", 65604},
                                        {"bar_profile_brightness2", 65617},
                                        {"bar_profile_speed0", 65590},
                                        {"bar_profile_speed1", 65602},
                                        {"bar_profile_speed2", 65615},
                                        {"btnCancel", 65547},
                                        {"btnDelete", 65580},
                                        {"btnMin", 65545},
                                        {"btnOK", 65579},
                                        {"btnRestore", 65546},
                                        {"btnSwitch", 65584},
                                        {"btn_min", 65538},
                                        {"btn_more", 65537},
                                        {"btn_restore_factory", 65542},
                                        {"button1st", 65585},
                                        {"button2nd", 65586},
                                        {"button3rd", 65587},
                                        {"cbx_in_lv", 65543},
                                        {"chk_macro_fixed_delay", 65572},
                                        {"chk_macro_no_delay", 65573},
                                        {"chk_macro_realy_delay", 65571},
                                        {"chk_macro_record", 65574},
                                        {"chk_single_record", 65575},
                                        {"cmb_function_keys", 65578},
                                        {"cmb_media_keys", 65577},
                                        {"cmb_profile0_mode", 65588},
                                        {"cmb_profile1_mode", 65601},
                                        {"cmb_profile2_mode", 65614},
                                        {"col1", 65561},
                                        {"col2", 65563},
                                        {"col3", 65565},
                                        {"col4", 65567},
                                        {"edit_macro_delay_time", 65570},
                                        {"edit_macro_repeat_times", 65569},
                                        {"edit_single_key", 65576},
                                        {"gp_profile1_color", 65606},
                                        {"gp_profile2_color", 65619},
                                        {"groupAdd", 65555},
                                        {"groupDel", 65554},
                                        {"groupExport", 65557},
                                        {"groupImport", 65556},
                                        {"group_name", 65559},
                                        {"img_keyboard", 65540},
                                        {"item_clear", 65553},
                                        {"item_delete", 65552},
                                        {"item_down", 65551},
                                        {"item_up", 65550},
                                        {"key_code", 65562},
                                        {"key_delay", 65568},
                                        {"key_info", 65560},
                                        {"key_name", 65564},
                                        {"key_state", 65566},
                                        {"macro_group", 65558},
                                        {"msgicon", 65582},
                                        {"msgtext", 65583},
                                        {"msgtitle", 65581},
                                        {"radio_loader_left_3", 65599},
                                        {"radio_loader_right_3", 65600},
                                        {"tab_color_effect", 65589},
                                        {"tab_func_selection", 65539},
                                        {"tab_macro_mode_selection", 65549},
                                        {"tab_profile_sel", 65541},
                                        {"text_recording_keys", 65548},
                                        {"title", 65536},
                                        {"version", 65544}};
    // Fills the two gaps the list above leaves: k from 0 to 6 gives 65607 to 65613 for profile 1
    // and 65620 to 65626 for profile 2. With them the table holds 92 names, whose ids run from
    // 65535 to 65626 without a hole.
    for (int k = 0; k < 7; ++k) {
      table["radio_profile1_color" + std::to_string(k)] = 65607 + k;
      table["radio_profile2_color" + std::to_string(k)] = 65620 + k;
    }
    return table;
  }();
  return ids;
}

TEST(MainWindowTest, RegistersTheNamedIdTableSortedAndComplete) {
  const std::span<const kit::NamedId> table = KestravaNamedIds();
  // The size is checked on the table itself, because the map below would silently merge two
  // entries of the same name.
  ASSERT_EQ(table.size(), 92u);
  std::map<std::string, int> registered;
  for (size_t i = 0; i < table.size(); ++i) {
    registered[table[i].name] = table[i].id;
    if (i > 0) {
      // Strictly less, so a name that occurs twice fails too. The order is that of the character
      // codes, not of a dictionary: "btnSwitch" comes before "btn_min" because a capital S sorts
      // before the underscore.
      EXPECT_LT(std::string(table[i - 1].name), std::string(table[i].name));
    }
  }
  EXPECT_EQ(registered, ExpectedIds());
}

TEST(MainWindowTest, TheLayoutsTitleBarTakesThePlaceOfTheSystemFrame) {
  MainWindowRig rig({.plugged = false, .initialise = false});
  ASSERT_NE(rig.Find<QWidget>("btn_close"), nullptr);
  EXPECT_TRUE(rig.window->windowFlags().testFlag(Qt::FramelessWindowHint));
  // A frameless widget could also be embedded in another one; this one must still be a top-level
  // window.
  EXPECT_TRUE(rig.window->isWindow());
}

TEST(MainWindowTest, TheWindowAndTheTrayShowTheSkinsIcon) {
  MainWindowRig rig({.plugged = false, .initialise = false});
  const QIcon icon = rig.window->windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(128, 128)});
  auto* tray = rig.window->findChild<SShellNotifyIcon*>();
  ASSERT_NE(tray, nullptr);
  // QIcon has no comparison of its own, so the pictures are compared. 128 is the one size the icon
  // has, which keeps scaling out of the result.
  EXPECT_EQ(tray->TrayIcon().pixmap(128).toImage(), icon.pixmap(128).toImage());
}

TEST(MainWindowTest, LoadedControlsCarryTheirNamedIds) {
  MainWindowRig rig({.initialise = false});
  // The pages of profiles 1 and 2 do not exist until their tabs open, so without this call the
  // search for their controls would find nothing.
  rig.BuildAllPages();
  // Every control the window and its pages work with is in the skin, with its id.
  const char* required[] = {"title",
                            "btn_more",
                            "btn_min",
                            "tab_func_selection",
                            "img_keyboard",
                            "tab_profile_sel",
                            "btn_restore_factory",
                            "cbx_in_lv",
                            "version",
                            "cmb_profile0_mode",
                            "bar_profile_speed0",
                            "bar_profile0_speed",
                            "bar_profile_brightness0",
                            "bar_profile0_brightness",
                            "cmb_profile1_mode",
                            "bar_profile_speed1",
                            "bar_profile1_speed",
                            "bar_profile_brightness1",
                            "bar_profile1_brightness",
                            "gp_profile1_color",
                            "cmb_profile2_mode",
                            "bar_profile_speed2",
                            "bar_profile2_speed",
                            "bar_profile_brightness2",
                            "bar_profile2_brightness",
                            "gp_profile2_color"};
  for (const char* name : required) {
    SCOPED_TRACE(name);
    QWidget* control = rig.Find(name);
    ASSERT_NE(control, nullptr);
    // The id comes from the table written out in this test and not from the registered one, so a
    // control that got a wrong number is noticed even if the registration agrees with it. A name
    // that the table lacks makes at() throw.
    EXPECT_EQ(kit::IdOf(control), ExpectedIds().at(name));
  }
  for (int k = 0; k < 7; ++k) {
    for (int profile : {1, 2}) {
      const std::string name =
          "radio_profile" + std::to_string(profile) + "_color" + std::to_string(k);
      SCOPED_TRACE(name);
      QWidget* radio = rig.Find(name.c_str());
      ASSERT_NE(radio, nullptr);
      EXPECT_EQ(kit::IdOf(radio), ExpectedIds().at(name));
    }
  }
  // These names are not in the id table, so their presence is all that can be checked.
  for (const char* name : {"btn_close", "btn_max", "btn_restore", "zh_cn", "jp"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(rig.Find(name), nullptr);
  }
  // The loop above accepted a widget of any class under this name; the key picture has to be the
  // class that knows key regions.
  EXPECT_NE(rig.Find<CoordButtonImage>("img_keyboard"), nullptr);
  // Mode lists of 5, 14 and 26 modes.
  const std::pair<const char*, int> modeLists[] = {
      {"cmb_profile0_mode", 5}, {"cmb_profile1_mode", 14}, {"cmb_profile2_mode", 26}};
  for (const auto& [name, count] : modeLists) {
    SCOPED_TRACE(name);
    auto* combo = rig.Find<QComboBox>(name);
    ASSERT_NE(combo, nullptr);
    // The counts bound the mode indexes the other tests use: 0 to 4, 0 to 13 and 0 to 25. In each
    // list the last mode is the one that shows neither a speed nor a brightness row.
    EXPECT_EQ(combo->count(), count);
  }
}

TEST(MainWindowTest, SlidersHoldTheDefaultAndFactorySettings) {
  MainWindowRig rig({.initialise = false});
  rig.BuildAllPages();
  // Brightness 7, speed 4 (construction) and speed 5 (factory reset) must be positions.
  for (const char* name :
       {"bar_profile0_brightness", "bar_profile1_brightness", "bar_profile2_brightness"}) {
    auto* slider = rig.Find<QAbstractSlider>(name);
    ASSERT_NE(slider, nullptr) << name;
    // A Qt slider forces a value into its range without an error: with a maximum of 6 the default
    // brightness 7 would be shown as 6.
    EXPECT_LE(slider->minimum(), 0) << name;
    EXPECT_GE(slider->maximum(), 7) << name;
  }
  for (const char* name : {"bar_profile0_speed", "bar_profile1_speed", "bar_profile2_speed"}) {
    auto* slider = rig.Find<QAbstractSlider>(name);
    ASSERT_NE(slider, nullptr) << name;
    EXPECT_LE(slider->minimum(), 4) << name;
    EXPECT_GE(slider->maximum(), 5) << name;
  }
}

TEST(MainWindowTest, ConnectsAndShowsTheFirmware) {
  MainWindowRig rig;
  ASSERT_TRUE(WaitConnected(rig));
  EXPECT_EQ(rig.VersionText(), QStringLiteral("Firmware: v1.2"));
}

TEST(MainWindowTest, FirmwareTextAndUpdateQuestionFollowTheVersion) {
  struct Case {
    int version;
    QString text;
    bool asks;
  };
  // The high byte is the major number and the low byte the minor one, both written in decimal:
  // 0x0102 gives 1 and 2. The question comes for v0.9 but not for v1.0, so the limit lies between
  // them; -1 has no number to show and asks as well.
  const Case cases[] = {
      {0x0009, QStringLiteral("Firmware: v0.9"), true},
      {0x0102, QStringLiteral("Firmware: v1.2"), false},
      {0x0100, QStringLiteral("Firmware: v1.0"), false},
      {-1, QStringLiteral("Firmware: Earlier version"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // A window of its own: the question comes once per connection.
    MainWindowRig rig({.plugged = false});
    // Made before the version is set, because the question can come as soon as the change is
    // delivered.
    BoxAnswerer answer(QStringLiteral("Cancel"));
    // As the driver service reports a version: written into its peer, delivered to the window.
    rig.window->Model().keyboardVersion.Set(c.version, 0, true, true);
    ASSERT_TRUE(rig.WaitForVersionText(c.text)) << rig.VersionText().toStdString();
    if (c.asks) {
      ASSERT_TRUE(WaitUntil([&] { return answer.shown == 1; }));
      EXPECT_EQ(answer.text, QStringLiteral("Please update to the latest firmware to use"));
    } else {
      // That nothing comes cannot be waited for as a condition. Settling first gives a wrongly
      // asked question the chance to appear before the count is read.
      MainWindowRig::Settle();
      EXPECT_EQ(answer.shown, 0);
    }
  }
}

TEST(MainWindowTest, SliderOfProfile1Mode3SendsTheLightingCommand) {
  MainWindowRig rig;
  ASSERT_TRUE(WaitConnected(rig));
  rig.BuildAllPages();
  auto* mode = rig.Find<QComboBox>("cmb_profile1_mode");
  auto* brightness = rig.Find<QAbstractSlider>("bar_profile1_brightness");
  ASSERT_TRUE(mode && brightness);
  mode->setCurrentIndex(3);
  MainWindowRig::Settle();
  // Selecting the mode sends a lighting command of its own. It has to be out of the log, or the
  // wait below would end on it before the slider's command is there.
  rig.keyboard->ClearLog();
  // This moves the slider the way a user does: Qt reports an action on it, which a plain setValue
  // would not.
  brightness->setSliderPosition(5);
  brightness->triggerAction(QAbstractSlider::SliderMove);
  ASSERT_TRUE(WaitUntil([&] { return !LightingCommands(rig).empty(); }));
  const Report sent = LightingCommands(rig).back();
  // Read after the command has arrived, so the model already holds the moved value. Speed and
  // colour are compared with it and not with fixed numbers: the slider must carry them along
  // unchanged.
  const ProfileModel::ModeDat settings = rig.window->Model().Profile(1)->modeDatArr.Get(3);
  EXPECT_EQ(settings.brightness, 5);
  EXPECT_EQ(sent[0], 0x07);
  EXPECT_EQ(sent[1], kLightingCommand);
  EXPECT_EQ(sent[2], 3);  // the mode
  EXPECT_EQ(sent[3], 5);  // brightness
  EXPECT_EQ(sent[4], settings.speed);
  EXPECT_EQ(sent[5], settings.colorIndex);
  // Only mode 3 of profile 1 changed.
  const ProfileModel::ModeDat untouched{};
  // Compares the whole settings with freshly constructed ones, so a speed or colour written to the
  // wrong mode shows as well as a brightness.
  for (int m = 0; m < 14; ++m) {
    if (m == 3) continue;
    EXPECT_EQ(rig.window->Model().Profile(1)->modeDatArr.Get(m), untouched) << m;
  }
}

TEST(MainWindowTest, RowsFollowTheSelectedMode) {
  MainWindowRig rig({.plugged = false});
  struct Case {
    int profile;
    int mode;
    bool speed;
    bool brightness;
  };
  // The cases sit on both sides of the points where a row appears or goes. In profile 1 the speed
  // row is there at mode 8, gone at 9, still gone at 11 and back at 12; in profile 2 the same
  // happens between 16 and 17 and between 23 and 24.
  const Case cases[] = {
      {0, 0, true, true},   {0, 1, false, true},   {0, 3, true, true},    {0, 4, false, false},
      {1, 0, true, true},   {1, 8, true, true},    {1, 9, false, true},   {1, 11, false, true},
      {1, 12, true, true},  {1, 13, false, false}, {2, 16, true, true},   {2, 17, false, true},
      {2, 23, false, true}, {2, 24, true, true},   {2, 25, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "profile " << c.profile << " mode " << c.mode);
    const std::string p = std::to_string(c.profile);
    // Selecting the profile opens its page, and a page not opened before is built by that; only
    // then can the mode list below be found.
    rig.window->Model().profileSel.Set(c.profile, 0, true, false);
    MainWindowRig::Settle();
    auto* combo = rig.Find<QComboBox>(("cmb_profile" + p + "_mode").c_str());
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(c.mode);
    MainWindowRig::Settle();
    EXPECT_EQ(rig.window->Model().Profile(c.profile)->modeSel.Get(0), c.mode);
    // isVisibleTo tells whether the row would show if the window did. The test does not show the
    // window, and isVisible would be false for a row that is merely waiting for it.
    EXPECT_EQ(rig.Find(("bar_profile_speed" + p).c_str())->isVisibleTo(rig.window.get()), c.speed);
    EXPECT_EQ(rig.Find(("bar_profile_brightness" + p).c_str())->isVisibleTo(rig.window.get()),
              c.brightness);
    // Profile 0 has no colour group. In the modes listed here the other two profiles keep theirs
    // hidden.
    if (c.profile > 0) {
      EXPECT_FALSE(rig.Find(("gp_profile" + p + "_color").c_str())->isVisibleTo(rig.window.get()));
    }
  }
}

TEST(MainWindowTest, ModeChangeShowsThatModesSettingsOfTheSameProfile) {
  MainWindowRig rig({.plugged = false});
  rig.BuildAllPages();
  ProfileModel& model = rig.window->Model();
  // The members go brightness, colour, speed: {2, 3, 1} has to appear as brightness 2, colour
  // button 3 and speed 1. The lighting report has another order, with speed before colour.
  model.Profile(2)->modeDatArr.Modify([](ProfileModel::ModeDat* modes, int) {
    modes[6] = {2, 3, 1};
  });
  // Other values for the same mode number of the other profile. If the page of profile 2 read from
  // the wrong profile, it would show 6 where 2 is expected.
  model.Profile(1)->modeDatArr.Modify([](ProfileModel::ModeDat* modes, int) {
    modes[6] = {6, 1, 6};
  });
  model.Profile(2)->modeSel.Set(6, 0, true, false);
  MainWindowRig::Settle();
  // No command and no selected tab is involved: writing the mode into the model is enough to make
  // the page show that mode's settings.
  EXPECT_EQ(rig.Find<QAbstractSlider>("bar_profile2_brightness")->value(), 2);
  EXPECT_EQ(rig.Find<QAbstractSlider>("bar_profile2_speed")->value(), 1);
  EXPECT_EQ(rig.window->Pages().Colors(2).Checked(), 3);
  // Profile 1 still shows its own mode 0.
  EXPECT_EQ(rig.Find<QAbstractSlider>("bar_profile1_brightness")->value(), 7);
  EXPECT_EQ(rig.window->Pages().Colors(1).Checked(), 0);
}

TEST(MainWindowTest, ColourButtonsActOnlyOnTheProfileInProfileSel) {
  MainWindowRig rig({.plugged = false});
  rig.BuildAllPages();
  ProfileModel& model = rig.window->Model();
  model.Profile(2)->modeSel.Set(4, 0, true, false);
  auto* radio = rig.Find<QAbstractButton>("radio_profile2_color5");
  ASSERT_NE(radio, nullptr);

  // Profile 0 is selected while a button of profile 2 is clicked, which a user could not do but a
  // program can. The click must leave the model as it was.
  model.profileSel.Set(0, 0, true, false);
  MainWindowRig::Settle();
  radio->click();
  MainWindowRig::Settle();
  EXPECT_EQ(model.Profile(2)->modeDatArr.Get(4).colorIndex, 0);

  // The same button again, now with its profile selected: colour 5 goes to mode 4, the mode chosen
  // above, and to no other mode of either profile.
  model.profileSel.Set(2, 0, true, false);
  MainWindowRig::Settle();
  radio->click();
  MainWindowRig::Settle();
  EXPECT_EQ(model.Profile(2)->modeDatArr.Get(4).colorIndex, 5);
  for (int m = 0; m < 26; ++m) {
    if (m != 4) {
      EXPECT_EQ(model.Profile(2)->modeDatArr.Get(m).colorIndex, 0) << m;
    }
  }
  for (int m = 0; m < 14; ++m) EXPECT_EQ(model.Profile(1)->modeDatArr.Get(m).colorIndex, 0) << m;
}

// The hidden profile pages are built when their tabs first open: then they show the profile's
// mode and settings, in the language of the moment, and their controls act as the others do.
TEST(MainWindowTest, HiddenProfilePagesAreBuiltWhenTheirTabFirstOpens) {
  MainWindowRig rig({.plugged = false});
  ProfileModel& model = rig.window->Model();
  // Settings, mode and language are changed while the page does not exist yet. A page that only
  // listened for later changes would open with the defaults, in English.
  model.Profile(2)->modeDatArr.Modify([](ProfileModel::ModeDat* modes, int) {
    modes[6] = {2, 3, 1};
  });
  model.Profile(2)->modeSel.Set(6, 0, true, false);
  rig.Find<QAbstractButton>("zh_cn")->click();
  MainWindowRig::Settle();
  // Counts the widgets instead of looking for one, so that a page built twice shows as 2.
  auto built = [&](const char* name) {
    return rig.window->findChildren<QWidget*>(QString::fromUtf8(name)).size();
  };
  EXPECT_EQ(built("cmb_profile0_mode"), 1);
  EXPECT_EQ(built("cmb_profile1_mode"), 0);
  EXPECT_EQ(built("cmb_profile2_mode"), 0);

  auto* tabs = rig.Find<QTabWidget>("tab_profile_sel");
  ASSERT_NE(tabs, nullptr);
  // Stands for the user opening the third tab. The tab index goes into the model as the selected
  // profile, and the page has to be complete once the events have settled.
  tabs->setCurrentIndex(2);
  MainWindowRig::Settle();
  EXPECT_EQ(model.profileSel.Get(0), 2);
  auto* mode = rig.Find<QComboBox>("cmb_profile2_mode");
  auto* brightness = rig.Find<QAbstractSlider>("bar_profile2_brightness");
  ASSERT_TRUE(mode && brightness);
  EXPECT_EQ(mode->currentIndex(), 6);
  EXPECT_EQ(brightness->value(), 2);
  EXPECT_EQ(rig.Find<QAbstractSlider>("bar_profile2_speed")->value(), 1);
  EXPECT_EQ(rig.window->Pages().Colors(2).Checked(), 3);
  EXPECT_TRUE(brightness->isVisibleTo(rig.window.get()));
  EXPECT_FALSE(rig.Find("gp_profile2_color")->isVisibleTo(rig.window.get()));
  // Compared with the English name only, so the test does not depend on the wording of the
  // translation; the next check rules out that the name is different just because it is empty.
  EXPECT_NE(brightness->accessibleName(), QStringLiteral("Profile 3 brightness")) << "in Chinese";
  EXPECT_FALSE(brightness->accessibleName().isEmpty());
  EXPECT_EQ(built("cmb_profile1_mode"), 0) << "only the page opened";

  // Its controls reach the model as the first page's do.
  brightness->setSliderPosition(5);
  brightness->triggerAction(QAbstractSlider::SliderMove);
  // The order matters for what is checked: the brightness was moved while mode 6 was selected and
  // must stay with it, while the colour clicked after this change belongs to mode 9.
  mode->setCurrentIndex(9);
  MainWindowRig::Settle();
  EXPECT_EQ(model.Profile(2)->modeDatArr.Get(6).brightness, 5);
  EXPECT_EQ(model.Profile(2)->modeSel.Get(0), 9);
  rig.Find<QAbstractButton>("radio_profile2_color4")->click();
  MainWindowRig::Settle();
  EXPECT_EQ(model.Profile(2)->modeDatArr.Get(9).colorIndex, 4);

  // Opened again, the page is the same one.
  tabs->setCurrentIndex(0);
  // Leaving and coming back in one go, without events in between. The same pointer afterwards
  // means that the page was kept, and with it the connections of its controls.
  tabs->setCurrentIndex(2);
  MainWindowRig::Settle();
  EXPECT_EQ(built("cmb_profile2_mode"), 1);
  EXPECT_EQ(rig.Find<QComboBox>("cmb_profile2_mode"), mode);
}

// --- The window and the keyboard agree on the profile ---------------------------------------

TEST(MainWindowTest, TheSelectorAndThePagesShowWhatTheKeyboardHolds) {
  MainWindowRig rig({.initialise = false});
  // The keyboard counts its profiles from 1, the window from 0: profile 3 here is index 2 in the
  // selector and the tabs. It is set before InitDialog, so the window has to learn it from the
  // keyboard and cannot have kept a default.
  rig.keyboard->SetActiveProfile(3);
  rig.BuildAllPages();
  rig.window->InitDialog();
  ASSERT_TRUE(WaitConnected(rig));
  MainWindowRig::Settle();
  auto* selector = rig.Find<QComboBox>("cbx_in_lv");
  auto* tabs = rig.Find<QTabWidget>("tab_profile_sel");
  ASSERT_TRUE(selector && tabs);
  EXPECT_EQ(selector->currentIndex(), 2) << "profile 3, as the keyboard said";
  EXPECT_EQ(tabs->currentIndex(), 2);

  // The user's settings on the first page: that profile is made active, and shown so.
  auto* mode0 = rig.Find<QComboBox>("cmb_profile0_mode");
  auto* brightness0 = rig.Find<QAbstractSlider>("bar_profile0_brightness");
  auto* speed0 = rig.Find<QAbstractSlider>("bar_profile0_speed");
  ASSERT_TRUE(mode0 && brightness0 && speed0);
  // The third tab is open while these sliders of the first page move. A change there has to make
  // profile 1 active first, or the settings would land in profile 3.
  brightness0->setSliderPosition(2);
  speed0->setSliderPosition(3);
  MainWindowRig::Settle();
  EXPECT_EQ(rig.keyboard->ActiveProfile(), 1);
  // The members are mode, brightness, speed and colour, so this is mode 0 with brightness 2 and
  // speed 3.
  EXPECT_EQ(rig.keyboard->Profile(1).lighting, (emulator::Lighting{0, 2, 3, 0}));
  EXPECT_EQ(rig.keyboard->Profile(3).lighting, emulator::Lighting{}) << "profile 3 untouched";
  EXPECT_EQ(selector->currentIndex(), 0);
  // Another mode of the page shows its own settings, not the sliders' last positions.
  mode0->setCurrentIndex(2);
  MainWindowRig::Settle();
  EXPECT_EQ(brightness0->value(), 7);
  EXPECT_EQ(speed0->value(), 4);
  // Back to the mode whose sliders were moved: its 2 and 3 have to return, which shows that the
  // values are kept per mode and were not overwritten by the 7 and 4 of mode 2.
  mode0->setCurrentIndex(0);
  MainWindowRig::Settle();
  EXPECT_EQ(brightness0->value(), 2);
  EXPECT_EQ(speed0->value(), 3);

  // Profile 3 chosen in the selector, then the factory settings.
  selector->setCurrentIndex(2);
  MainWindowRig::Settle();
  // The reset ends on profile 1, so it has to start from another one: with the selector at index 0
  // already, the wait for index 0 below would prove nothing.
  ASSERT_EQ(rig.keyboard->ActiveProfile(), 3);
  {
    // Lives only for this click. The click returns after the box has been answered, so the block
    // may end right behind it.
    BoxAnswerer answer(QStringLiteral("OK"));
    rig.Find<QAbstractButton>("btn_restore_factory")->click();
  }
  ASSERT_TRUE(WaitUntil([&] { return selector->currentIndex() == 0; }))
      << "the keyboard answered profile 1 after the reset";
  MainWindowRig::Settle();
  EXPECT_EQ(mode0->currentIndex(), 0);
  for (const char* page : {"0", "1", "2"}) {
    SCOPED_TRACE(page);
    const std::string p(page);
    EXPECT_EQ(rig.Find<QAbstractSlider>(("bar_profile" + p + "_brightness").c_str())->value(), 7);
    // 5 is the factory speed. The 4 seen for mode 2 above is the value from construction, so a
    // page that was merely set back to new would fail here.
    EXPECT_EQ(rig.Find<QAbstractSlider>(("bar_profile" + p + "_speed").c_str())->value(), 5);
  }
  // A move now sends what the page shows.
  rig.keyboard->ClearLog();
  speed0->setSliderPosition(2);
  ASSERT_TRUE(WaitUntil([&] { return !LightingCommands(rig).empty(); }));
  // Only the speed was moved, to 2. Mode 0, brightness 7 and colour 0 have to come from the
  // settings after the reset, not from the brightness 2 set before it; the last two bytes stay 0.
  EXPECT_EQ(LightingCommands(rig).back(), (Report{0x07, kLightingCommand, 0, 7, 2, 0, 0, 0}));
}

// The keyboard's own profile key tells the host nothing: the window asks when the user turns to
// it, so that the next change lands where the user made it.
TEST(MainWindowTest, TheProfileKeyIsNoticedWhenTheUserTurnsToTheWindow) {
  const struct {
    const char* how;
    std::function<void(CMainDlg&)> turn;
  } ways[] = {
      {"a click in the window",
       [](CMainDlg& window) {
         // The label does nothing when clicked. That makes it a good target: the window has to
         // notice a click anywhere, not just one on a control that talks to the keyboard.
         QWidget* label = kit::FindChildByName<QWidget>(&window, QStringLiteral("version"));
         QTest::mouseClick(label, Qt::LeftButton);
       }},
      {"the window activated",
       [](CMainDlg& window) {
         // Sent straight to the window, so the case does not depend on a window system that gives
         // it the focus.
         QEvent activate(QEvent::WindowActivate);
         QApplication::sendEvent(&window, &activate);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    MainWindowRig rig;
    ASSERT_TRUE(WaitConnected(rig));
    MainWindowRig::Settle();
    auto* selector = rig.Find<QComboBox>("cbx_in_lv");
    auto* brightness0 = rig.Find<QAbstractSlider>("bar_profile0_brightness");
    ASSERT_TRUE(selector && brightness0);
    brightness0->setSliderPosition(3);
    MainWindowRig::Settle();
    // A value other than the default in profile 1, so that the later change to 1 can be told apart
    // from settings that never arrived.
    ASSERT_EQ(rig.keyboard->Profile(1).lighting.brightness, 3);

    rig.keyboard->PressProfileKey(2);
    way.turn(*rig.window);
    // Key 2 makes the keyboard's second profile active, index 1 in the selector. Waiting for it
    // makes sure that the window has asked before the slider moves.
    ASSERT_TRUE(WaitUntil([&] { return selector->currentIndex() == 1; }));
    MainWindowRig::Settle();
    // Still the slider of the first page. The change must switch the keyboard back to profile 1,
    // which is why the selector ends at 0 again.
    brightness0->setSliderPosition(1);
    MainWindowRig::Settle();
    EXPECT_EQ(rig.keyboard->Profile(1).lighting.brightness, 1) << "the page's profile";
    EXPECT_EQ(rig.keyboard->Profile(2).lighting, emulator::Lighting{}) << "not the other";
    EXPECT_EQ(selector->currentIndex(), 0);
  }
}

// --- Accessibility -----------------------------------------------------------------------

TEST(MainWindowTest, AssistiveTechnologySeesAWindowWithItsTitle) {
  MainWindowRig rig({.plugged = false});
  rig.window->show();
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(rig.window.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_FALSE(rig.window->windowTitle().isEmpty());
  EXPECT_EQ(window->text(QAccessible::Name), rig.window->windowTitle());
  // The function and profile tabs say which page is shown.
  auto* tabs = rig.Find<QTabWidget>("tab_profile_sel");
  ASSERT_NE(tabs, nullptr);
  tabs->setCurrentIndex(1);
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs->tabBar());
  ASSERT_NE(bar, nullptr);
  // At least three and not exactly three: Qt lists the scroll buttons of a tab bar as children
  // after the tabs.
  ASSERT_GE(bar->childCount(), 3);
  EXPECT_FALSE(bar->child(0)->state().selected);
  EXPECT_TRUE(bar->child(1)->state().selected);
  // The more-menu's entries are in the tree while it is open.
  rig.Find<QAbstractButton>("btn_more")->click();
  QMenu* menu = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (QMenu* shown : rig.window->findChildren<QMenu*>()) {
      if (shown->isVisible()) menu = shown;
    }
    return menu != nullptr;
  }));
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  QStringList entries;
  for (int i = 0; i < application->childCount(); ++i) {
    QAccessibleInterface* child = application->child(i);
    // The application's children are its top-level windows, among them the open menu. It is
    // recognised by its widget, since its place in the list is not fixed.
    if (!child || child->object() != menu) continue;
    for (int e = 0; e < child->childCount(); ++e)
      entries << child->child(e)->text(QAccessible::Name);
  }
  // Closed before the check, so that a failure does not leave an open menu behind.
  menu->close();
  EXPECT_FALSE(entries.isEmpty()) << "the open menu is not in the tree";
}

// A slider moved through its value interface, as screen readers and voice control move it,
// reaches the keyboard as a drag does: one lighting command. The program's own settings of the
// slider send nothing.
TEST(MainWindowTest, ASliderSetByAssistiveTechnologyReachesTheKeyboard) {
  MainWindowRig rig;
  ASSERT_TRUE(WaitConnected(rig));
  rig.BuildAllPages();
  MainWindowRig::Settle();
  auto* brightness = rig.Find<QAbstractSlider>("bar_profile0_brightness");
  ASSERT_NE(brightness, nullptr);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(brightness);
  ASSERT_TRUE(accessible && accessible->valueInterface());
  EXPECT_EQ(accessible->text(QAccessible::Name), brightness->accessibleName());
  // Drops what connecting and building the pages has sent, so that the list compared below holds
  // the slider's reports alone.
  rig.keyboard->ClearLog();
  accessible->valueInterface()->setCurrentValue(4);
  ASSERT_TRUE(WaitUntil([&] { return !LightingCommands(rig).empty(); }));
  MainWindowRig::Settle();
  // The whole list is compared, so a second command for the same move fails the test. The first 4
  // is the brightness just set, the second the speed from construction.
  EXPECT_EQ(LightingCommands(rig),
            (std::vector<Report>{{0x07, kLightingCommand, 0, 4, 4, 0, 0, 0}}));
  EXPECT_EQ(rig.window->Model().Profile(0)->modeDatArr.Get(0).brightness, 4);

  rig.keyboard->ClearLog();
  rig.Find<QComboBox>("cmb_profile0_mode")->setCurrentIndex(2);  // the page sets the sliders
  MainWindowRig::Settle();
  // Selecting the mode writes its settings into two sliders. If those writes counted as moves by
  // the user, there would be up to three commands here.
  EXPECT_EQ(LightingCommands(rig).size(), 1u) << "the mode alone, not the sliders it sets";
}

// Where in the window each widget stood when it was first painted while the log lived.
class PaintLog : public QObject {
 public:
  // Installed on the application, the filter sees the events of its widgets before they do,
  // including widgets that are created later. The window is not owned and has to outlive the log.
  explicit PaintLog(const QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~PaintLog() override { qApp->removeEventFilter(this); }
  // Empty when no widget of that name was painted, which the test tells apart from a widget
  // painted in the wrong place.
  std::optional<QRect> PaintedAt(const QString& name) const {
    const auto at = painted_.find(name);
    return at == painted_.end() ? std::nullopt : std::optional<QRect>(at->second);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Leaves out the window itself and widgets that do not lie within it, for which a position in
    // the window would have no meaning.
    if (event->type() == QEvent::Paint && widget && window_->isAncestorOf(widget)) {
      // try_emplace keeps the first entry of a name: a later paint at the final position must not
      // hide that the first one was somewhere else. Widgets without a name share one entry.
      painted_.try_emplace(widget->objectName(), widget->mapTo(window_, QPoint(0, 0)),
                           widget->size());
    }
    // False passes the event on, so the widgets are painted as usual.
    return false;
  }

 private:
  const QWidget* window_;
  std::map<QString, QRect> painted_;
};

// On screen, the tab control pictures the coming page for its switch animation as the tab
// changes: the page is built and laid out by then, as it will stand.
TEST(MainWindowTest, AHiddenPageIsBuiltBeforeTheSwitchAnimationPicturesIt) {
  MainWindowRig rig({.plugged = false});
  rig.window->show();
  MainWindowRig::Settle();
  auto* tabs = rig.Find<QTabWidget>("tab_profile_sel");
  ASSERT_NE(tabs, nullptr);
  std::map<std::string, std::optional<QRect>> pictured;
  const char* controls[] = {"cmb_profile1_mode", "bar_profile1_speed", "bar_profile1_brightness"};
  {
    // The log lives for the tab change alone and no events are taken in this block. What it holds
    // was therefore painted inside setCurrentIndex, as the picture for the animation.
    PaintLog log(rig.window.get());
    tabs->setCurrentIndex(1);  // the window itself repaints only later, from the event loop
    for (const char* name : controls) pictured[name] = log.PaintedAt(QString::fromUtf8(name));
  }
  // Lets the switch come to its end, so that the positions read below are the final ones.
  MainWindowRig::Settle();
  for (const char* name : controls) {
    SCOPED_TRACE(name);
    auto* control = rig.Find(name);
    ASSERT_NE(control, nullptr);
    // Has to stop the test when the entry is empty, because the next lines read the rectangle in
    // it.
    ASSERT_TRUE(pictured[name].has_value()) << "not in the picture";
    const QRect shown(control->mapTo(rig.window.get(), QPoint(0, 0)), control->size());
    EXPECT_EQ(*pictured[name], shown)
        << "pictured at y " << pictured[name]->y() << ", shown at y " << shown.y();
  }
}

TEST(MainWindowTest, FactoryResetOnlyAfterOk) {
  MainWindowRig rig;
  ASSERT_TRUE(WaitConnected(rig));
  MainWindowRig::Settle();
  // Counts over the whole log, which this test does not clear: 0 after Cancel and 1 after OK
  // therefore also means that the first click sent nothing late.
  auto resets = [&] {
    int n = 0;
    for (const Report& r : rig.Sets()) n += r[1] == kFactoryResetCommand;
    return n;
  };
  auto* button = rig.Find<QAbstractButton>("btn_restore_factory");
  ASSERT_NE(button, nullptr);
  {
    BoxAnswerer answer(QStringLiteral("Cancel"));
    button->click();
    // Can be checked at once, without waiting: click() comes back only after the box has been
    // closed.
    EXPECT_EQ(answer.text,
              QStringLiteral("All settings will be restored, are you sure you want to continue?"));
  }
  MainWindowRig::Settle();
  // Checked after settling, so that a reset sent with some delay would be in the log by now.
  EXPECT_EQ(resets(), 0);
  {
    BoxAnswerer answer(QStringLiteral("OK"));
    button->click();
    EXPECT_EQ(answer.shown, 1);
  }
  ASSERT_TRUE(WaitUntil([&] { return resets() == 1; }));
}

TEST(MainWindowTest, LanguageSwitchRetranslatesFormsAndComputedTexts) {
  MainWindowRig rig;
  ASSERT_TRUE(WaitConnected(rig));
  auto* tabs = rig.Find<QTabWidget>("tab_func_selection");
  ASSERT_NE(tabs, nullptr);
  const QString english = tabs->tabText(0);
  EXPECT_EQ(rig.VersionText(), QStringLiteral("Firmware: v1.2"));

  rig.Find<QAbstractButton>("zh_cn")->click();
  MainWindowRig::Settle();
  // Only a difference is asked for here. The version text below is compared literally: it is put
  // together from the number at run time, so the window has to compute it anew where a tab title
  // is simply replaced.
  EXPECT_NE(tabs->tabText(0), english);
  EXPECT_EQ(rig.VersionText(), QStringLiteral("固件: v1.2"));

  // This button brings the English texts back, whatever its name suggests.
  rig.Find<QAbstractButton>("jp")->click();
  MainWindowRig::Settle();
  EXPECT_EQ(tabs->tabText(0), english);
  EXPECT_EQ(rig.VersionText(), QStringLiteral("Firmware: v1.2"));
}

// A Chinese character anywhere in the English window makes Qt load a whole Chinese font (3 MB
// resident) for it; the language button's "中文" is a picture for that reason.
TEST(MainWindowTest, TheEnglishWindowShowsNoTextThatNeedsAChineseFont) {
  // 0x0250 is the first code after the extended Latin letters. An accented é (0x00E9) passes, 中
  // (0x4E2D) does not, and neither does a typographic ellipsis (0x2026).
  constexpr char16_t kFirstNonLatin = 0x0250;
  MainWindowRig rig({.plugged = false});
  rig.BuildAllPages();
  std::vector<std::string> outside;
  auto check = [&](const QWidget* w, const QString& text) {
    for (const QChar c : text) {
      if (c.unicode() >= kFirstNonLatin) {
        outside.push_back(w->objectName().toStdString() + ": " + text.toStdString());
        // One character is enough: the text is listed once, not once for each of its characters.
        return;
      }
    }
  };
  for (QWidget* w : rig.window->findChildren<QWidget*>()) {
    if (auto* button = qobject_cast<QAbstractButton*>(w)) check(w, button->text());
    if (auto* label = qobject_cast<QLabel*>(w)) check(w, label->text());
    // Entries of closed lists count too, as they would need the font as soon as the list opens.
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < combo->count(); ++i) check(w, combo->itemText(i));
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) check(w, tabs->tabText(i));
    }
  }
  check(rig.window.get(), rig.window->windowTitle());
  // On failure this matcher prints the collected names with their texts, where a comparison of the
  // size would give just a number.
  EXPECT_THAT(outside, ::testing::IsEmpty());
}

TEST(MainWindowTest, StartsInChineseWhenTheSettingSaysCn) {
  MainWindowRig rig({.plugged = false, .language = L"cn"});
  EXPECT_TRUE(rig.WaitForVersionText(QStringLiteral("未连接")));
}

// A macro save that fails (here: a link where the file would go, which is never replaced) is
// told in the interface language, with the file and the reason as the system gives them.
TEST(MainWindowTest, AFailedMacroSaveIsToldInTheInterfaceLanguage) {
  MainWindowRig rig({.plugged = false, .language = L"cn"});
  MainWindowRig::Settle();
  const std::filesystem::path file = rig.folder.Path() / macro::kRecordGroupFileName;
  // create_symlink fails when something is already there. The target of the link does not exist,
  // which does not matter: the link itself is what the save must refuse to replace.
  std::filesystem::remove(file);
  std::filesystem::create_symlink(rig.folder.Path() / "elsewhere.xml", file);
  BoxAnswerer answer(QStringLiteral("确定"));
  // Changing the list of macros is what sets off the save; the box then comes from the window
  // without a click.
  rig.window->Model().recordGroup.Append(RecordGroup(0x29, AssignType::SingleKey, L"Esc"));
  ASSERT_TRUE(WaitUntil([&] { return answer.shown == 1; }));
  EXPECT_TRUE(answer.text.startsWith(QStringLiteral("无法保存宏；文件保留原来的内容。")))
      << answer.text.toStdString();
  EXPECT_TRUE(answer.text.contains(QString::fromStdString(file.string())))
      << answer.text.toStdString();
  // The reason is not translated, so it stays English under the Chinese sentence.
  EXPECT_TRUE(answer.text.contains(QStringLiteral("symbolic link"))) << answer.text.toStdString();
  // A save that wrote a new file and renamed it into place would have replaced the link, and this
  // would be false.
  EXPECT_TRUE(std::filesystem::is_symlink(file));
}

TEST(MainWindowTest, HandlersWithUiTagsRunOnTheUiThread) {
  MainWindowRig rig({.plugged = false});
  // A peer of the window's model with handlers of tag 100 (as the window's own): a write from
  // another thread must still reach them on the UI thread, and one below 100 on the notifier's.
  std::atomic<QThread*> ranOn{nullptr};
  std::atomic<QThread*> lowTagRanOn{nullptr};
  struct Probe {
    std::atomic<QThread*>* ranOn;
    std::atomic<QThread*>* lowTagRanOn;
    void OnKeys(int, const int*, int, int) { ranOn->store(QThread::currentThread()); }
    void OnRecorded(int, const int*, int, int) { lowTagRanOn->store(QThread::currentThread()); }
  } probe{&ranOn, &lowTagRanOn};
  ProfileModel peer(false);
  // The tag alone decides the thread: the first UI tag and the one right below it are the two
  // sides of the limit.
  peer.singleKeys.Bind(&probe, &Probe::OnKeys, kFirstUiThreadTag);
  peer.recordedKeys.Bind(&probe, &Probe::OnRecorded, kFirstUiThreadTag - 1);
  // The writes come from a thread that is neither the UI thread nor the notifier's. A handler
  // simply called by the writer would run there, and the first of the two thread checks below
  // would fail.
  std::thread writer([&] {
    const int keys[12] = {4};
    rig.window->Model().singleKeys.SetArray(keys, 12, 0, true, false);
    rig.window->Model().recordedKeys.SetArray(keys, 12, 0, true, false);
  });
  // This thread takes no events during the join. A write that waited for its handler on the UI
  // thread would therefore hang here.
  writer.join();
  ASSERT_TRUE(WaitUntil([&] { return ranOn.load() != nullptr && lowTagRanOn.load() != nullptr; }));
  EXPECT_EQ(ranOn.load(), QApplication::instance()->thread());
  EXPECT_NE(lowTagRanOn.load(), QApplication::instance()->thread());
  // The window's own handlers were set off by the same writes; they get their turn before the rig
  // is taken down.
  MainWindowRig::Settle();
}

TEST(MainWindowTest, UnplugAndPlugUpdateTheConnectionText) {
  MainWindowRig rig;
  ASSERT_TRUE(WaitConnected(rig));
  rig.keyboard->Unplug();
  ASSERT_TRUE(rig.WaitForVersionText(QStringLiteral("Disconnected")));
  rig.keyboard->Plug();
  ASSERT_TRUE(WaitUntil([&] { return rig.VersionText() == QStringLiteral("Firmware: v1.2"); }))
      << rig.VersionText().toStdString();
}

TEST(MainWindowTest, KeyMarksAreTheUnionOfBothLists) {
  MainWindowRig rig({.plugged = false});
  auto* picture = rig.Find<CoordButtonImage>("img_keyboard");
  ASSERT_NE(picture, nullptr);
  // Without key regions nothing could be marked, and the comparison below would fail without
  // saying why.
  ASSERT_FALSE(picture->Keys().empty()) << "no key regions";
  ProfileModel& model = rig.window->Model();
  // The other eleven places are 0 and must not lead to a mark: the result below holds the three
  // real keys alone.
  const int single[12] = {6};
  model.singleKeys.SetArray(single, 12, 0, true, false);
  const int recorded[12] = {4, 5};
  model.recordedKeys.SetArray(recorded, 12, 0, true, false);
  MainWindowRig::Settle();
  std::vector<int> marked;
  for (const auto& [id, key] : picture->Keys()) {
    if (key.checked) marked.push_back(id);
  }
  // The recorded keys were written last. A picture that showed just the latest list would give 4
  // and 5, without the 6.
  EXPECT_EQ(marked, (std::vector<int>{4, 5, 6}));
}

TEST(MainWindowTest, KeyClickOpensTheMacroEditorOverTheWindowForThatKey) {
  MainWindowRig rig;
  ASSERT_TRUE(WaitConnected(rig));
  auto* picture = rig.Find<CoordButtonImage>("img_keyboard");
  ASSERT_NE(picture, nullptr);
  constexpr int kKeyA = 4;
  QWidget* editorParent = nullptr;
  int selectedWhenOpen = -1;
  // The editor runs modally inside the click: close it from the event loop it runs.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* editor = QApplication::activeModalWidget();
    if (!editor) return;
    editorParent = editor->parentWidget();
    // Read while the editor is open: the selection has to be made before the editor starts, as the
    // editor works on the selected key.
    selectedWhenOpen = rig.window->Model().selKeys.Get(0).id;
    auto* cancel = editor->findChild<QAbstractButton*>(QStringLiteral("btnCancel"));
    if (cancel) cancel->click();
  });
  poll.start(10);
  picture->ClickKeyLater(kKeyA);
  // The cancel in the model is the sign that the editor has ended, so the values noted by the
  // timer are complete from here on.
  ASSERT_TRUE(WaitUntil(
      [&] { return rig.window->Model().recordTransfer.Get(0) == macro::kTransferCancel; }));
  EXPECT_EQ(selectedWhenOpen, kKeyA);
  EXPECT_EQ(editorParent, rig.window.get());
}

// An assignment made without a keyboard could only fail: the click says so, as the update
// command does, and opens no editor.
TEST(MainWindowTest, KeyClickWithoutKeyboardAsksToInsertIt) {
  MainWindowRig rig({.plugged = false});
  auto* picture = rig.Find<CoordButtonImage>("img_keyboard");
  ASSERT_NE(picture, nullptr);
  bool editorOpened = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The name has to be compared, because the message box expected here can be the active modal
    // widget itself.
    if (QApplication::activeModalWidget() && QApplication::activeModalWidget()->objectName() ==
                                                 QLatin1String(MacroRecordDlg::kObjectName)) {
      editorOpened = true;
    }
  });
  poll.start(5);
  BoxAnswerer answer(QStringLiteral("OK"));
  picture->ClickKeyLater(4);
  ASSERT_TRUE(WaitUntil([&] { return answer.shown == 1; }));
  EXPECT_EQ(answer.text, QStringLiteral("Please insert USB device"));
  rig.Settle();
  EXPECT_FALSE(editorOpened);
  // The id of a freshly constructed entry: a refused click must not leave a key selected.
  EXPECT_EQ(rig.window->Model().selKeys.Get(0).id, kit::CoordButtonInfo{}.id);
}

// The keyboard refuses the reports of a single-key assignment made with OK in the editor: once
// the tables are read back the user is told, in the interface language, with the reason under
// it; the keys marked stay what the keyboard holds.
TEST(MainWindowTest, AnAssignmentTheKeyboardRefusesIsToldAndTheMarksStayTrue) {
  MainWindowRig rig({.language = L"cn"});
  // The connection read the tables too: nothing comes after the version but them.
  ASSERT_TRUE(WaitUntil([&] { return rig.window->Model().keyboardVersion.Get(0) > 0; }));
  rig.Settle();
  auto* picture = rig.Find<CoordButtonImage>("img_keyboard");
  ASSERT_NE(picture, nullptr);
  // Stands for a choice made in the editor: the single key 0x05, to be assigned to the key 4 that
  // is clicked below.
  RecordParam params;
  params.type = static_cast<int>(AssignType::SingleKey);
  params.skcode = 0x05;
  rig.window->Model().recordParams.Set(params, 0, true, false);
  rig.Settle();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* editor = QApplication::activeModalWidget();
    // Looks for the editor by name, because the box with the error text is a modal window as well.
    if (!editor || editor->objectName() != QLatin1String(MacroRecordDlg::kObjectName)) return;
    auto* ok = editor->findChild<QAbstractButton*>(QStringLiteral("btnOK"));
    if (!ok) return;
    // Stopped before OK is pressed: a further tick during the click would arm the failures again
    // and press OK a second time.
    poll.stop();
    // Armed only now, since the reports sent before this point have to succeed. Twenty refusals go
    // beyond a single report, so repeating it a few times does not get the assignment through.
    rig.keyboard->FailNextSets(20);  // kbsim ctl fail set 20, right before OK
    ok->click();
  });
  poll.start(5);
  BoxAnswerer answer(QStringLiteral("确定"));
  picture->ClickKeyLater(4);
  ASSERT_TRUE(WaitUntil([&] { return answer.shown == 1; }));
  EXPECT_TRUE(answer.text.startsWith(QStringLiteral("键盘没有接受这项设置，请重试。\n\n")))
      << answer.text.toStdString();
  // In the bytes quoted, 04 is the key that was clicked and 05 the one chosen for it. The two line
  // breaks checked above separate this detail from the sentence for the user.
  EXPECT_TRUE(
      answer.text.contains(QStringLiteral("AssignSingleKey: SetFeature 07 fa 01 01 04 01 05 01")))
      << answer.text.toStdString();
  rig.Settle();
  EXPECT_EQ(rig.keyboard->Profile(1).SingleKeys()[0], 0) << "the keyboard holds nothing";
  // A window that marked the key as soon as OK was pressed would fail here: the marks have to
  // follow the tables read back from the keyboard.
  for (const auto& [id, key] : picture->Keys()) EXPECT_FALSE(key.checked) << id;
}

TEST(MainWindowTest, UpdateCommandWithoutKeyboardAsksToInsertIt) {
  MainWindowRig rig({.plugged = false});
  BoxAnswerer answer(QStringLiteral("OK"));
  rig.window->OnCommand(CMainDlg::kCommandUpdate);
  // No wait is needed: OnCommand returns after the box has been answered.
  EXPECT_EQ(answer.text, QStringLiteral("Please insert USB device"));
  EXPECT_FALSE(rig.window->IsUpdaterRunning());
}

TEST(MainWindowTest, UpdateCommandWithCurrentFirmwareSaysSo) {
  MainWindowRig rig;
  ASSERT_TRUE(WaitConnected(rig));
  BoxAnswerer answer(QStringLiteral("OK"));
  // The emulated keyboard starts with v1.2, which the window takes as current, so the command must
  // end with the message and start nothing.
  rig.window->OnCommand(CMainDlg::kCommandUpdate);
  EXPECT_EQ(
      answer.text,
      QStringLiteral("The firmware is already the latest version and no upgrade is required."));
  EXPECT_FALSE(rig.window->IsUpdaterRunning());
}

// Records "sys.device.changed" params as the driver service's peer sees them.
struct DeviceChangeLog {
  // Bound with tag 0, below the first UI tag, so it runs on the notifier's thread while the test
  // reads on its own. That is why both sides take the lock.
  void OnChanged(int, const std::wstring*, int, int param) {
    std::lock_guard lock(mutex);
    params.push_back(param);
  }
  std::vector<int> Params() {
    std::lock_guard lock(mutex);
    // Returns a copy made under the lock, so the caller can compare it while further changes come
    // in.
    return params;
  }
  std::mutex mutex;
  std::vector<int> params;
};

TEST(MainWindowTest, UpdateRunsTheUpdaterBesideUsAndTakesTheKeyboardBack) {
  // Shown as v0.37 and v1.11, since each byte is written in decimal: 0x25 is 37 and 0x0B is 11.
  constexpr uint16_t kOldFirmware = 0x0025;
  constexpr uint16_t kNewFirmware = 0x010B;
  MainWindowRig rig({.firmware = kOldFirmware});
  const std::filesystem::path folder = rig.folder.Path();
  std::filesystem::copy_file(KESTRAVA_TEST_UPDATER_STAND_IN,
                             folder / UpdaterProcess::ProgramIn("").filename());
  // A further peer hears what the driver service's peer hears.
  DeviceChangeLog changes;
  ProfileModel peer(false);
  peer.sysDeviceChanged.Bind(&changes, &DeviceChangeLog::OnChanged, 0);
  rig.window->show();
  {
    // Connecting with old firmware asks; OK starts the update.
    BoxAnswerer answer(QStringLiteral("OK"));
    // The answerer has to live until the updater runs, because the question comes some time after
    // the window has connected.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder / "started"); }));
  }
  EXPECT_TRUE(rig.window->IsUpdaterRunning());
  EXPECT_FALSE(rig.window->isVisible());
  MainWindowRig::Settle();
  // Parameter 2 lets the keyboard go and 3 takes it back, as the end of this test shows. One entry
  // means that it was let go once.
  EXPECT_EQ(changes.Params(), std::vector<int>{2});
  EXPECT_FALSE(rig.window->Model().hidInserted.Get(0));  // let go for the updater

  // The "updater" flashes the keyboard and ends.
  rig.keyboard->SetFirmwareVersion(kNewFirmware);
  rig.keyboard->ClearLog();
  { std::ofstream(folder / "finish") << "\n"; }
  ASSERT_TRUE(WaitUntil([&] { return rig.window->isVisible(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(std::filesystem::exists(folder / "finished"));
  ASSERT_TRUE(rig.WaitForVersionText(QStringLiteral("Firmware: v1.11")))
      << rig.VersionText().toStdString();
  MainWindowRig::Settle();
  EXPECT_EQ(changes.Params(), (std::vector<int>{2, 3}));
}

// The question comes once per connection of the keyboard: not again when the updater ended
// without upgrading, again when the keyboard is plugged in anew.
TEST(MainWindowTest, TheUpdateQuestionIsAskedOncePerConnection) {
  MainWindowRig rig({.firmware = 0x0025});
  const std::filesystem::path folder = rig.folder.Path();
  std::filesystem::copy_file(KESTRAVA_TEST_UPDATER_STAND_IN,
                             folder / UpdaterProcess::ProgramIn("").filename());
  rig.window->show();
  // The second answer is for the question after the keyboard is plugged in again. A question asked
  // too early would use it up, and the count of 1 checked below would be wrong.
  BoxAnswerer answers(QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")});
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder / "started"); }));
  // The user gives up in the updater: it ends, the firmware as it was.
  rig.keyboard->ClearLog();
  { std::ofstream(folder / "finish") << "\n"; }
  ASSERT_TRUE(WaitUntil([&] { return rig.window->isVisible(); }, std::chrono::seconds(10)));
  // The old version stays the right one here, so its text cannot prove that the keyboard was asked
  // again. The log can: it was cleared before the updater ended, and 0xF2 is the command that
  // reads the version.
  ASSERT_TRUE(WaitUntil([&] {
    for (const Report& r : rig.Sets()) {
      if (r[1] == 0xF2) return true;
    }
    return false;
  })) << "the version is read again";
  ASSERT_TRUE(rig.WaitForVersionText(QStringLiteral("Firmware: v0.37")));
  MainWindowRig::Settle();
  EXPECT_EQ(answers.shown, 1);

  // Plugged in anew, the same keyboard is asked about again.
  rig.keyboard->Unplug();
  // The removal has to reach the model before the keyboard returns, so that the window really sees
  // one connection end and another begin.
  ASSERT_TRUE(WaitUntil([&] { return !rig.window->Model().hidInserted.Get(0); }));
  rig.keyboard->Plug();
  ASSERT_TRUE(WaitUntil([&] { return answers.shown == 2; }));
  EXPECT_EQ(answers.texts.last(), QStringLiteral("Please update to the latest firmware to use"));
}

// Hundreds of quick unplug and plug cycles: afterwards the keyboard is connected once, as it is
// now, with one version read and one update question, not one per cycle.
TEST(MainWindowTest, APlugStormEndsInOneConnectionAndOneQuestion) {
  constexpr int kCycles = 300;
  MainWindowRig rig({.firmware = 0x0025});
  rig.window->show();
  // One answer for each cycle: if the question came that often, each box would be closed and
  // counted, and the test would fail on the number and not hang on an open box.
  BoxAnswerer answers(QStringList(kCycles, QStringLiteral("Cancel")));
  ASSERT_TRUE(WaitUntil([&] { return answers.shown == 1; })) << "the question at start";
  MainWindowRig::Settle();
  // The version read at the start must not count among the reads after the storm.
  rig.keyboard->ClearLog();

  // No events are taken between the cycles, so the window's handling on this thread falls behind
  // by hundreds of changes and has to end up with the last state.
  for (int i = 0; i < kCycles; ++i) {
    rig.keyboard->Unplug();
    rig.keyboard->Plug();
  }
  const auto versionReads = [&] {
    int reads = 0;
    for (const Report& r : rig.Sets()) reads += r[1] == 0xF2;
    return reads;
  };
  ASSERT_TRUE(WaitUntil([&] { return versionReads() >= 1; }, std::chrono::seconds(20)));
  ASSERT_TRUE(WaitUntil([&] { return answers.shown == 2; }));
  // Long enough for stale notifications to have come through, were any left.
  QTest::qWait(3 * device::kHotPlugQuietMs);
  MainWindowRig::Settle();
  // The wait above was for at least one read. The exact number can be checked only now, after the
  // quiet time in which further ones would have come.
  EXPECT_EQ(versionReads(), 1);
  // One question at the start and one for the connection after the storm.
  EXPECT_EQ(answers.shown, 2);
  EXPECT_TRUE(rig.window->Model().hidInserted.Get(0));
}

TEST(MainWindowTest, AnUpdaterThatCannotStartLeavesTheWindowShownAndTheKeyboardTakenBack) {
  MainWindowRig rig({.firmware = 0x0025});
  DeviceChangeLog changes;
  ProfileModel peer(false);
  peer.sysDeviceChanged.Bind(&changes, &DeviceChangeLog::OnChanged, 0);
  rig.window->show();
  // No updater beside the window: OK to the question, then the failure is said; taken back,
  // the keyboard reports its old version again, and the question is not asked again.
  BoxAnswerer answers(
      QStringList{QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("Cancel")});
  ASSERT_TRUE(WaitUntil([&] { return answers.shown == 2; }));
  // The keyboard was let go (2) before the start of the updater failed, so it has to be taken back
  // (3), or the window would stay without it.
  ASSERT_TRUE(WaitUntil([&] { return changes.Params() == std::vector<int>{2, 3}; }));
  ASSERT_TRUE(rig.WaitForVersionText(QStringLiteral("Firmware: v0.37")));
  MainWindowRig::Settle();
  EXPECT_EQ(answers.texts,
            (QStringList{QStringLiteral("Please update to the latest firmware to use"),
                         QStringLiteral("The firmware updater could not be started.")}));
  EXPECT_TRUE(rig.window->isVisible());
  EXPECT_TRUE(rig.window->Model().hidInserted.Get(0));
}

// Every control a user can act on has a name for screen readers, in the interface language.
TEST(MainWindowTest, InteractiveControlsHaveAccessibleNamesInTheLanguage) {
  MainWindowRig rig({.plugged = false});
  rig.BuildAllPages();
  // Built as a lambda because it runs twice, before and after the language switch; a name that
  // gets lost in translation shows in the second run.
  auto unnamed = [&] {
    std::vector<std::string> missing;
    for (QWidget* w : rig.window->findChildren<QWidget*>()) {
      const bool interactive = qobject_cast<QAbstractButton*>(w) ||
                               qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w);
      // The tab bars' scroll arrows and the lists' scroll bars are Qt's own, named by its
      // accessibility layer.
      const bool qtOwn =
          qobject_cast<QTabBar*>(w->parentWidget()) != nullptr || qobject_cast<QScrollBar*>(w);
      if (interactive && !qtOwn && w->accessibleName().isEmpty()) {
        // The class goes into the message as well, since a control without an object name could
        // not be found by the name alone.
        missing.push_back(w->objectName().toStdString() + ':' + w->metaObject()->className());
      }
    }
    return missing;
  };
  EXPECT_THAT(unnamed(), ::testing::IsEmpty());
  auto* slider = rig.Find<QAbstractSlider>("bar_profile1_brightness");
  ASSERT_NE(slider, nullptr);
  // The object names count profiles from 0 and the spoken names from 1, so the slider of profile1
  // is called Profile 2.
  EXPECT_EQ(slider->accessibleName(), QStringLiteral("Profile 2 brightness"));

  rig.Find<QAbstractButton>("zh_cn")->click();
  MainWindowRig::Settle();
  EXPECT_THAT(unnamed(), ::testing::IsEmpty());
  EXPECT_NE(slider->accessibleName(), QStringLiteral("Profile 2 brightness"));
  EXPECT_FALSE(slider->accessibleName().isEmpty());
}

TEST(MainWindowTest, WaysToEndTheProgram) {
  const std::function<void(MainWindowRig&)> ways[] = {
      [](MainWindowRig& rig) { rig.Find<QAbstractButton>("btn_close")->click(); },
      [](MainWindowRig& rig) { rig.window->OnCommand(CMainDlg::kCommandExit); },
  };
  for (size_t i = 0; i < std::size(ways); ++i) {
    SCOPED_TRACE(i);
    // A window of its own for each way, as a closed one cannot show whether the other way works.
    MainWindowRig rig({.plugged = false});
    rig.window->show();
    bool closed = false;
    // The signal is what counts as the end of the program here. A window that merely hid itself
    // would pass the visibility check but not this one.
    QObject::connect(rig.window.get(), &CMainDlg::closed, [&closed] { closed = true; });
    ways[i](rig);
    EXPECT_TRUE(WaitUntil([&] { return closed; }));
    EXPECT_FALSE(rig.window->isVisible());
  }
}

// Offscreen there is no notification area: hidden, the window could not be brought back, so
// "btn_min" minimises it, and the program with its music mode goes on.
TEST(MainWindowTest, HidingWithoutANotificationAreaMinimisesAndTheProgramGoesOn) {
  // The rest of the test rests on this: with a notification area the window would be hidden and
  // not minimised.
  ASSERT_FALSE(SShellNotifyIcon::TrayAvailable());
  MainWindowRig rig;
  ASSERT_TRUE(WaitConnected(rig));
  rig.window->show();
  bool closed = false;
  QObject::connect(rig.window.get(), &CMainDlg::closed, [&closed] { closed = true; });
  rig.Find<QAbstractButton>("btn_min")->click();
  MainWindowRig::Settle();
  EXPECT_FALSE(closed);
  EXPECT_TRUE(rig.window->isMinimized());
  EXPECT_TRUE(rig.window->Model().hidInserted.Get(0)) << "still connected";
  // The music mode keeps its capture.
  rig.BuildAllPages();
  // Mode 4 of the first profile is the music mode, the one without speed and brightness rows.
  // Selecting it has to start the sound capture even though the window is minimised.
  rig.Find<QComboBox>("cmb_profile0_mode")->setCurrentIndex(4);
  MainWindowRig::Settle();
  // Stops the test on an empty list, since the next line reads its last entry.
  ASSERT_FALSE(rig.capture->Events().empty());
  EXPECT_EQ(rig.capture->Events().back().what, "start");
}

TEST(MainWindowTest, ASecondStartBringsTheFirstWindowForward) {
  // A runtime folder of the test's own keeps this instance apart from any other kestrava.
  testing::TempFolder runtime;
  // The runtime folder is meant to belong to its user alone, so others get no access to it (mode
  // 0700).
  std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all);
  const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  // Set before the instance is claimed and before the environment for the second process is
  // copied, so that both look in the same folder and find each other.
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.Path().string()));

  MainWindowRig rig({.plugged = false});
  kit::SingleInstance first(rig.kit->InstanceName());
  ASSERT_TRUE(first.Claim());
  const QString instanceName = rig.kit->InstanceName();
  QObject::connect(&first, &kit::SingleInstance::activationRequested,
                   [instanceName] { BringInstanceWindowsForward(instanceName); });
  // Minimised and then hidden, so the second start has two things to undo; both are checked at the
  // end.
  rig.window->showMinimized();
  rig.window->hide();  // in the notification area

  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.remove(QStringLiteral("KESTRAVA_SIM"));
  second.setProcessEnvironment(environment);
  second.start(QString::fromUtf8(KESTRAVA_TEST_PROGRAM), {});
  ASSERT_TRUE(second.waitForStarted());
  // The first instance answers on this thread, so the wait keeps taking its events.
  const bool ended =
      WaitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
  // Ends a second process that hangs before the assertion leaves the test, so that it does not go
  // on running beside the next ones.
  if (!ended) second.kill();
  ASSERT_TRUE(ended);
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  // The second start must find the first and end normally with 0; being second is not an error.
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(rig.window->isVisible());
  EXPECT_FALSE(rig.window->isMinimized());

  // A null value means that the variable was not set at all, which is not the same as empty, so it
  // is removed again and not set to an empty text.
  if (savedRuntime.isNull()) {
    qunsetenv("XDG_RUNTIME_DIR");
  } else {
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
  }
}

}  // namespace
}  // namespace kestrava::ui

/*
 * Tests how actions on widgets become KitEvents and who receives them. The fixture loads the main
 * layout and gives the router a window handler that records what reaches it; a test acts on a
 * control and then compares the record. Subscribers to a control and an event id come before that
 * handler and can keep an event from it. EventMap is tested without widgets, by dispatching
 * hand-made events to handlers registered by name, id range or event id.
 */
#include "kit/event_router.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <vector>

#include "kit/event_map.h"
#include "tests/kit/test_skin.h"

namespace kestrava::kit {
namespace {

using testing::ProbeControl;

// Holds copies of the event's fields, so a test can compare them after the handler has returned.
struct Seen {
  int id;
  QString name;
  int senderId;
  QString senderName;
  int value;
};

// The main layout with a router whose window handler records everything that reaches it.
class EventRouterTest : public testing::SkinFixture {
 protected:
  void SetUp() override {
    form = LoadMain();
    ASSERT_TRUE(form);
    router = new EventRouter(form.get(), [this](const KitEvent& e) {
      window.push_back({e.id, e.name, e.senderId, e.senderName, e.value});
      return true;
    });
  }
  // Searches at all depths below the form. The result is nullptr if the name is unknown or the
  // widget is not a T, so name and type must both fit the layout.
  template <class T>
  T* Find(const char* name) {
    return form->findChild<T*>(QString::fromUtf8(name));
  }

  std::unique_ptr<QWidget> form;
  EventRouter* router = nullptr;
  std::vector<Seen> window;
};

TEST_F(EventRouterTest, TurnsWhatTheUserDoesIntoEventsWithTheSendersIdAndName) {
  // The value is the slider's new position or the index chosen; clicks, edits and key enter carry
  // 0. The brightness slider is sent to its maximum, hence 4.
  struct Case {
    const char* what;
    std::function<void()> act;
    int id;
    const char* eventName;
    const char* sender;
    int senderId;
    int value;
  } cases[] = {
      {"button click", [&] { Find<QPushButton>("btn_upgrade")->click(); }, kEventCommand,
       "on_command", "btn_upgrade", 65547, 0},
      {"radio click", [&] { Find<QRadioButton>("radio_profile1_color1")->click(); }, kEventCommand,
       "on_command", "radio_profile1_color1", 65608, 0},
      {"slider step",
       [&] {
         // triggerAction() emits actionTriggered as a user's step does, which setValue() does not.
         // That difference separates a user's move from one made by the program.
         Find<QSlider>("bar_profile0_speed")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
       },
       kEventSliderPos, "on_slider_pos", "bar_profile0_speed", 65591, 1},
      {"combo selection", [&] { Find<QComboBox>("cbx_in_lv")->setCurrentIndex(1); },
       kEventComboSelChange, "on_combo_sel_change", "cbx_in_lv", 65543, 1},
      {"tab page", [&] { Find<QTabWidget>("tab_profile_sel")->setCurrentIndex(1); },
       kEventTabSelChanged, "on_tab_sel_changed", "tab_profile_sel", 65541, 1},
      {"edit text", [&] { Find<QLineEdit>("edit_name")->setText(QStringLiteral("x")); },
       kEventEditChange, "on_edit_change", "edit_name", 65576, 0},
      {"control's own command", [&] { emit Find<ProbeControl>("img_keyboard")->command(); },
       kEventCommand, "on_command", "img_keyboard", 65540, 0},
      {"control's own key enter", [&] { emit Find<ProbeControl>("img_keyboard")->keyEnter(); },
       kEventKeyEnter, "on_key_enter", "img_keyboard", 65540, 0},
      {"slider of an included page",
       [&] {
         Find<QSlider>("bar_profile0_brightness")->triggerAction(QAbstractSlider::SliderToMaximum);
       },
       kEventSliderPos, "on_slider_pos", "bar_profile0_brightness", 65593, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one form and one record, so each starts from an empty one to have its own
    // events counted.
    window.clear();
    c.act();
    ASSERT_EQ(window.size(), 1u) << "one event, none from Qt's own inner widgets";
    EXPECT_EQ(window[0].id, c.id);
    EXPECT_EQ(window[0].name, QString::fromUtf8(c.eventName));
    EXPECT_EQ(window[0].senderName, QString::fromUtf8(c.sender));
    EXPECT_EQ(window[0].senderId, c.senderId);
    EXPECT_EQ(window[0].value, c.value);
  }
}

TEST_F(EventRouterTest, EnterInAnEditRaisesKeyEnter) {
  auto* edit = Find<QLineEdit>("edit_name");
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_EQ(window.size(), 1u);
  EXPECT_EQ(window[0].id, kEventKeyEnter);
  EXPECT_EQ(window[0].senderName, QStringLiteral("edit_name"));
}

TEST_F(EventRouterTest, ASliderSetByTheProgramRaisesNothing) {
  // The window sets positions from its model; an event back would write the model again.
  Find<QSlider>("bar_profile0_speed")->setValue(3);
  // Sliders differ here from combo boxes, tabs and edits, whose events the tests above do raise by
  // setting the widget from code.
  EXPECT_TRUE(window.empty());
}

TEST_F(EventRouterTest, ASubscriberSeesTheEventFirstAndMayLetItGoOn) {
  auto* combo = Find<QComboBox>("cbx_in_lv");
  std::vector<int> subscriber;
  // The number returned names this subscription for Unsubscribe() below. The handler's result
  // decides the rest: false passes the event on, true ends it.
  const int leaves = router->Subscribe(combo, kEventComboSelChange, [&](const KitEvent& e) {
    subscriber.push_back(e.value);
    EXPECT_TRUE(window.empty()) << "before the window's handler";
    return false;
  });
  combo->setCurrentIndex(1);
  EXPECT_EQ(subscriber, std::vector<int>{1});
  ASSERT_EQ(window.size(), 1u) << "unhandled, so it went on";

  window.clear();
  const int takes =
      router->Subscribe(combo, kEventComboSelChange, [&](const KitEvent&) { return true; });
  // A combo box signals only when its index changes, so the test moves between 1 and 0. Here the
  // first subscriber sees 0 and passes it on, and the second ends it.
  combo->setCurrentIndex(0);
  EXPECT_EQ(subscriber, (std::vector<int>{1, 0}));
  EXPECT_TRUE(window.empty()) << "the second subscriber took it";

  router->Unsubscribe(takes);
  router->Unsubscribe(leaves);
  // With both subscriptions gone the subscriber's list stays at two entries, and the event reaches
  // the window's handler again.
  combo->setCurrentIndex(1);
  EXPECT_EQ(subscriber.size(), 2u);
  EXPECT_EQ(window.size(), 1u);
}

TEST_F(EventRouterTest, ASubscriptionForAnotherEventIdIsNotCalled) {
  auto* button = Find<QPushButton>("btn_upgrade");
  bool called = false;
  // The assignment also returns true, so a wrong call would show twice: in the flag, and in the
  // event missing from the window's record.
  router->Subscribe(button, kEventSliderPos, [&](const KitEvent&) { return called = true; });
  button->click();
  EXPECT_FALSE(called);
  EXPECT_EQ(window.size(), 1u);
}

TEST_F(EventRouterTest, AttachesAFormLoadedIntoTheWindowLater) {
  // The router was built before this page existed, and having the form as its parent does not
  // attach the page's controls.
  QWidget* page = loader.Load(QStringLiteral("LAYOUT:profile0"), form.get());
  ASSERT_NE(page, nullptr);
  auto* combo = page->findChild<QComboBox*>(QStringLiteral("cmb_profile0_mode"));
  combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
  window.clear();
  combo->setCurrentIndex(1);
  EXPECT_TRUE(window.empty()) << "not attached yet";
  router->Attach(page);
  // A repeated Attach must not connect the same controls again, or the one change below would
  // arrive as two events.
  router->Attach(page);
  combo->setCurrentIndex(0);
  ASSERT_EQ(window.size(), 1u) << "attached once, however often asked";
  EXPECT_EQ(window[0].senderName, QStringLiteral("cmb_profile0_mode"));
}

TEST_F(EventRouterTest, MenuCommandsCarryTheirIdAsSenderIdAndValue) {
  // No widget stands behind a menu command, so the sender's name is empty and the command's id
  // fills both number fields.
  router->RaiseMenuCommand(6);
  ASSERT_EQ(window.size(), 1u);
  EXPECT_EQ(window[0].id, kEventMenuCommand);
  EXPECT_EQ(window[0].senderId, 6);
  EXPECT_EQ(window[0].value, 6);
  EXPECT_EQ(window[0].senderName, QString());
}

TEST(EventMap, TestsNamesExactlyAndBeforeIdRanges) {
  std::vector<QString> taken;
  EventMap map;
  // The range is registered first on purpose of the order check: 65607 lies within 65607 to 65613,
  // yet the handler for the exact name has to win. The kind of match decides, not the order of
  // registration.
  map.OnIds(kEventCommand, 65607, 65613,
            [&](const KitEvent& e) { taken.push_back("range " + e.senderName); })
      .OnName(kEventCommand, QStringLiteral("radio_profile1_color0"),
              [&](const KitEvent&) { taken.push_back("name"); })
      .OnName(kEventSliderPos, QStringLiteral("bar_profile0_speed"),
              [&](const KitEvent&) { taken.push_back("slider"); })
      .OnIds(kEventMenuCommand, 1, 1, [&](const KitEvent&) { taken.push_back("update"); })
      .On(10030000, [&](const KitEvent&) { taken.push_back("progress"); });

  // The third case fails twice: its capital R misses the exact name, and 65620 lies outside the
  // range. The fourth has the name of a registered slider but the command's event id, so that rule
  // does not apply. Menu id 6 is outside the range 1 to 1.
  struct Case {
    int id;
    const char* sender;
    int senderId;
    bool handled;
    const char* expected;
  } cases[] = {
      {kEventCommand, "radio_profile1_color0", 65607, true, "name"},
      {kEventCommand, "radio_profile1_color1", 65608, true, "range radio_profile1_color1"},
      {kEventCommand, "Radio_profile1_color0", 65620, false, ""},
      {kEventCommand, "bar_profile0_speed", 65591, false, ""},
      {kEventSliderPos, "bar_profile0_speed", 65591, true, "slider"},
      {kEventMenuCommand, "", 1, true, "update"},
      {kEventMenuCommand, "", 6, false, ""},
      {10030000, "", kNoId, true, "progress"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    taken.clear();
    // Made with an empty event name, so the match rests on the event id and the sender alone.
    KitEvent event(c.id, QString());
    event.senderName = QString::fromUtf8(c.sender);
    event.senderId = c.senderId;
    EXPECT_EQ(map.Dispatch(event), c.handled);
    if (c.handled) {
      // One entry even where both the name and the range fit: the first match ends the dispatch.
      ASSERT_EQ(taken.size(), 1u);
      EXPECT_EQ(taken[0], QString::fromUtf8(c.expected));
    } else {
      EXPECT_TRUE(taken.empty());
    }
  }
}

}  // namespace
}  // namespace kestrava::kit

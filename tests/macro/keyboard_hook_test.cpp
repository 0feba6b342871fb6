// The process's keyboard hook: callbacks in most-recent-first order, swallowing, and
// installation over the hook service.
#include "macro/keyboard_hook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/macro/fake_hook_service.h"
#include "tests/macro/macro_test_support.h"

namespace kestrava::macro {
namespace {

using testing::Down;
using testing::FakeHookService;
using testing::Up;

// Registers callbacks with a KeyboardHook over the fake service and checks who is asked, in what
// order and with what answer. Each Logger callback adds its name to calls_, so that list shows the
// path of an event, and its return value decides whether the walk goes on. Events arrive through
// the service, which needs an installed hook, or directly through Dispatch, which does not.
class KeyboardHookTest : public ::testing::Test {
 protected:
  // A callback that logs its name and swallows when told to.
  KeyHookCallback Logger(const std::string& name, bool swallow) {
    return [this, name, swallow](const platform::KeyEvent&) {
      calls_.push_back(name);
      return swallow;
    };
  }

  std::shared_ptr<FakeHookService> service_ = std::make_shared<FakeHookService>();
  KeyboardHook hook_{service_};
  std::vector<std::string> calls_;
  // Only the addresses matter: each identifies one registration and is needed again to remove it.
  int owners_[3] = {};
};

TEST_F(KeyboardHookTest, TheLatestRegistrationIsAskedFirstAndASwallowEndsTheWalk) {
  ASSERT_TRUE(hook_.Install());
  ASSERT_TRUE(hook_.Register(&owners_[0], Logger("player", false)));
  ASSERT_TRUE(hook_.Register(&owners_[1], Logger("recorder", false)));

  EXPECT_FALSE(service_->Deliver(Down(0x41)));
  EXPECT_EQ(calls_, (std::vector<std::string>{"recorder", "player"}));

  calls_.clear();
  ASSERT_TRUE(hook_.Register(&owners_[2], Logger("swallower", true)));
  EXPECT_TRUE(service_->Deliver(Up(0x41)));
  // The swallower registered last and is asked first, so the recorder and the player never see
  // this event.
  EXPECT_EQ(calls_, std::vector<std::string>{"swallower"});

  calls_.clear();
  EXPECT_TRUE(hook_.Unregister(&owners_[2]));
  EXPECT_FALSE(hook_.Unregister(&owners_[2]));
  EXPECT_FALSE(service_->Deliver(Up(0x41)));
  // With the swallower gone the earlier two are asked again, still the later one first.
  EXPECT_EQ(calls_, (std::vector<std::string>{"recorder", "player"}));
}

TEST_F(KeyboardHookTest, RegistrationNeedsAnOwnerAndACallback) {
  EXPECT_FALSE(hook_.Register(nullptr, Logger("x", true)));
  EXPECT_FALSE(hook_.Register(&owners_[0], KeyHookCallback{}));
  // Neither refused registration may leave an entry behind, so there is nobody to ask and the
  // event passes.
  EXPECT_FALSE(hook_.Dispatch(Down(0x41)));
  EXPECT_TRUE(calls_.empty());
}

TEST_F(KeyboardHookTest, InstallOnceUninstallOnce) {
  EXPECT_FALSE(hook_.Uninstall()) << "nothing installed";
  EXPECT_TRUE(hook_.Install());
  EXPECT_TRUE(hook_.Install()) << "already installed: changes nothing";
  // The second Install did not reach the service. The fake would have refused it, and the hook
  // would have had to report a failure.
  EXPECT_EQ(service_->installs, 1);
  EXPECT_TRUE(hook_.IsInstalled());
  EXPECT_TRUE(hook_.Uninstall());
  EXPECT_FALSE(hook_.IsInstalled());
  EXPECT_FALSE(hook_.Uninstall());

  service_->refuse = true;
  // The service's refusal must come back to the caller and must not leave the hook marked as
  // installed.
  EXPECT_FALSE(hook_.Install());
  EXPECT_FALSE(hook_.IsInstalled());
}

TEST_F(KeyboardHookTest, ACallbackMayUnregisterItself) {
  hook_.Register(&owners_[0], Logger("player", false));
  hook_.Register(&owners_[1], [this](const platform::KeyEvent&) {
    calls_.push_back("once");
    // Removes the entry while the walk is inside it. The walk must survive that and still ask the
    // player in the same dispatch.
    hook_.Unregister(&owners_[1]);
    return false;
  });
  hook_.Dispatch(Down(0x41));
  hook_.Dispatch(Down(0x41));
  // The first dispatch asks "once" and then "player"; the second finds only "player".
  EXPECT_EQ(calls_, (std::vector<std::string>{"once", "player", "player"}));
}

}  // namespace
}  // namespace kestrava::macro

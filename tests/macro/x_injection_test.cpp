// Synthetic keys reach a real X server: an Xvfb of our own with one focused window receives
// the presses and releases we send, and fed back as our window's events they carry our marker.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/key_injection.h"
#include "platform/keyboard_hook_service.h"

// POSIX leaves this declaration to the program; it passes the test's own environment on to the
// server.
extern char** environ;

namespace kestrava::platform {
namespace {

// An Xvfb that tells us its display number once it accepts clients.
class Xvfb {
 public:
  Xvfb() {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", fd,  "-nolisten",
                                  "tcp",           "-screen",    "0", "320x240x24"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    ::close(fds[1]);
    std::string number;
    char c;
    while (pid_ && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

struct Received {
  int type;
  unsigned keycode;
  bool operator==(const Received&) const = default;
};

TEST(XInjectionTest, SentKeysArriveAtTheFocusedWindowAndComeBackMarked) {
  auto server = std::make_unique<Xvfb>();
  if (server->Display().empty()) GTEST_SKIP() << "no Xvfb";
  ::setenv("DISPLAY", server->Display().c_str(), 1);

  ::Display* display = XOpenDisplay(server->Display().c_str());
  ASSERT_NE(display, nullptr);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XMapWindow(display, window);
  XEvent event;
  do {
    XNextEvent(display, &event);
  } while (event.type != MapNotify);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);

  std::shared_ptr<KeyInjection> injection = SystemKeyInjection();
  EXPECT_TRUE(injection->SendKey(0x41, false, false, kInjectedMarker));  // A
  EXPECT_TRUE(injection->SendKey(0x41, false, true, kInjectedMarker));
  EXPECT_TRUE(injection->SendKey(0x24, true, false, kInjectedMarker));  // Home
  EXPECT_TRUE(injection->SendKey(0x24, true, true, kInjectedMarker));

  std::vector<Received> received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (received.size() < 4 && std::chrono::steady_clock::now() < deadline) {
    if (XPending(display) == 0) {
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(ConnectionNumber(display), &fds);
      timeval wait{0, 100000};
      ::select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &wait);
      continue;
    }
    XNextEvent(display, &event);
    if (event.type == KeyPress || event.type == KeyRelease) {
      received.push_back({event.type, event.xkey.keycode});
    }
  }
  EXPECT_EQ(received, (std::vector<Received>{
                          {KeyPress, 38}, {KeyRelease, 38}, {KeyPress, 110}, {KeyRelease, 110}}));

  // The window layer hands them to the hook, which knows them for ours.
  std::vector<KeyEvent> seen;
  std::shared_ptr<KeyboardHookService> hook = SystemKeyboardHookService();
  ASSERT_TRUE(hook->Install([&](const KeyEvent& e) {
    seen.push_back(e);
    return false;
  }));
  for (const Received& r : received) {
    KeyEvent fed;
    fed.message = r.type == KeyPress ? kKeyDown : kKeyUp;
    fed.scanCode = r.keycode;
    ASSERT_TRUE(VirtualKeyFromNativeScanCode(r.keycode, fed.virtualKey, fed.extended));
    FeedWindowKeyEvent(fed);
  }
  hook->Uninstall();
  ASSERT_EQ(seen.size(), 4u);
  for (const KeyEvent& e : seen) {
    EXPECT_EQ(e.extraInfo, kInjectedMarker);
    EXPECT_TRUE(e.injected);
  }
  EXPECT_EQ(seen[2].virtualKey, 0x24u);
  EXPECT_TRUE(seen[2].extended);

  XDestroyWindow(display, window);
  XCloseDisplay(display);

  // The server goes away: sending fails, and the process lives on (ctest sees its exit code).
  server.reset();
  EXPECT_FALSE(injection->SendKey(0x41, false, false, kInjectedMarker));
  EXPECT_FALSE(injection->SendKey(0x41, false, true, kInjectedMarker));
}

}  // namespace
}  // namespace kestrava::platform

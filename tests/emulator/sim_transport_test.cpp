// The emulated keyboard through the platform interfaces: in process, over the daemon's own
// transport (a local socket, a named pipe on Windows) served in this process, and over a real
// `kbsim serve` where the test can start one: enumeration, paths, opening, reports, hot plug
// and the device watch must behave alike on all.

#include "emulator/sim_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cwctype>
#include <mutex>
#include <regex>
#include <thread>

#include "emulator/keyboard.h"
#include "emulator/sim_daemon.h"
#include "emulator/sim_protocol.h"
#include "tests/emulator/sim_backend.h"
#include "tests/support/wait_until.h"

namespace kestrava::emulator {
namespace {

using platform::DeviceEvent;
using platform::HidConnection;
using platform::HidTransport;
using testing::Backend;

// Handles that are to exchange reports are opened with this value; with 0 a handle can still be
// queried, but its feature reports fail.
constexpr uint32_t kReadWrite = 0xC0000003;

// Collects watch events; waits for a count with a generous limit.
class EventLog {
 public:
  void Add(DeviceEvent e, const std::wstring& path) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(e, path);
    changed_.notify_all();
  }
  // Returns true once at least n events are in, and false after five seconds without them. More
  // than n also passes, so a test that needs an exact count compares the size afterwards.
  bool WaitFor(size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return events_.size() >= n; });
  }
  std::vector<std::pair<DeviceEvent, std::wstring>> Events() {
    std::lock_guard lock(mutex_);
    // Copied under the lock, so the caller can read the list while the watch's handler may still
    // be adding to it.
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<DeviceEvent, std::wstring>> events_;
};

// -1 marks a part the path does not have, which keeps it apart from 0, a real interface number.
struct ParsedPath {
  int vid = -1, pid = -1, iface = -1, col = -1;
};

// The pattern the programs search for: hid#vid_XXXX&pid_XXXX[&rev_XXXX][&mi_XX][&colXX].
std::optional<ParsedPath> Parse(const std::wstring& path) {
  static const std::wregex pattern(
      L"hid#vid_([0-9a-z]{4})&pid_([0-9a-z]{4})(&rev_[0-9a-z]{4})?(&mi_([0-9a-z]{2}))?"
      L"(&col([0-9a-z]{2}))?",
      std::regex::icase);
  std::wsmatch m;
  if (!std::regex_search(path, m, pattern)) return std::nullopt;
  auto hex = [](const std::wssub_match& s) {
    return s.matched ? static_cast<int>(std::wcstol(s.str().c_str(), nullptr, 16)) : -1;
  };
  // Groups 3, 4 and 6 are the optional parts with their prefixes; 5 and 7 hold the digits alone.
  // "&mi_01&col07" gives iface 1 and col 7, and a path without them gives -1 for both.
  return ParsedPath{hex(m[1]), hex(m[2]), hex(m[5]), hex(m[7])};
}

// Runs each test once per backend name. SetUp makes a new backend for every test, so log counts
// and the plugged state do not carry over from one to the next.
class SimTransportTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    backend = testing::MakeSimBackend(GetParam());
    ASSERT_TRUE(backend) << GetParam() << " did not start";
    transport = backend->Transport();
  }

  // Finds the collection that takes the feature reports. The result is empty when nothing is
  // listed, as after an unplug, so a test that needs the path across an unplug must fetch it
  // beforehand.
  std::wstring VendorPath() {
    for (const platform::HidInterface& i : transport->Enumerate()) {
      if (i.path.find(L"&col07") != std::wstring::npos) return i.path;
    }
    return {};
  }

  static bool Set(HidConnection& c, std::array<uint8_t, 8> r) { return c.SetFeature(r.data(), 8); }
  // The buffer goes in with 7 as its first byte, the same first byte as in the reports sent here,
  // and zeros after it.
  static std::optional<std::array<uint8_t, 8>> Get(HidConnection& c) {
    std::array<uint8_t, 8> r{7};
    if (!c.GetFeature(r.data(), 8)) return std::nullopt;
    return r;
  }

  std::unique_ptr<Backend> backend;
  std::shared_ptr<HidTransport> transport;
};

TEST_P(SimTransportTest, EnumeratesEveryCollectionWithParsablePaths) {
  const auto list = transport->Enumerate();
  // Fatal on a mismatch, because the loop below uses the list's index to read expected.
  ASSERT_EQ(list.size(), 8u);
  // Pairs of interface and collection: interface 0 has no collection part, interface 1 has seven.
  const std::pair<int, int> expected[] = {{0, -1}, {1, 1}, {1, 2}, {1, 3},
                                          {1, 4},  {1, 5}, {1, 6}, {1, 7}};
  for (size_t i = 0; i < list.size(); ++i) {
    const std::wstring& path = list[i].path;
    SCOPED_TRACE(Utf8FromWidePath(path));
    EXPECT_EQ(path.rfind(L"\\\\?\\hid#", 0), 0u);
    std::wstring upper = path;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    // The programs' search ignores case, so the upper-case form must give the same numbers.
    for (const std::wstring& p : {path, upper}) {
      const auto parsed = Parse(p);
      ASSERT_TRUE(parsed);
      EXPECT_EQ(parsed->vid, 0x1a2c);
      EXPECT_EQ(parsed->pid, 0x8b03);
      EXPECT_EQ(parsed->iface, expected[i].first);
      EXPECT_EQ(parsed->col, expected[i].second);
    }

    // A query-only open reads identity and capabilities.
    auto c = transport->Open(path, 0);
    ASSERT_TRUE(c);
    platform::HidAttributes attr;
    ASSERT_TRUE(c->GetAttributes(attr));
    EXPECT_EQ(attr.vendorId, 0x1a2c);
    EXPECT_EQ(attr.productId, 0x8b03);
    EXPECT_EQ(attr.versionNumber, 0x0025);
    platform::HidCaps caps;
    ASSERT_TRUE(c->GetCaps(caps));
    // Collection 7 alone has a feature report, of 8 bytes; that is the length Set() and Get()
    // pass.
    EXPECT_EQ(caps.featureReportByteLength, expected[i].second == 7 ? 8 : 0);
    EXPECT_NE(caps.usagePage, 0);
    EXPECT_TRUE(c->Product().has_value());
    EXPECT_TRUE(c->Manufacturer().has_value());
    EXPECT_FALSE(c->SerialNumber().has_value());
  }
}

TEST_P(SimTransportTest, ReportsGoThroughTheVendorCollectionOnly) {
  const auto list = transport->Enumerate();
  ASSERT_EQ(list.size(), 8u);
  auto keyboard = transport->Open(list[1].path, kReadWrite);
  ASSERT_TRUE(keyboard);
  EXPECT_FALSE(Set(*keyboard, {7, 0xFC, 2}));

  auto queryOnly = transport->Open(VendorPath(), 0);
  ASSERT_TRUE(queryOnly);
  EXPECT_FALSE(Set(*queryOnly, {7, 0xFC, 2}));
  EXPECT_FALSE(Get(*queryOnly));

  auto vendor = transport->Open(VendorPath(), kReadWrite);
  ASSERT_TRUE(vendor);
  ASSERT_TRUE(Set(*vendor, {7, 0xF2}));
  EXPECT_EQ(Get(*vendor), (std::array<uint8_t, 8>{7, 0x00, 0x25}));

  const auto log = backend->LogLines();
  // Two lines for the last set and get: the attempts refused above, through the keyboard
  // collection and the query-only handle, left no trace.
  ASSERT_EQ(log.size(), 2u);
  // Three fields: a number, the direction, and the 8 bytes as 16 hex digits. Bytes a test leaves
  // out are zero, so {7, 0xF2} is logged as 07f2 and twelve zeros.
  const std::regex line("^[0-9]+ (set|get) ([0-9a-f]{16})$");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log[0], m, line)) << log[0];
  EXPECT_EQ(m[1], "set");
  EXPECT_EQ(m[2], "07f2000000000000");
  ASSERT_TRUE(std::regex_match(log[1], m, line)) << log[1];
  EXPECT_EQ(m[1], "get");
  EXPECT_EQ(m[2], "0700250000000000");
}

TEST_P(SimTransportTest, OpenMatchesPathsIgnoringCase) {
  std::wstring upper = VendorPath();
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  auto c = transport->Open(upper, kReadWrite);
  ASSERT_TRUE(c);
  EXPECT_TRUE(Set(*c, {7, 0xFD}));

  EXPECT_FALSE(transport->Open(L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col08#kbsim#x", kReadWrite));
  EXPECT_FALSE(transport->Open(L"", kReadWrite));
  // The text before the line break is a valid path by itself, so the open fails only if the whole
  // string counts and is not cut at the break.
  EXPECT_FALSE(transport->Open(VendorPath() + L"\nlist", kReadWrite));
}

TEST_P(SimTransportTest, FailedAttemptsAreLoggedInTheSameThreeFields) {
  auto c = transport->Open(VendorPath(), kReadWrite);
  ASSERT_TRUE(c);
  // One failure is armed, so the first of two equal sets fails and the second succeeds. Both leave
  // a line of the same form; the log does not tell which one failed.
  backend->FailNextSets(1);
  EXPECT_FALSE(Set(*c, {7, 0xFC, 3}));
  EXPECT_TRUE(Set(*c, {7, 0xFC, 3}));
  const auto log = backend->LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(std::regex_match(log[0], std::regex("^[0-9]+ set 07fc030000000000$"))) << log[0];
  EXPECT_TRUE(std::regex_match(log[1], std::regex("^[0-9]+ set 07fc030000000000$"))) << log[1];
}

TEST_P(SimTransportTest, UnplugEmptiesTheListAndKillsHandles) {
  // Kept from before the unplug, since VendorPath() finds nothing while the list is empty.
  const std::wstring path = VendorPath();
  auto before = transport->Open(path, kReadWrite);
  ASSERT_TRUE(before);

  backend->Unplug();
  EXPECT_TRUE(transport->Enumerate().empty());
  EXPECT_FALSE(transport->Open(path, kReadWrite));
  EXPECT_FALSE(Set(*before, {7, 0xF2}));
  platform::HidAttributes attr;
  EXPECT_FALSE(before->GetAttributes(attr));

  backend->Plug();
  EXPECT_EQ(transport->Enumerate().size(), 8u);
  // Plugging in again does not revive a handle from before the unplug. The path stays valid, but
  // it has to be opened anew.
  EXPECT_FALSE(Set(*before, {7, 0xF2}));
  auto after = transport->Open(path, kReadWrite);
  ASSERT_TRUE(after);
  EXPECT_TRUE(Set(*after, {7, 0xF2}));
  // The set through the new handle is the one line; the two through the dead handle were not
  // logged.
  EXPECT_EQ(backend->LogLines().size(), 1u);
}

TEST_P(SimTransportTest, WatchReportsEveryPathOnUnplugAndPlug) {
  // Taken while the keyboard is still plugged in, as the reference for both the paths and their
  // order.
  std::vector<std::wstring> paths;
  for (const auto& i : transport->Enumerate()) paths.push_back(i.path);
  EventLog events;
  auto watch =
      backend->Watch([&events](DeviceEvent e, const std::wstring& p) { events.Add(e, p); });
  ASSERT_TRUE(watch);

  backend->Unplug();
  // All removals are awaited before the plug, so the first eight events belong to the unplug and
  // the next eight to the plug. Event 11, for instance, must be the arrival of paths[3].
  ASSERT_TRUE(events.WaitFor(8));
  backend->Plug();
  ASSERT_TRUE(events.WaitFor(16));
  const auto got = events.Events();
  ASSERT_EQ(got.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].first, i < 8 ? DeviceEvent::kRemoval : DeviceEvent::kArrival);
    EXPECT_EQ(got[i].second, paths[i % 8]);
  }
}

TEST_P(SimTransportTest, DestroyingTheWatchWaitsForItsHandler) {
  std::atomic<bool> entered{false};
  std::atomic<bool> finished{false};
  auto watch = backend->Watch([&](DeviceEvent, const std::wstring&) {
    // exchange() returns the old value, so the first call goes on to the sleep and later ones
    // return at once.
    if (entered.exchange(true)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    finished = true;
  });
  backend->Unplug();
  ASSERT_TRUE(kestrava::testing::WaitUntil([&] { return entered.load(); }));
  // The handler is known to have been entered, and its sleep holds it there. If the reset returned
  // without waiting, finished would still be false and the handler would go on using locals of
  // this test.
  watch.reset();
  EXPECT_TRUE(finished);
}

// A second daemon must not take over the first one's clients; the endpoint stays the first's.
TEST(SimDaemonTest, ASecondDaemonOnTheSameEndpointIsRefused) {
  const std::string endpoint = testing::FreshSimEndpoint();
  auto first = MakeSimDaemon(std::make_shared<Keyboard>(), endpoint);
  std::string error;
  ASSERT_TRUE(first->Start(&error)) << error;
  std::thread serving([&] { first->Run(); });

  auto second = MakeSimDaemon(std::make_shared<Keyboard>(), endpoint);
  EXPECT_FALSE(second->Start(&error));
  EXPECT_NE(error.find("another kbsim"), std::string::npos) << error;
  // Asked after the refused start, to show that the second daemon's attempt did not disturb the
  // first.
  const auto reply = RequestSimDaemon(endpoint, "hello");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);

  // "quit" is answered before the daemon stops.
  const auto quit = RequestSimDaemon(endpoint, "quit");
  ASSERT_TRUE(quit);
  EXPECT_TRUE(quit->ok);
  // The join returns because "quit" ended Run(). After it nobody serves the endpoint, so the last
  // request gets no reply.
  serving.join();
  EXPECT_FALSE(RequestSimDaemon(endpoint, "hello"));
}

INSTANTIATE_TEST_SUITE_P(Backends, SimTransportTest,
                         ::testing::ValuesIn(testing::SimBackendNames()),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kestrava::emulator

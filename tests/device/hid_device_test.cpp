// HidDevice over a scripted transport: opening and reopening, attempts per feature call, the
// two report forms, and the named locks that serialise each kind of operation.
#include "device/hid_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_lock.h"
#include "tests/device/fake_hid_transport.h"
#include "tests/support/diagnostics_on.h"
#include "tests/support/wait_until.h"

namespace kestrava::device {
namespace {

using testing::FakeHidTransport;
using testing::FakeInterface;
using testing::LogEntry;

// The two paths share vendor and product but differ in interface number, and the second has no
// collection part. Open by match with interface 1 and subdevice 7 therefore fits kPath alone.
const std::wstring kPath = L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#8&2&0&0006#{guid}";
const std::wstring kOtherPath = L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_00#8&1&0&0000#{guid}";

// GoogleTest builds a new fixture for each test, so the log, the counters and the scripted
// failures start empty every time.
class HidDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeInterface keyboard;
    keyboard.path = kPath;
    // The order is usage, usage page, then input, output and feature report lengths. Zero input
    // and output lengths leave just the 8-byte feature report: one id byte and seven of payload.
    keyboard.caps = {0x0001, 0xFF00, 0, 0, 8};
    transport_->Add(keyboard);
    FakeInterface other;
    other.path = kOtherPath;
    transport_->Add(other);
  }

  std::shared_ptr<FakeHidTransport> transport_ = std::make_shared<FakeHidTransport>();
};

TEST_F(HidDeviceTest, OpenReadsCapsThroughAQueryOnlyOpen) {
  HidDevice device(kConfigAttempts, transport_);
  EXPECT_FALSE(device.IsOpen());
  // A device that was never opened reports kNoHandle, which differs from the kInvalidHandle left
  // by a failed open.
  EXPECT_EQ(device.Handle(), kNoHandle);

  ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
  EXPECT_TRUE(device.IsOpen());
  EXPECT_NE(device.Handle(), kNoHandle);
  EXPECT_NE(device.Handle(), kInvalidHandle);
  EXPECT_EQ(device.Caps().usagePage, 0xFF00);
  EXPECT_EQ(device.Caps().featureReportByteLength, 8);

  const std::vector<testing::FakeOpen> opens = transport_->Opens();
  // One Open by path makes two transport opens: first the lasting connection with the requested
  // access, then a short one used to read the caps.
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].accessMode, 0xC0000003u);
  EXPECT_EQ(opens[1].accessMode, 0x00000003u) << "no access rights, shared read and write";
  EXPECT_EQ(transport_->LiveConnections(), 1) << "the query connection is closed again";

  device.Close();
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Handle(), kNoHandle);
  EXPECT_EQ(transport_->LiveConnections(), 0);
}

TEST_F(HidDeviceTest, FailedOpenLeavesAnInvalidHandle) {
  HidDevice device(kConfigAttempts, transport_);
  EXPECT_FALSE(device.Open(L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#gone", kDefaultAccessMode));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Handle(), kInvalidHandle);
  // Close after a failed open does not turn the invalid handle back into kNoHandle; that value
  // follows a Close of a device that was really open, as the previous test shows.
  device.Close();
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Handle(), kInvalidHandle);

  // A failed reopen also drops the connection that was there.
  ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
  EXPECT_FALSE(device.Open(L"hid#vid_1a2c&pid_8b03#gone", kDefaultAccessMode));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(transport_->LiveConnections(), 0);
}

TEST_F(HidDeviceTest, EachOpenPrintsItsHandleValue) {
  HidDevice device(kConfigAttempts, transport_);
  const kestrava::testing::DiagnosticsOn asked;  // the lines are written only when asked for
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
  const uint32_t handle = device.Handle();
  EXPECT_FALSE(device.Open(L"hid#vid_1a2c&pid_8b03#gone", kDefaultAccessMode));
  char expected[64];
  // Each Open prints one line, although a successful one opens the transport twice. The handle is
  // padded to eight hex digits, and a failure prints as eight f's.
  std::snprintf(expected, sizeof expected, "open dev: %08x\nopen dev: ffffffff\n", handle);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
}

// An empty path is turned down before the current connection is dropped, unlike a path that cannot
// be opened, which costs the device its old connection.
TEST_F(HidDeviceTest, EmptyPathFailsWithoutTouchingTheOpenDevice) {
  HidDevice device(kConfigAttempts, transport_);
  ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
  const uint32_t handle = device.Handle();
  const size_t opens = transport_->Opens().size();
  EXPECT_FALSE(device.Open(std::wstring(), kDefaultAccessMode));
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(device.Handle(), handle);
  EXPECT_EQ(transport_->Opens().size(), opens);
}

TEST_F(HidDeviceTest, ReopenClosesTheFirstConnectionBeforeOpeningTheSecond) {
  HidDevice device(kConfigAttempts, transport_);
  ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
  const uint32_t first = device.Handle();
  ASSERT_TRUE(device.Open(kOtherPath, kDefaultAccessMode));
  EXPECT_NE(device.Handle(), first);

  const std::vector<testing::FakeOpen> opens = transport_->Opens();
  ASSERT_EQ(opens.size(), 4u);
  // Entries 0 and 1 belong to the first Open, the connection and its caps query; entry 2 is where
  // the reopen starts.
  EXPECT_EQ(opens[2].path, kOtherPath);
  EXPECT_EQ(opens[2].liveBefore, 0) << "the first connection was still open";
  EXPECT_EQ(transport_->LiveConnections(), 1);

  // Reports now go to the second interface's connection, the only one left.
  EXPECT_TRUE(device.SetFeature(FeatureReport{7, 0xF7}));
  EXPECT_EQ(transport_->SetCalls(), 1);
}

// The attempt count given to the constructor limits how often one feature call is tried, and the
// call stops at the first success. Sets and gets are checked alike, each on a fresh transport per
// case.
TEST_F(HidDeviceTest, FeatureCallsMakeTheirAttemptsWithoutPause) {
  struct Case {
    const char* what;
    int attempts;
    int failures;
    bool expected;
    int calls;
  };
  // Ten scripted failures exceed both attempt counts, so those calls must give up. With three
  // failures and four attempts the last attempt succeeds, giving true after 4 calls.
  const Case cases[] = {
      {"configuration program, all fail", kConfigAttempts, 10, false, 4},
      {"configuration program, fourth succeeds", kConfigAttempts, 3, true, 4},
      {"configuration program, first succeeds", kConfigAttempts, 0, true, 1},
      {"updater, fails", kUpdaterAttempts, 10, false, 1},
      {"updater, succeeds", kUpdaterAttempts, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto transport = std::make_shared<FakeHidTransport>();
    transport->Add(kPath);
    HidDevice device(c.attempts, transport);
    ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));

    transport->FailNextSets(c.failures);
    EXPECT_EQ(device.SetFeature(FeatureReport{7, 0xFB}), c.expected);
    EXPECT_EQ(transport->SetCalls(), c.calls);

    // Failures left over from the sets, six of ten after four attempts, do not spill into the
    // reads, because the transport counts the two kinds separately.
    transport->ClearLog();
    transport->FailNextGets(c.failures);
    FeaturePayload reply{};
    EXPECT_EQ(device.GetFeature(reply), c.expected);
    EXPECT_EQ(transport->GetCalls(), c.calls);
  }
}

// Runs both overloads of SetFeature and GetFeature in both closed states, since a device that was
// closed has gone through different code than one never opened. An empty log means no attempt was
// made, not even a failing one.
TEST_F(HidDeviceTest, FeatureCallsOnAClosedDeviceFailWithoutTouchingTheTransport) {
  for (bool openedBefore : {false, true}) {
    SCOPED_TRACE(openedBefore ? "after Close" : "never opened");
    HidDevice device(kConfigAttempts, transport_);
    if (openedBefore) {
      ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
      device.Close();
    }
    FeatureReport report{7};
    FeaturePayload payload{};
    EXPECT_FALSE(device.SetFeature(report));
    EXPECT_FALSE(device.GetFeature(report));
    EXPECT_FALSE(device.SetFeature(payload));
    EXPECT_FALSE(device.GetFeature(payload));
    EXPECT_TRUE(transport_->Log().empty());
  }
}

TEST_F(HidDeviceTest, PayloadFormAddsReportIdSeven) {
  HidDevice device(kConfigAttempts, transport_);
  ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));

  // Seven payload bytes go in and eight go out: the device puts report id 7 in front, as the first
  // log entry shows further down.
  ASSERT_TRUE(device.SetFeature(FeaturePayload{0xF7, 1, 2, 3, 4, 5, 6}));
  transport_->QueueReply({0xF2, 0x01, 0x02, 0, 0, 0, 0x99});
  FeaturePayload reply{};
  ASSERT_TRUE(device.GetFeature(reply));
  EXPECT_EQ(reply, (FeaturePayload{0xF2, 0x01, 0x02, 0, 0, 0, 0x99}));

  // Raw form: the caller's 8 bytes exactly, report id included.
  ASSERT_TRUE(device.SetFeature(FeatureReport{7, 0xF1, 9, 8, 7, 6, 5, 4}));
  // Two bytes are given and the rest of the payload is zero, which is why the raw reply ends in
  // five zeros after 0xAA and 0xBB.
  transport_->QueueReply({0xAA, 0xBB});
  FeatureReport raw{7};
  ASSERT_TRUE(device.GetFeature(raw));
  EXPECT_EQ(raw, (FeatureReport{7, 0xAA, 0xBB, 0, 0, 0, 0, 0}));

  const std::vector<LogEntry> log = transport_->Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].report, (FeatureReport{7, 0xF7, 1, 2, 3, 4, 5, 6}));
  // The fake leaves byte 0 of the buffer alone, so the 7 found here was written by the device
  // before it made the call.
  EXPECT_EQ(log[1].report[0], 7) << "the read asks for report 7";
  EXPECT_EQ(log[2].report, (FeatureReport{7, 0xF1, 9, 8, 7, 6, 5, 4}));
}

// Covers the interrupt pipe in both directions. The forms that take an id add it in front on a
// write and strip it on a read, and the byte counts they return leave it out.
TEST_F(HidDeviceTest, InterruptReportsAreCutToTheCapsAndCarryTheirId) {
  auto transport = std::make_shared<FakeHidTransport>();
  FakeInterface device;
  device.path = kPath;
  device.caps = {0x0001, 0xFF00, 4, 3, 8};  // input 4, output 3 bytes
  transport->Add(device);
  HidDevice hid(kConfigAttempts, transport);
  uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(hid.Write(data, 6, 100), 0) << "not open";
  ASSERT_TRUE(hid.Open(kPath, kDefaultAccessMode));

  // Six bytes are offered and the output length is 3, so the write is cut to {1, 2, 3}.
  EXPECT_EQ(hid.Write(data, 6, 100), 3);
  EXPECT_EQ(hid.Write(data, 6, 0), 0) << "no waiting at all";
  // The id and two data bytes make exactly the 3 bytes allowed, yet the result is 2 because the id
  // is not counted.
  EXPECT_EQ(hid.Write(0x05, data, 2, 100), 2);
  // Two entries prove that neither the write on the closed device nor the one with a zero timeout
  // reached the transport.
  EXPECT_EQ(transport->Outputs(), (std::vector<std::vector<uint8_t>>{{1, 2, 3}, {5, 1, 2}}));

  transport->QueueInput({9, 8, 7});
  transport->QueueInput({2, 0xAA, 0xBB});
  transport->QueueInput({3, 0xCC});
  uint8_t in[8] = {};
  EXPECT_EQ(hid.Read(in, 8, 100), 3);
  EXPECT_EQ(in[2], 7);
  // The queued report is 3 bytes and the caller's buffer holds 2. The fake hands out a report only
  // when it fits whole, so the device must read into a larger buffer of its own and copy the data
  // out after the id.
  EXPECT_EQ(hid.Read(2, in, 2, 100), 2) << "the id is not the caller's";
  EXPECT_EQ(in[0], 0xAA);
  EXPECT_EQ(in[1], 0xBB);
  // The fake ignores the timeout and {3, 0xCC} is still queued, so a result of 0 means the device
  // returned without asking the transport. The next read then gets those 2 bytes.
  EXPECT_EQ(hid.Read(in, 8, 0), 0) << "a read without time to wait returns at once";
  EXPECT_EQ(hid.Read(in, 8, 100), 2);
}

// Both calls fail on an open device as well, so the refusal does not depend on the connection, and
// no feature report is sent in their place.
TEST_F(HidDeviceTest, InputAndOutputReportsAreRefused) {
  HidDevice device(kConfigAttempts, transport_);
  ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
  uint8_t buffer[8] = {};
  EXPECT_FALSE(device.SetOutputReport(7, buffer, sizeof buffer));
  EXPECT_FALSE(device.GetInputReport(7, buffer, sizeof buffer));
  EXPECT_TRUE(transport_->Log().empty());
}

TEST_F(HidDeviceTest, OpenByMatchReadsTheStringsOnlyWhenAskedTo) {
  struct Case {
    DeviceStrings strings;
    bool expectReads;
  };
  for (const Case& c : {Case{DeviceStrings::kRead, true}, Case{DeviceStrings::kSkip, false}}) {
    SCOPED_TRACE(c.expectReads ? "read" : "skip");
    auto transport = std::make_shared<FakeHidTransport>();
    FakeInterface keyboard;
    keyboard.path = kPath;
    keyboard.attributes = {0x1A2C, 0x8B03, 0x0025};
    keyboard.product = L"keyboard";
    transport->Add(keyboard);
    HidDevice device(kUpdaterAttempts, transport, c.strings);
    uint16_t version = 0;
    ASSERT_TRUE(device.Open(0x1A2C, {0x8B03}, 1, 7, kDefaultAccessMode, &version));
    // The version arrives in both cases because it comes from the attributes; skipping the strings
    // must not cost the caller the version.
    EXPECT_EQ(version, 0x0025);
    EXPECT_EQ(transport->StringReads() > 0, c.expectReads);
  }
}

// The open lock has to be recursive within a thread. The work runs on a second thread so that the
// test can put a limit on the wait instead of hanging with it.
TEST_F(HidDeviceTest, NestedOpenOnOneThreadDoesNotDeadlock) {
  HidDevice device(kConfigAttempts, transport_);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // Open by match holds the open lock while it opens by path, which takes it again.
    platform::NamedLock outer(lock_name::kOpen);
    EXPECT_TRUE(device.Open(0x1A2C, {0x8B03}, 1, 7));
    done = true;
  });
  ASSERT_TRUE(kestrava::testing::WaitUntil([&] { return done.load(); }))
      << "open by match did not return";
  worker.join();
  EXPECT_TRUE(device.IsOpen());
}

// Where the transport names no device, its interface path does.
TEST_F(HidDeviceTest, TheExchangeLockIsNamedAfterThePathOpened) {
  // The attempt counts differ on purpose: two devices on the same path must agree on the lock name
  // whatever their other settings, or their exchanges would not exclude each other.
  HidDevice a(kConfigAttempts, transport_), b(kUpdaterAttempts, transport_);
  ASSERT_TRUE(a.Open(kPath, kDefaultAccessMode));
  ASSERT_TRUE(b.Open(kPath, kDefaultAccessMode));
  EXPECT_EQ(a.ExchangeLockName(), b.ExchangeLockName());
  EXPECT_EQ(a.ExchangeLockName(), ExchangeLockNameFor(kPath));
  // Reopening on another path must change the name, so the name follows the path now open and not
  // the first one used.
  ASSERT_TRUE(b.Open(kOtherPath, kDefaultAccessMode));
  EXPECT_NE(a.ExchangeLockName(), b.ExchangeLockName());
}

// Holds the named lock of one kind of operation and checks that the operation waits for it
// on another thread. This is how the updater and the configuration program keep apart.
TEST_F(HidDeviceTest, EachOperationWaitsForItsNamedLock) {
  // The third case closes the device and nothing reopens it, so the cases after it run on a closed
  // device. They still have to wait, which shows that the lock is taken before the check for an
  // open connection. Moving a case changes what it proves.
  HidDevice device(kConfigAttempts, transport_);
  ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
  uint8_t buffer[8] = {7};
  struct Case {
    // Written out as text, not taken from the lock_name constants, so a changed name shows up
    // here: the operation would no longer wait.
    const char* lock;
    std::function<void()> operation;
  };
  const Case cases[] = {
      {"HidDevice::Open", [&] { device.Open(kPath, kDefaultAccessMode); }},
      {"HidDevice::Open", [&] { device.Open(0x1A2C, {0x8B03}, 1, 7); }},
      {"HidDevice::Close", [&] { device.Close(); }},
      {"HidDevice::GetFeature",
       [&] {
         FeatureReport r{7};
         device.GetFeature(r);
       }},
      {"HidDevice::GetFeature",
       [&] {
         FeaturePayload p{};
         device.GetFeature(p);
       }},
      {"HidDevice::SetFeature", [&] { device.SetFeature(FeatureReport{7}); }},
      {"HidDevice::SetFeature", [&] { device.SetFeature(FeaturePayload{}); }},
      {"HidDevice::Read", [&] { device.Read(buffer, 8, 1); }},
      {"HidDevice::Write", [&] { device.Write(buffer, 8, 1); }},
      {"HidDevice::SetOutputReport", [&] { device.SetOutputReport(7, buffer, 8); }},
      {"HidDevice::GetInputReport", [&] { device.GetInputReport(7, buffer, 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock);
    std::atomic<bool> finished{false};
    // Declared outside the block so that the join comes after the lock is released; joining inside
    // it would wait forever for a thread that is waiting for the lock.
    std::thread caller;
    {
      platform::NamedLock held(c.lock);
      caller = std::thread([&] {
        c.operation();
        finished = true;
      });
      // Gives an operation that ignores the lock time to finish and be noticed. A slow thread
      // start cannot fail the test, since finished then stays false.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_FALSE(finished) << "ran while its lock was held elsewhere";
    }
    caller.join();
    EXPECT_TRUE(finished);
  }
}

TEST_F(HidDeviceTest, TwoThreadsReadingFeaturesRunOneAfterTheOther) {
  HidDevice device(kConfigAttempts, transport_);
  ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  transport_->SetCallHook([&] {
    // fetch_add returns the earlier value, so anything but 0 means the other thread is inside a
    // feature call at that moment. The fake runs the hook outside its own mutex, so only the
    // device's locking can keep the threads apart.
    if (inside.fetch_add(1) != 0) ++overlaps;
    // Stretches each call so that overlapping threads would almost surely meet.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    inside.fetch_sub(1);
  });
  auto reader = [&] {
    for (int i = 0; i < 10; ++i) {
      FeaturePayload reply{};
      device.GetFeature(reply);
    }
  };
  std::thread a(reader), b(reader);
  a.join();
  b.join();
  EXPECT_EQ(overlaps, 0);
  // Two threads make ten reads each, and with no failures scripted each read takes one attempt.
  EXPECT_EQ(transport_->GetCalls(), 20);
}

// An updater thread keeps sending while the window thread reopens the device: no call may use
// a connection that the reopen has freed (the sanitizer builds watch this).
TEST_F(HidDeviceTest, ReopenWhileAnotherThreadSends) {
  HidDevice device(kUpdaterAttempts, transport_);
  ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
  std::atomic<bool> stop{false};
  // The results of these sends are ignored, because how a send falls between two reopens depends
  // on timing. What counts is that the device and its connection stay valid throughout.
  std::thread sender([&] {
    while (!stop) device.SetFeature(FeatureReport{7, 0xEE, 0xDD});
  });
  for (int i = 0; i < 20; ++i) {
    // Starts with kOtherPath at i = 0 and ends with kPath at i = 19, so each round really changes
    // the interface.
    EXPECT_TRUE(device.Open(i % 2 ? kPath : kOtherPath, kDefaultAccessMode));
  }
  stop = true;
  sender.join();
  EXPECT_TRUE(device.IsOpen());
  // Of all the connections opened along the way, just the last may remain; a higher number would
  // mean a reopen leaked one.
  EXPECT_EQ(transport_->LiveConnections(), 1);
}

// Every failure keeps its reason on the device: the operation, the report, and what the system
// (here the scripted transport) said, so that the layers above can say why.
TEST_F(HidDeviceTest, AFailureKeepsTheOperationTheReportAndTheSystemsReason) {
  const std::wstring refused = L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#refused";
  FakeInterface locked;
  locked.path = refused;
  locked.openable = false;
  transport_->Add(locked);
  const std::string scripted = testing::kScriptedFailure;
  struct Case {
    const char* what;
    std::function<bool(HidDevice&)> act;
    bool succeeds;
    std::string lastError;  // empty: no failure to tell of
  };
  const Case cases[] = {
      {"a set that fails every attempt",
       [&](HidDevice& d) {
         transport_->FailNextSets(4);
         return d.SetFeature(FeatureReport{7, 0xF2});
       },
       false, "SetFeature 07 f2 00 00 00 00 00 00: " + scripted + ", 4 attempts"},
      {"a get that fails every attempt",
       [&](HidDevice& d) {
         transport_->FailNextGets(4);
         FeaturePayload reply{};
         return d.GetFeature(reply);
       },
       false, "GetFeature of report 07: " + scripted + ", 4 attempts"},
      {"a set on a closed device",
       [&](HidDevice& d) {
         d.Close();
         return d.SetFeature(FeaturePayload{0xFD});
       },
       false, "SetFeature 07 fd 00 00 00 00 00 00: the device is not open"},
      {"an open the system refuses", [&](HidDevice& d) { return d.Open(refused); }, false,
       "open \\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#refused: " +
           std::string(testing::kScriptedOpenFailure)},
      {"an open of a path nobody has", [&](HidDevice& d) { return d.Open(L"\\\\?\\hid#gone"); },
       false, "open \\\\?\\hid#gone: no present interface has this path"},
      {"a keyboard that is not there is no failure",
       [&](HidDevice& d) { return d.Open(0x1a2c, {0x9999}, 1, 7); }, false, ""},
      {"a set that succeeds on its last attempt",
       [&](HidDevice& d) {
         transport_->FailNextSets(3);
         return d.SetFeature(FeatureReport{7, 0xF2});
       },
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HidDevice device(kConfigAttempts, transport_);
    ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
    EXPECT_EQ(device.LastError(), "");
    EXPECT_EQ(c.act(device), c.succeeds);
    EXPECT_EQ(device.LastError(), c.lastError);
    EXPECT_EQ(device.Failures(), c.lastError.empty() ? 0u : 1u);
    if (!c.lastError.empty()) {
      device.AddErrorContext("QueryVersion");
      EXPECT_EQ(device.LastError(), "QueryVersion: " + c.lastError);
    }
  }
}

}  // namespace
}  // namespace kestrava::device

// Enumeration filters, the entries they produce, and open-by-match on top of them.
#include "device/hid_discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "device/hid_device.h"
#include "device/system_hid.h"
#include "tests/device/fake_hid_transport.h"
#include "tests/support/diagnostics_on.h"

namespace kestrava::device {
namespace {

using testing::FakeHidTransport;
using testing::FakeInterface;

// Splits on newlines and marks a last line that lacks one, so a missing final newline fails a
// comparison: "a\nb" gives "a" and "b (no newline)". Empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start) + " (no newline)");
  return lines;
}

// The filters read their numbers from these paths: vid and pid in hex, mi as the interface and col
// as the subdevice. Two paths lack a collection although they have ids, and the last has no ids at
// all, to show how a missing part is treated.
const std::wstring kKeyboard0 = L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_00#8&1&0&0000#{guid}";
const std::wstring kKeyboard1Col1 = L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col01#8&2&0&0000#{guid}";
const std::wstring kKeyboard1Col7 = L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#8&2&0&0006#{guid}";
const std::wstring kOtherPid = L"\\\\?\\hid#vid_1a2c&pid_8b04&mi_01&col07#9&1&0&0006#{guid}";
const std::wstring kMouse = L"\\\\?\\hid#vid_046d&pid_c077#7&3&0&0000#{guid}";
const std::wstring kNoIdentity = L"\\\\?\\acpi#pnp0303#4&1&0#{guid}";

class EnumerateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order here is the enumeration order that the expected lists below rely on. Attributes
    // stay unset, so a match has to come from the path.
    for (const std::wstring& path :
         {kMouse, kKeyboard0, kNoIdentity, kKeyboard1Col1, kKeyboard1Col7, kOtherPid}) {
      FakeInterface device;
      device.path = path;
      transport_->Add(device);
    }
  }

  std::vector<std::wstring> Paths(int vid, const std::vector<int>& pids, int interfaceNumber,
                                  int subdevice) {
    std::vector<std::wstring> paths;
    for (const HidDeviceInfo& info :
         EnumerateHidDevices(vid, pids, interfaceNumber, subdevice, transport_.get())) {
      paths.push_back(info.path);
    }
    return paths;
  }

  std::shared_ptr<FakeHidTransport> transport_ = std::make_shared<FakeHidTransport>();
};

// With neither a vendor nor a product to look for, the call returns before it enumerates, and -1
// counts as no vendor just like 0. A vendor of 0 with a product list is still a valid search, as a
// case in the next test shows.
TEST_F(EnumerateTest, NoVendorAndNoProductListsNothingWithoutAskingTheSystem) {
  for (int vid : {0, -1}) {
    SCOPED_TRACE(vid);
    EXPECT_TRUE(Paths(vid, {}, -1, -1).empty());
  }
  EXPECT_EQ(transport_->EnumerateCalls(), 0);
  EXPECT_TRUE(transport_->Opens().empty());
}

TEST_F(EnumerateTest, FiltersKeepEnumerationOrder) {
  struct Case {
    const char* what;
    int vid;
    std::vector<int> pids;
    int interfaceNumber;
    int subdevice;
    std::vector<std::wstring> expected;
  };
  // For interface and subdevice, -1 accepts everything, while other negative values match nothing.
  // A filter of 0 means the number 0, so kKeyboard0, which has no collection part, fails subdevice
  // 0 but passes -1.
  const Case cases[] = {
      {"keyboard's vendor interface", 0x1A2C, {0x8B03}, 1, 7, {kKeyboard1Col7}},
      {"any interface, any collection",
       0x1A2C,
       {0x8B03},
       -1,
       -1,
       {kKeyboard0, kKeyboard1Col1, kKeyboard1Col7}},
      {"interface -2 accepts none", 0x1A2C, {0x8B03}, -2, -1, {}},
      {"subdevice -2 accepts none", 0x1A2C, {0x8B03}, -1, -5, {}},
      {"a path without a collection fails a collection filter", 0x1A2C, {0x8B03}, 0, 0, {}},
      {"interface 0, any collection", 0x1A2C, {0x8B03}, 0, -1, {kKeyboard0}},
      {"empty pid list accepts every pid", 0x1A2C, {}, 1, 7, {kKeyboard1Col7, kOtherPid}},
      {"pid list with vid 0 accepts every vid", 0, {0xC077, 0x8B04}, -1, -1, {kMouse, kOtherPid}},
      {"unknown vid", 0x1234, {}, -1, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Paths(c.vid, c.pids, c.interfaceNumber, c.subdevice), c.expected);
  }
}

TEST_F(EnumerateTest, EntriesCarryIdsAttributesCapsAndStrings) {
  FakeInterface device;
  device.path = L"\\\\?\\hid#vid_0abc&pid_0def&mi_02&col03#x";
  device.flags = 1;
  device.attributes = {0x0ABC, 0x0DEF, 0x0107};
  device.caps.usagePage = 0xFF00;
  device.caps.usage = 0x0001;
  // Longer than the string buffer can take, so the cut becomes visible.
  device.serialNumber = std::wstring(600, L's');
  device.manufacturer = L"Maker";
  transport_->Add(device);

  const std::vector<HidDeviceInfo> found =
      EnumerateHidDevices(0x0ABC, {}, -1, -1, transport_.get());
  ASSERT_EQ(found.size(), 1u);
  const HidDeviceInfo& info = found[0];
  EXPECT_EQ(info.path, device.path);
  EXPECT_EQ(info.interfaceGuid, kHidInterfaceClassGuid);
  EXPECT_EQ(info.reserved, 0u);
  EXPECT_EQ(info.flags, 1u);
  EXPECT_EQ(info.vendorId, 0x0ABCu);
  EXPECT_EQ(info.productId, 0x0DEFu);
  EXPECT_EQ(info.version, 0x0107u);
  EXPECT_EQ(info.versionNumber, 0x0107);
  EXPECT_EQ(info.usagePage, 0xFF00);
  EXPECT_EQ(info.usage, 0x0001);
  // Strings come through a 1024-byte buffer: 511 characters and the terminator.
  ASSERT_TRUE(info.serialNumber.has_value());
  EXPECT_EQ(info.serialNumber->size(), 511u);
  EXPECT_EQ(info.manufacturer, L"Maker");
  EXPECT_FALSE(info.product.has_value());

  const std::vector<testing::FakeOpen> opens = transport_->Opens();
  // One open serves attributes, caps and strings alike, and the fixture's six other interfaces are
  // not opened at all: the path filter comes first.
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].accessMode, 0xC0000003u);
  EXPECT_EQ(transport_->LiveConnections(), 0) << "the probe closes what it opened";

  // Without strings the version must still be filled in, since it is read from the attributes.
  const std::vector<HidDeviceInfo> withoutStrings =
      EnumerateHidDevices(0x0ABC, {}, -1, -1, transport_.get(), /*readStrings=*/false);
  ASSERT_EQ(withoutStrings.size(), 1u);
  EXPECT_FALSE(withoutStrings[0].serialNumber.has_value());
  EXPECT_FALSE(withoutStrings[0].manufacturer.has_value());
  EXPECT_EQ(withoutStrings[0].versionNumber, 0x0107);
}

// An interface that matches by path stays in the list even when it cannot be opened or queried.
// Its ids then come from the path and the remaining fields stay empty.
TEST_F(EnumerateTest, UnreadableInterfacesAreListedWithEmptyFields) {
  FakeInterface closed;
  closed.path = L"hid#vid_0abc&pid_0001";
  closed.openable = false;
  // Version 9 is there to be missed: if it showed up in the result, attributes would have been
  // taken from an interface that refused to give them.
  closed.attributes = {0x0ABC, 1, 9};
  FakeInterface mute;
  mute.path = L"hid#vid_0abc&pid_0002";
  mute.attributesReadable = false;
  mute.capsReadable = false;
  mute.attributes = {0x0ABC, 2, 9};
  mute.caps.usagePage = 0xFF00;
  // It has an empty path and sits between the other two, so the result also shows that skipping it
  // does not end the enumeration: three are added and two are found.
  FakeInterface detailLost;  // the system could not say where this interface is
  transport_->Add(closed);
  transport_->Add(detailLost);
  transport_->Add(mute);

  const std::vector<HidDeviceInfo> found =
      EnumerateHidDevices(0x0ABC, {}, -1, -1, transport_.get());
  ASSERT_EQ(found.size(), 2u);
  for (const HidDeviceInfo& info : found) {
    SCOPED_TRACE(info.productId);
    EXPECT_EQ(info.vendorId, 0x0ABCu);
    EXPECT_EQ(info.version, 0u);
    EXPECT_EQ(info.versionNumber, 0);
    EXPECT_EQ(info.usagePage, 0);
    EXPECT_FALSE(info.product.has_value());
  }
  EXPECT_EQ(found[0].productId, 1u);
  EXPECT_EQ(found[1].productId, 2u);
}

TEST(EnumerateDiagnostics, TellTheClassEachIndexAndEachOpen) {
  FakeHidTransport transport;
  transport.Add(std::wstring());  // its detail could not be read
  transport.Add(L"hid#vid_0abc&pid_0001&mi_00");
  FakeInterface closed;
  closed.path = L"hid#vid_0abc&pid_0002&mi_00";
  closed.openable = false;
  transport.Add(closed);

  const kestrava::testing::DiagnosticsOn asked;  // the lines are written only when asked for
  ::testing::internal::CaptureStdout();
  EnumerateHidDevices(0x0ABC, {}, -1, -1, &transport);
  std::vector<std::string> lines = SplitLines(::testing::internal::GetCapturedStdout());

  // One line for the class, three for the indexes, one for the unreadable detail and two for the
  // opens make seven. The empty path at index 0 is never opened, so it has no open line.
  ASSERT_EQ(lines.size(), 7u);
  // Checked by hand: GoogleTest's expressions on Windows know no character classes, and GCC 12
  // warns inside std::regex in optimised builds.
  const std::string prefix = "open dev: ";
  // The min keeps substr from throwing when the line is shorter than the prefix; the check below
  // then fails and prints the line.
  const std::string handle = lines[4].substr(std::min(prefix.size(), lines[4].size()));
  EXPECT_TRUE(lines[4].rfind(prefix, 0) == 0 && handle.size() == 8 &&
              handle.find_first_not_of("0123456789abcdef") == std::string::npos)
      << lines[4];
  EXPECT_NE(lines[4], "open dev: ffffffff");
  // The handle value is not fixed, so once its form has been checked it is replaced, and the whole
  // output can be compared at once, order included.
  lines[4] = "open dev: <handle>";
  const std::string guid = "{4D1E55B2-F16F-11CF-88CB-001111000030}";
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "got classs: guid=" + guid,
                       "enum interface: guid=" + guid + " index=0",
                       "获取接口信息失败",
                       "enum interface: guid=" + guid + " index=1",
                       "open dev: <handle>",
                       "enum interface: guid=" + guid + " index=2",
                       "open dev: ffffffff",
                   }));
}

// Takes over the fixture's interfaces and gives these tests a suite name of their own.
class OpenByMatchTest : public EnumerateTest {};

TEST_F(OpenByMatchTest, OpensTheVendorInterfaceOnlyAndReportsItsVersion) {
  FakeInterface vendor;
  vendor.path = L"\\\\?\\hid#vid_1a2c&pid_8b05&mi_01&col07#x";
  vendor.attributes = {0x1A2C, 0x8B05, 0x0100};
  transport_->Add(vendor);

  HidDevice device(kUpdaterAttempts, transport_);
  uint16_t version = 0;
  ASSERT_TRUE(device.Open(0x1A2C, {0x8B05}, 1, 7, kDefaultAccessMode, &version));
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(version, 0x0100);
  const std::vector<testing::FakeOpen> opens = transport_->Opens();
  ASSERT_FALSE(opens.empty());
  // The probe of the enumeration, then the device's own open of the same path.
  EXPECT_EQ(opens[opens.size() - 2].path, vendor.path);
  EXPECT_EQ(opens[opens.size() - 2].accessMode, 0xC0000003u);
}

TEST_F(OpenByMatchTest, TakesTheFirstMatchOfSeveral) {
  HidDevice device(kConfigAttempts, transport_);
  // An empty product list accepts both kKeyboard1Col7 and kOtherPid; the first in enumeration
  // order must win.
  ASSERT_TRUE(device.Open(0x1A2C, {}, 1, 7));
  std::wstring deviceOpen;
  for (const testing::FakeOpen& open : transport_->Opens()) {
    // Later entries overwrite earlier ones, so opens made while listing do not count against the
    // device's own open that follows. The caps query uses another access mode and is passed over.
    if (open.accessMode == kDefaultAccessMode) deviceOpen = open.path;
  }
  EXPECT_EQ(deviceOpen, kKeyboard1Col7);
}

TEST_F(OpenByMatchTest, NothingMatchingLeavesTheDeviceClosed) {
  HidDevice device(kConfigAttempts, transport_);
  uint16_t version = 0x55;
  // No path has collection 8, so the search runs and finds nothing. The caller's version must then
  // keep its old value, 0x55.
  EXPECT_FALSE(device.Open(0x1A2C, {0x8B03}, 1, 8, kDefaultAccessMode, &version));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(version, 0x55);
  // The configuration program's identity before its settings were read lists nothing at all.
  EXPECT_FALSE(device.Open(0, {}, 0, 0));
  // The first search accounts for the one enumeration; the second, with vendor 0 and no products,
  // returned before asking.
  EXPECT_EQ(transport_->EnumerateCalls(), 1);
}

// Both programs construct their device without a transport and get the process's.
TEST_F(OpenByMatchTest, WithoutATransportTheProcessTransportIsUsed) {
  HidDevice device;  // built before the transport is installed: looked up at open
  EXPECT_EQ(device.Attempts(), kConfigAttempts);
  device::SetSystemHidTransport(transport_);
  const bool opened = device.Open(0x1A2C, {0x8B03}, 1, 7);
  const size_t listed = EnumerateHidDevices(0x1A2C, {}, -1, -1).size();
  device::SetSystemHidTransport(nullptr);
  EXPECT_TRUE(opened);
  EXPECT_EQ(listed, 4u);
  EXPECT_EQ(transport_->EnumerateCalls(), 2);
}

}  // namespace
}  // namespace kestrava::device

// The Linux HID transport on temporary sysfs trees: interface paths per collection, what an open
// path answers, which paths are refused, and input and output reports through the node.
#include "platform/linux/hidraw_transport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "tests/platform/descriptor_builder.h"
#include "tests/platform/fake_sysfs.h"

namespace kestrava::platform {
namespace {

using testing::BootKeyboardDescriptor;
using testing::DescriptorBuilder;
using testing::FakeOtherHid;
using testing::FakeSysfs;
using testing::FakeUsbHid;
using testing::VendorInterfaceDescriptor;

// The tests describe devices in a temporary sysfs tree, give its roots to a HidrawTransport, and
// compare the paths it lists or what a connection opened from such a path answers. A path joins
// the device's identity to its node, and both halves must agree with the tree for an open to
// succeed. Identity, strings and capabilities are read from the tree, so a plain file can serve as
// the node; the report tests need a FIFO there. Access bits decide whether the node is opened at
// all: this value asks for reading and writing.
constexpr uint32_t kReadWrite = kGenericRead | kGenericWrite | kShareRead | kShareWrite;

class HidrawTransportTest : public ::testing::Test {
 protected:
  // The keyboard: interface 0 on hidraw2, interface 1 on hidraw10.
  void AddKeyboard(FakeSysfs::Node vendorNode = FakeSysfs::Node::kFile) {
    FakeUsbHid plain;
    plain.interfaceNumber = 0;
    plain.descriptor = BootKeyboardDescriptor();
    sysfs_.AddUsb(2, plain);
    FakeUsbHid vendor;
    vendor.interfaceNumber = 1;
    vendor.descriptor = VendorInterfaceDescriptor();
    sysfs_.AddUsb(10, vendor, vendorNode);
  }

  // Builds the form the transport lists: the prefix, the identity, then the node's full path. The
  // identity is passed in as text so that tests can also name devices that are not there.
  std::wstring Path(const std::wstring& ids, unsigned hidraw) {
    return L"\\\\?\\hid#" + ids + L"#" + sysfs_.DevNode(hidraw).wstring();
  }

  std::vector<std::wstring> EnumeratedPaths() {
    std::vector<std::wstring> paths;
    for (const HidInterface& i : transport_.Enumerate()) {
      EXPECT_EQ(i.flags, 1u);
      paths.push_back(i.path);
    }
    return paths;
  }

  // Must stay declared before transport_, whose initializer reads the roots of this tree.
  FakeSysfs sysfs_;
  HidrawTransport transport_{sysfs_.roots()};
};

TEST_F(HidrawTransportTest, EnumeratesOnePathPerCollectionInNodeOrder) {
  AddKeyboard();
  // An interface with a single collection has no col part, while the seven of interface 1 are
  // numbered from col01. Node order is by number: as text, hidraw10 would come before hidraw2.
  std::vector<std::wstring> expected = {Path(L"vid_1a2c&pid_8b03&mi_00", 2)};
  for (int col = 1; col <= 7; ++col) {
    expected.push_back(Path(L"vid_1a2c&pid_8b03&mi_01&col0" + std::to_wstring(col), 10));
  }
  EXPECT_EQ(EnumeratedPaths(), expected);
}

TEST_F(HidrawTransportTest, InterfaceNumberComesFromUsbElseFromThePhysicalPath) {
  const struct {
    const char* what;
    std::string phys;
    // The decimal number after "input" becomes two hex digits, so input12 gives mi_0c. When the
    // tail is missing or has anything after the digits, the mi part is left out altogether.
    std::wstring ids;
  } cases[] = {
      {"input tail", "usb-0000:00:14.0-3/input1", L"vid_1a2c&pid_8b03&mi_01"},
      {"two-digit tail", "virtual/input12", L"vid_1a2c&pid_8b03&mi_0c"},
      {"no input tail", "11:22:33:44:55:66", L"vid_1a2c&pid_8b03"},
      {"tail with junk", "x/input1b", L"vid_1a2c&pid_8b03"},
      {"empty", "", L"vid_1a2c&pid_8b03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own tree and transport, so exactly one interface can be listed.
    FakeSysfs sysfs;
    FakeOtherHid device;
    device.phys = c.phys;
    device.descriptor = BootKeyboardDescriptor();
    sysfs.AddOther(0, device);
    HidrawTransport transport(sysfs.roots());
    auto interfaces = transport.Enumerate();
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(interfaces[0].path, L"\\\\?\\hid#" + c.ids + L"#" + sysfs.DevNode(0).wstring());
  }
}

TEST_F(HidrawTransportTest, DeviceWithBrokenDescriptorIsStillListedOnce) {
  FakeUsbHid device;
  device.vendorId = 0xABCD;
  device.productId = 0x00EF;
  device.interfaceNumber = 2;
  device.descriptor = {0x05, 0x01, 0x09, 0x06, 0xA1};  // cut inside the collection item
  sysfs_.AddUsb(0, device);
  // With no collection to number, the path has no col part. The ids are lower-case and padded to
  // four digits: 0x00EF becomes 00ef.
  EXPECT_EQ(EnumeratedPaths(), (std::vector<std::wstring>{Path(L"vid_abcd&pid_00ef&mi_02", 0)}));

  auto connection = transport_.Open(Path(L"vid_abcd&pid_00ef&mi_02", 0), kReadWrite);
  ASSERT_NE(connection, nullptr);
  HidCaps caps;
  // The open succeeds on identity alone; only the capabilities need a descriptor that can be
  // parsed.
  EXPECT_FALSE(connection->GetCaps(caps));
}

TEST_F(HidrawTransportTest, OpenAnswersForTheCollectionItNames) {
  AddKeyboard();
  auto connection = transport_.Open(Path(L"vid_1a2c&pid_8b03&mi_01&col07", 10), kReadWrite);
  ASSERT_NE(connection, nullptr);
  HidCaps caps;
  ASSERT_TRUE(connection->GetCaps(caps));
  EXPECT_EQ(caps.usagePage, 0xFF02);
  EXPECT_EQ(caps.usage, 0x03);
  // As in the Windows HID capabilities, a length counts the leading report number byte, and 0
  // means the collection has no report of that kind.
  EXPECT_EQ(caps.featureReportByteLength, 8);
  EXPECT_EQ(caps.inputReportByteLength, 0);

  HidAttributes attributes;
  ASSERT_TRUE(connection->GetAttributes(attributes));
  EXPECT_EQ(attributes.vendorId, 0x1a2c);
  EXPECT_EQ(attributes.productId, 0x8b03);
  EXPECT_EQ(attributes.versionNumber, 0x0105);
  // AddKeyboard sets none of these strings, nor the ids and version above; they are the defaults
  // of FakeUsbHid, and changing those breaks this test.
  EXPECT_EQ(connection->Manufacturer(), L"Maker");
  EXPECT_EQ(connection->Product(), L"Gaming Keyboard");
  EXPECT_EQ(connection->SerialNumber(), L"SN0001");

  // Another collection of the same node, named in capitals as Windows allows.
  auto first = transport_.Open(Path(L"VID_1A2C&PID_8B03&MI_01&COL01", 10), kReadWrite);
  ASSERT_NE(first, nullptr);
  // caps still holds the answers for col07, so the 0 expected for the feature length also shows
  // that the old 8 was overwritten.
  ASSERT_TRUE(first->GetCaps(caps));
  EXPECT_EQ(caps.usagePage, 0x01);
  EXPECT_EQ(caps.usage, 0x80);
  EXPECT_EQ(caps.inputReportByteLength, 2);
  EXPECT_EQ(caps.featureReportByteLength, 0);
}

TEST_F(HidrawTransportTest, StringsFallBackToTheHidIdentityOffUsb) {
  FakeOtherHid device;
  device.name = "Wireless Keyboard \xE9\x94\xAE";  // UTF-8 for U+952E
  device.uniq = "aa:bb";
  device.phys = "bt/input0";
  device.descriptor = BootKeyboardDescriptor();
  sysfs_.AddOther(4, device);
  auto connection = transport_.Open(Path(L"vid_1a2c&pid_8b03&mi_00", 4), kReadWrite);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->Product(), L"Wireless Keyboard \u952E");
  EXPECT_EQ(connection->SerialNumber(), L"aa:bb");
  // An absent manufacturer is reported as no value, not as an empty string.
  EXPECT_EQ(connection->Manufacturer(), std::nullopt);
  HidAttributes attributes;
  ASSERT_TRUE(connection->GetAttributes(attributes));
  EXPECT_EQ(attributes.versionNumber, 0);
}

TEST_F(HidrawTransportTest, RefusesPathsThatNameNoPresentCollectionOrNoHidrawNode) {
  AddKeyboard();
  // The file exists, so its case is refused for its name and not because nothing is there.
  std::ofstream(sysfs_.roots().dev / "notraw") << "x";
  const std::wstring dev = sysfs_.roots().dev.wstring();
  // Most rows change one part of a path that opens, col07 on hidraw10. col08 is one past the last
  // collection; hidraw010 has the right number but not the exact node name; a node with one
  // collection has no col part, so even col01 names nothing there.
  const struct {
    const char* what;
    std::wstring path;
  } cases[] = {
      {"collection not present", Path(L"vid_1a2c&pid_8b03&mi_01&col08", 10)},
      {"other vendor", Path(L"vid_1a2d&pid_8b03&mi_01&col07", 10)},
      {"wrong interface", Path(L"vid_1a2c&pid_8b03&mi_00&col07", 10)},
      {"collection on a one-collection node", Path(L"vid_1a2c&pid_8b03&mi_00&col01", 2)},
      {"node not present", Path(L"vid_1a2c&pid_8b03&mi_01&col07", 11)},
      {"not a hidraw node", L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#" + dev + L"/notraw"},
      {"leading zero", L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#" + dev + L"/hidraw010"},
      {"climbs out", L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#" + dev + L"/../dev/hidraw10"},
      {"outside the device root", L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#/etc/hidraw10"},
      {"no prefix", L"hid#vid_1a2c&pid_8b03&mi_01&col07#" + dev + L"/hidraw10"},
      {"empty", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(transport_.Open(c.path, kReadWrite), nullptr);
  }
}

TEST_F(HidrawTransportTest, QueryOnlyOpenWorksWhenTheNodeCannotBeOpened) {
  AddKeyboard(FakeSysfs::Node::kNone);
  const std::wstring path = Path(L"vid_1a2c&pid_8b03&mi_01&col07", 10);
  // A refused open returns no connection to ask, so its reason is kept apart from any connection.
  // Clearing it first proves that the text below comes from this open.
  SetLastOpenError({});
  EXPECT_EQ(transport_.Open(path, kReadWrite), nullptr);
  EXPECT_EQ(LastOpenError(), "open " + sysfs_.DevNode(10).string() + ": No such file or directory");
  EXPECT_EQ(transport_.Open(path, kGenericRead), nullptr);

  // With only the share bits set the node is not opened, and sysfs alone answers.
  auto query = transport_.Open(path, kShareRead | kShareWrite);
  ASSERT_NE(query, nullptr);
  HidCaps caps;
  ASSERT_TRUE(query->GetCaps(caps));
  EXPECT_EQ(caps.featureReportByteLength, 8);
  uint8_t report[8] = {7};
  EXPECT_FALSE(query->GetFeature(report, sizeof(report)));
  EXPECT_FALSE(query->SetFeature(report, sizeof(report)));
  // The text belongs to the latest failure, SetFeature, and not to the GetFeature before it. It
  // gives a reason of its own, as no system call was made.
  EXPECT_EQ(query->LastError(), "HIDIOCSFEATURE: opened for queries only");
  EXPECT_EQ(query->ReadInput(report, sizeof(report), 0), 0);
}

TEST_F(HidrawTransportTest, FeatureReportsFailOnANodeThatIsNoHidDevice) {
  AddKeyboard();
  auto connection = transport_.Open(Path(L"vid_1a2c&pid_8b03&mi_01&col07", 10), kReadWrite);
  ASSERT_NE(connection, nullptr);
  // Byte 0 is the report number 7 and seven data bytes follow, which makes the 8 in the messages
  // below. The node is a plain file, so it opens but rejects the HID requests with ENOTTY.
  uint8_t report[8] = {7, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(connection->LastError(), "");
  EXPECT_FALSE(connection->SetFeature(report, sizeof(report)));
  // The system's own reason, with the call and the node.
  EXPECT_EQ(connection->LastError(),
            "HIDIOCSFEATURE(8) on " + sysfs_.DevNode(10).string() + ": " + std::strerror(ENOTTY));
  EXPECT_FALSE(connection->GetFeature(report, sizeof(report)));
  EXPECT_EQ(connection->LastError(),
            "HIDIOCGFEATURE(8) on " + sysfs_.DevNode(10).string() + ": " + std::strerror(ENOTTY));
  EXPECT_FALSE(connection->GetFeature(nullptr, 8));
  EXPECT_FALSE(connection->GetFeature(report, 0));
}

// Input reports arrive through a FIFO standing in for the node.
class HidrawReportsTest : public HidrawTransportTest {
 protected:
  // In AddKeyboard only interface 1 gets the FIFO. A second keyboard on another port therefore
  // supplies a FIFO whose reports have no number.
  void SetUp() override {
    AddKeyboard(FakeSysfs::Node::kFifo);
    FakeUsbHid plain;
    plain.port = "1-3";
    plain.descriptor = BootKeyboardDescriptor();
    sysfs_.AddUsb(3, plain, FakeSysfs::Node::kFifo);
  }

  // Puts bytes into the node as the device would hand over one report.
  void Deliver(unsigned hidraw, std::vector<uint8_t> report) {
    // Opening a FIFO for writing without blocking fails while nobody has it open for reading, so
    // the connection must be opened before the first delivery.
    const int fd = open(sysfs_.DevNode(hidraw).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Unlike a hidraw node, a FIFO keeps no borders between reports. Each one must be read before
    // the next is delivered, or the two would run together.
    ASSERT_EQ(write(fd, report.data(), report.size()), static_cast<ssize_t>(report.size()));
    close(fd);
  }
};

TEST_F(HidrawReportsTest, ReadKeepsOnlyTheCollectionsOwnReports) {
  auto vendor = transport_.Open(Path(L"vid_1a2c&pid_8b03&mi_01&col05", 10), kReadWrite);
  ASSERT_NE(vendor, nullptr);
  uint8_t buffer[64] = {};

  Deliver(10, {2, 0xE9, 0x00});  // the consumer collection's report
  // The report is taken from the node and dropped because its number is 2, not 5; the caller sees
  // the same 0 as for a timeout.
  EXPECT_EQ(vendor->ReadInput(buffer, sizeof(buffer), 50), 0);

  Deliver(10, {5, 0xAA, 0xBB});
  ASSERT_EQ(vendor->ReadInput(buffer, sizeof(buffer), 1000), 3);
  EXPECT_EQ(buffer[0], 5);
  EXPECT_EQ(buffer[1], 0xAA);
  EXPECT_EQ(buffer[2], 0xBB);

  // A short buffer takes the start of the report.
  Deliver(10, {5, 1, 2, 3, 4});
  ASSERT_EQ(vendor->ReadInput(buffer, 2, 1000), 2);
  EXPECT_EQ(buffer[1], 1);
}

TEST_F(HidrawReportsTest, UnnumberedReportsGetALeadingZero) {
  auto keyboard = transport_.Open(Path(L"vid_1a2c&pid_8b03&mi_00", 3), kReadWrite);
  ASSERT_NE(keyboard, nullptr);
  Deliver(3, {0x02, 0x00, 0x04, 0, 0, 0, 0, 0});
  // The 0xFF shows that the leading zero is really written and was not there before.
  uint8_t buffer[9] = {0xFF};
  // Eight bytes from the device become nine, each moved up by one: the 0x04 sent at index 2
  // arrives at index 3.
  ASSERT_EQ(keyboard->ReadInput(buffer, sizeof(buffer), 1000), 9);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 0x02);
  EXPECT_EQ(buffer[3], 0x04);
}

TEST_F(HidrawReportsTest, ReadTimesOutWithNothingAndWriteReachesTheNode) {
  auto vendor = transport_.Open(Path(L"vid_1a2c&pid_8b03&mi_01&col06", 10), kReadWrite);
  ASSERT_NE(vendor, nullptr);
  uint8_t buffer[16];
  EXPECT_EQ(vendor->ReadInput(buffer, sizeof(buffer), 0), 0);
  EXPECT_EQ(vendor->ReadInput(buffer, sizeof(buffer), 20), 0);

  const uint8_t output[16] = {6, 0x10, 0x20};
  ASSERT_EQ(vendor->WriteOutput(output, sizeof(output), 1000), 16);
  // Read while the connection is still open, since a FIFO loses its unread bytes once every end is
  // closed. Without blocking, a write that never arrived fails the test instead of hanging it.
  const int fd = open(sysfs_.DevNode(10).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  uint8_t seen[32] = {};
  // The buffer is larger than the report, so surplus bytes would show up in the count.
  EXPECT_EQ(read(fd, seen, sizeof(seen)), 16);
  close(fd);
  EXPECT_EQ(seen[0], 6);
  EXPECT_EQ(seen[2], 0x20);
}

}  // namespace
}  // namespace kestrava::platform

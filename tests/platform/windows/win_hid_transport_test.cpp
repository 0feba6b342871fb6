// The system's HID interfaces through SetupAPI and hid.dll, on whatever devices the machine
// has (Wine lists two virtual ones of its own): every path has the interface form, carries the
// identity that its attributes report, and opens for queries; paths of any other form are
// never opened.
#include "platform/windows/win_hid_transport.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <setupapi.h>

#include <fstream>

#include "device/hid_discovery.h"
#include "platform/windows/system_error_text.h"
#include "tests/support/temp_folder.h"

namespace kestrava::platform {
namespace {

constexpr uint32_t kQueryOnly = kShareRead | kShareWrite;

TEST(WinHidTransportTest, PresentInterfacesCarryTheIdentityTheyReport) {
  WinHidTransport transport;
  const std::vector<HidInterface> interfaces = transport.Enumerate();
  if (interfaces.empty()) GTEST_SKIP() << "this machine has no HID interfaces";
  size_t parsed = 0;
  for (const HidInterface& present : interfaces) {
    SCOPED_TRACE(::testing::PrintToString(present.path));
    EXPECT_TRUE(WinHidTransport::IsHidInterfacePath(present.path));
    EXPECT_NE(present.flags & SPINT_ACTIVE, 0u);

    const std::optional<device::HidPathIds> ids = device::ParseHidPath(present.path);
    std::unique_ptr<HidConnection> query = transport.Open(present.path, kQueryOnly);
    ASSERT_NE(query, nullptr);
    HidAttributes attributes;
    ASSERT_TRUE(query->GetAttributes(attributes));
    // Interfaces of USB devices (and Wine's virtual ones) name vid and pid; a few kinds of
    // device (I2C, some Bluetooth) do not.
    if (ids) {
      ++parsed;
      EXPECT_EQ(ids->vid, attributes.vendorId);
      EXPECT_EQ(ids->pid, attributes.productId);
    }
    HidCaps caps;
    ASSERT_TRUE(query->GetCaps(caps));
    EXPECT_NE(caps.usagePage, 0);
  }
  EXPECT_GT(parsed, 0u) << "no interface path carried a vid and pid";
}

TEST(WinHidTransportTest, OpensOnlyHidInterfacePaths) {
  const struct {
    std::wstring path;
    bool accepted;
  } cases[] = {
      {L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#7&2a&0&0006#{4d1e55b2-f16f-11cf-88cb-"
       L"001111000030}",
       true},
      {L"\\\\?\\HID#VID_1A2C&PID_8B03#1", true},
      {L"\\\\?\\hid#", false},
      {L"\\\\?\\usb#vid_1a2c&pid_8b03#5", false},
      {L"\\\\?\\hid#vid_1a2c&pid_8b03\\..\\..\\C:\\Windows\\win.ini", false},
      {L"\\\\?\\hid#vid_1a2c/x", false},
      {L"C:\\hid#vid_1a2c&pid_8b03&mi_01&col07", false},
      {L"hid#vid_1a2c&pid_8b03&mi_01&col07", false},
      {std::wstring(L"\\\\?\\hid#vid_1a2c\0x", 18), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.path));
    EXPECT_EQ(WinHidTransport::IsHidInterfacePath(c.path), c.accepted);
  }

  // A real file whose name has the identity in it stays closed.
  testing::TempFolder folder;
  const std::filesystem::path file = folder.Path() / "hid#vid_1a2c&pid_8b03&mi_01&col07";
  std::ofstream(file) << "not a device";
  WinHidTransport transport;
  EXPECT_EQ(transport.Open(file.wstring(), kGenericRead | kGenericWrite | kQueryOnly), nullptr);
  EXPECT_EQ(transport.Open(L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#absent#{x}",
                           kGenericRead | kGenericWrite | kQueryOnly),
            nullptr);
}

// A refused open and a failed report keep the call and the system's own text with its code.
TEST(WinHidTransportTest, FailuresKeepTheCallAndTheSystemsText) {
  const std::string code = "(error " + std::to_string(ERROR_ACCESS_DENIED) + ")";
  const std::string denied = SystemErrorText(ERROR_ACCESS_DENIED);
  EXPECT_GT(denied.size(), code.size() + 1) << "the system's message comes first: " << denied;
  EXPECT_EQ(denied.substr(denied.size() - code.size()), code);
  EXPECT_EQ(denied.find('\n'), std::string::npos);
  EXPECT_EQ(SystemErrorText(0x2000FFFF), "(error 536936447)") << "a code without a message";

  WinHidTransport transport;
  SetLastOpenError({});
  EXPECT_EQ(transport.Open(L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#absent#{x}",
                           kGenericRead | kGenericWrite | kQueryOnly),
            nullptr);
  const std::string opened = LastOpenError();
  EXPECT_EQ(opened.rfind("CreateFileW \\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#absent#{x}: ", 0),
            0u)
      << opened;
  EXPECT_NE(opened.find("(error "), std::string::npos) << opened;

  // A query-only handle on a present interface takes no reports.
  const std::vector<HidInterface> interfaces = transport.Enumerate();
  if (interfaces.empty()) GTEST_SKIP() << "this machine has no HID interfaces";
  std::unique_ptr<HidConnection> query = transport.Open(interfaces.front().path, kQueryOnly);
  ASSERT_NE(query, nullptr);
  uint8_t report[8] = {7};
  if (query->SetFeature(report, sizeof report)) GTEST_SKIP() << "the device took the report";
  const std::string failed = query->LastError();
  EXPECT_EQ(failed.rfind("HidD_SetFeature: ", 0), 0u) << failed;
  EXPECT_NE(failed.find("(error "), std::string::npos) << failed;
}

}  // namespace
}  // namespace kestrava::platform

// The identity read from interface paths: fields, their order, optional parts and case.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "device/hid_discovery.h"

namespace kestrava::device {
namespace {

struct PathCase {
  const wchar_t* path;
  std::optional<HidPathIds> expected;
};

TEST(ParseHidPath, ReadsTheIdentityOfPaths) {
  const PathCase cases[] = {
      {LR"(\\?\hid#vid_1a2c&pid_8b03&mi_01&col07#8&2d8e6b1c&0&0006#{4d1e55b2-f16f-11cf-88cb-001111000030})",
       HidPathIds{0x1A2C, 0x8B03, 1, 7}},
      {LR"(\\?\HID#VID_1A2C&PID_8B03&MI_01&COL07#8&2D8E6B1C&0&0006#{4D1E55B2-F16F-11CF-88CB-001111000030})",
       HidPathIds{0x1A2C, 0x8B03, 1, 7}},
      {L"\\\\?\\hid#vid_1a2c&pid_8b03#7&1234", HidPathIds{0x1A2C, 0x8B03, -1, -1}},
      {L"hid#vid_1a2c&pid_8b03&mi_12", HidPathIds{0x1A2C, 0x8B03, 0x12, -1}},
      {L"hid#vid_1a2c&pid_8b03&col02", HidPathIds{0x1A2C, 0x8B03, -1, 2}},
      // The revision is skipped, and the fields after it still count.
      {L"hid#vid_1a2c&pid_8b03&rev_0105&mi_01&col07", HidPathIds{0x1A2C, 0x8B03, 1, 7}},
      // Optional parts only in their order: a collection before the interface hides the latter.
      {L"hid#vid_1a2c&pid_8b03&col07&mi_01", HidPathIds{0x1A2C, 0x8B03, -1, 7}},
      // An optional part with too few characters is not there at all.
      {L"hid#vid_1a2c&pid_8b03&mi_1#x", HidPathIds{0x1A2C, 0x8B03, -1, -1}},
      {L"hid#vid_1a2c&pid_8b03&rev_01&mi_01", HidPathIds{0x1A2C, 0x8B03, -1, -1}},
      // Letters that are no hexadecimal digits end the number but still fill the field.
      {L"hid#vid_1g2c&pid_zzzz&mi_0x&colq7", HidPathIds{0x1, 0, 0, 0}},
      // The first place where the whole identity occurs wins.
      {L"hid#vid_12&hid#vid_0001&pid_0002&mi_03", HidPathIds{1, 2, 3, -1}},
      {L"usb#hid#vid_045e&pid_07a5&mi_00", HidPathIds{0x045E, 0x07A5, 0, -1}},
      // Missing pieces of the identity itself.
      {L"", std::nullopt},
      {L"hid#vid_1a2c", std::nullopt},
      {L"hid#vid_1a2c&mi_01&col07", std::nullopt},
      {L"hid#vid_1a2&pid_8b03", std::nullopt},
      {L"hid#vid_1a2c&pid_8b0", std::nullopt},
      {L"hid#vid_1a-c&pid_8b03", std::nullopt},
      {L"usb#vid_1a2c&pid_8b03&mi_01", std::nullopt},
      {L"/dev/hidraw3", std::nullopt},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "path " << std::string(c.path, c.path + std::wcslen(c.path)));
    const std::optional<HidPathIds> ids = ParseHidPath(c.path);
    ASSERT_EQ(ids.has_value(), c.expected.has_value());
    if (!ids) continue;
    EXPECT_EQ(ids->vid, c.expected->vid);
    EXPECT_EQ(ids->pid, c.expected->pid);
    EXPECT_EQ(ids->interfaceNumber, c.expected->interfaceNumber);
    EXPECT_EQ(ids->subdevice, c.expected->subdevice);
  }
}

TEST(FormatGuid, WritesTheHidClassInRegistryForm) {
  EXPECT_EQ(FormatGuid(kHidInterfaceClassGuid), L"4D1E55B2-F16F-11CF-88CB-001111000030");
}

}  // namespace
}  // namespace kestrava::device

// A hidraw node that refuses us: the user is told which device and how to install the udev rule,
// once per node until it opens again, and only for permission errors. The real refusal is
// produced by an unprivileged child opening a node it may not write.
#include "platform/linux/hidraw_access_report.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/linux/hidraw_transport.h"
#include "tests/platform/descriptor_builder.h"
#include "tests/platform/fake_sysfs.h"
#include "tests/support/unprivileged_child.h"

namespace kestrava::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

HidrawNode ConfigurationInterface() {
  HidrawNode node;
  node.name = "hidraw3";
  node.vendorId = 0x1a2c;
  node.productId = 0x8b03;
  node.interfaceNumber = 1;
  return node;
}

class ReportOutput {
 public:
  ReportOutput() : file_(open_memstream(&data_, &size_)), report_(file_) {}
  ~ReportOutput() {
    std::fclose(file_);
    std::free(data_);
  }
  HidrawAccessReport& Report() { return report_; }
  std::string Text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
  HidrawAccessReport report_;
};

TEST(HidrawAccessReport, ExplainsThePermissionErrorsOncePerNodeUntilItOpens) {
  ReportOutput out;
  const HidrawNode node = ConfigurationInterface();
  out.Report().OpenFailed(node, "/dev/hidraw3", EACCES);
  const std::string first = out.Text();
  EXPECT_THAT(first, HasSubstr("cannot open /dev/hidraw3 (HID device 1a2c:8b03, interface 1): "
                               "Permission denied."));
  EXPECT_THAT(first, HasSubstr("/usr/lib/udev/rules.d/70-kestrava.rules"));
  EXPECT_THAT(first, HasSubstr("sudo udevadm control --reload-rules && sudo udevadm trigger"));
  // Every line says who speaks.
  std::istringstream lines(first);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind(std::string(program_invocation_short_name) + ": ", 0), 0u) << line;
  }

  out.Report().OpenFailed(node, "/dev/hidraw3", EACCES);  // the enumeration, then the open
  EXPECT_EQ(out.Text(), first);
  out.Report().OpenFailed(node, "/dev/hidraw4", EPERM);  // renumbered after a replug
  EXPECT_THAT(out.Text().substr(first.size()), HasSubstr("cannot open /dev/hidraw4"));
  const size_t before = out.Text().size();
  out.Report().Opened("/dev/hidraw3");
  out.Report().OpenFailed(node, "/dev/hidraw3", EACCES);  // the rule went away again
  EXPECT_GT(out.Text().size(), before);
}

TEST(HidrawAccessReport, OtherFailuresAreNotExplained) {
  ReportOutput out;
  for (int error : {ENOENT, ENODEV, EBUSY, EIO}) {
    SCOPED_TRACE(error);
    out.Report().OpenFailed(ConfigurationInterface(), "/dev/hidraw3", error);
  }
  EXPECT_EQ(out.Text(), "");
}

TEST(HidrawAccessReport, NodeWithoutPermissionIsExplainedOnStandardError) {
  testing::FakeSysfs sysfs;
  testing::FakeUsbHid vendor;
  vendor.interfaceNumber = 1;
  vendor.descriptor = testing::VendorInterfaceDescriptor();
  sysfs.AddUsb(10, vendor);
  // Readable for everyone, writable by its owner only: root's node as udev leaves it without
  // our rule. A child that is not root keeps the mode from helping it.
  if (!kestrava::testing::ChildDropsRoot()) {
    std::filesystem::permissions(sysfs.DevNode(10), std::filesystem::perms::owner_read);
  }
  const std::wstring path =
      L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#" + sysfs.DevNode(10).wstring();
  const std::filesystem::path said = sysfs.root() / "stderr.txt";
  // The child reads the tree and writes what it says into a file made for it here.
  constexpr auto kEveryoneReads = static_cast<std::filesystem::perms>(0755);
  constexpr auto kEveryoneWrites = static_cast<std::filesystem::perms>(0666);
  std::filesystem::permissions(sysfs.root(), kEveryoneReads);
  std::ofstream(said).close();
  std::filesystem::permissions(said, kEveryoneWrites);
  HidrawTransport transport(sysfs.roots());

  const std::string answer = kestrava::testing::RunUnprivileged([&]() -> std::string {
    const int err = open(said.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (err < 0 || dup2(err, STDERR_FILENO) < 0) return "no file for standard error";
    if (transport.Open(path, kGenericRead | kGenericWrite | kShareRead | kShareWrite)) {
      return "opened a node it may not write";
    }
    // The capabilities still come from sysfs, and that asks for no explanation.
    if (!transport.Open(path, kShareRead | kShareWrite)) return "query-only open failed";
    return "";
  });
  EXPECT_EQ(answer, "");
  std::ifstream in(said);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr("cannot open " + sysfs.DevNode(10).string() +
                                    " (HID device 1a2c:8b03, interface 1): Permission denied."));
  EXPECT_THAT(text.str(), HasSubstr("70-kestrava.rules"));
}

}  // namespace
}  // namespace kestrava::platform

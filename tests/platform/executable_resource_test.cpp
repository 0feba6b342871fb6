// The executable's own resources, embedded by CMake as the updater embeds its firmware image:
// found by type (in any letter case) and number, with every byte; absent ones reported as such.
#include "platform/executable_resource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace kestrava::platform {
namespace {

// The numbers the test executable carries (tests/platform/CMakeLists.txt).
constexpr unsigned kImageId = 115;
constexpr unsigned kAbsentId = 116;
// The smallest firmware image the updater accepts.
constexpr size_t kImageSize = 24320;

std::vector<uint8_t> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

TEST(ExecutableResourceTest, FindsEveryByteOfAnEmbeddedFile) {
  const std::vector<uint8_t> expected = FileBytes(KESTRAVA_TEST_RESOURCE_FILE);
  ASSERT_EQ(expected.size(), kImageSize);
  for (const char* type : {"bin", "BIN", "Bin"}) {
    SCOPED_TRACE(type);
    const ExecutableResource resource = LoadExecutableResource(type, kImageId);
    EXPECT_EQ(resource.status, ResourceStatus::kLoaded);
    EXPECT_EQ(resource.bytes, expected);
  }
}

TEST(ExecutableResourceTest, ReportsAbsentResources) {
  const struct {
    const char* type;
    unsigned id;
    ResourceStatus status;
  } cases[] = {
      {"bin", kAbsentId, ResourceStatus::kNotFound},
      {"data", kImageId, ResourceStatus::kNotFound},
      {"bi", kImageId, ResourceStatus::kNotFound},
      {"", kImageId, ResourceStatus::kNotFound},
      {"bin", kImageId + 0x10000, ResourceStatus::kNotFound},  // not a 16-bit number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.id));
    const ExecutableResource resource = LoadExecutableResource(c.type, c.id);
    EXPECT_EQ(resource.status, c.status);
    EXPECT_TRUE(resource.bytes.empty());
  }
}

}  // namespace
}  // namespace kestrava::platform

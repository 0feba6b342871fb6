// Report descriptors: top-level collections, their usages, report ids and report lengths, and
// descriptors that are broken in the ways devices and fuzzers break them.
#include "platform/linux/report_descriptor.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/platform/descriptor_builder.h"

namespace kestrava::platform {
namespace {

using testing::BootKeyboardDescriptor;
using testing::DescriptorBuilder;
using testing::VendorInterfaceDescriptor;

// Feeds HID report descriptors to ReportDescriptor::Parse and checks the top-level collections
// that come out: usage page, usage, report ids, and one byte length each for input, output and
// feature reports. Well-formed input comes from DescriptorBuilder or the two ready-made
// descriptors; broken and random input is raw bytes. This helper hands a vector over as pointer
// and length, while the random test calls the parser directly on heap buffers. Tests assert the
// number of collections before indexing into them, because a failed ASSERT leaves the test body
// and so prevents a read past the end of the vector.
ReportDescriptor Parse(const std::vector<uint8_t>& bytes) {
  return ReportDescriptor::Parse(bytes.data(), bytes.size());
}

TEST(ReportDescriptorTest, BootKeyboardIsOneCollectionWithoutReportIds) {
  const ReportDescriptor parsed = Parse(BootKeyboardDescriptor());
  EXPECT_TRUE(parsed.wellFormed);
  EXPECT_FALSE(parsed.usesReportIds);
  ASSERT_EQ(parsed.collections.size(), 1u);
  const TopLevelCollection& keyboard = parsed.collections[0];
  EXPECT_EQ(keyboard.usagePage, 0x01);
  EXPECT_EQ(keyboard.usage, 0x06);
  // 8 bytes in and 1 byte out, each with the leading report byte (0 here).
  EXPECT_EQ(keyboard.inputReportByteLength, 9);
  EXPECT_EQ(keyboard.outputReportByteLength, 2);
  // A kind without reports has length 0, not 1: the leading byte is counted only where there is a
  // report to lead.
  EXPECT_EQ(keyboard.featureReportByteLength, 0);
  // The id list stays empty although the input length is 9, so an empty list means "no reports"
  // only when usesReportIds is true. The random test relies on this distinction.
  EXPECT_TRUE(keyboard.inputReportIds.empty());
}

TEST(ReportDescriptorTest, VendorInterfaceHasSevenCollectionsAndOnlyTheLastHasFeatures) {
  const ReportDescriptor parsed = Parse(VendorInterfaceDescriptor());
  EXPECT_TRUE(parsed.wellFormed);
  EXPECT_TRUE(parsed.usesReportIds);
  // Must stay an ASSERT: the loop below uses the index of a parsed collection to pick a row of
  // expected, which has exactly seven.
  ASSERT_EQ(parsed.collections.size(), 7u);

  // Lengths include the leading id byte, so the 16 expected for output id 6 stands for 15 bytes of
  // data. Rows are in descriptor order, which the parser has to preserve.
  const struct {
    uint16_t usagePage, usage, input, output, feature;
    std::vector<uint8_t> inputIds, outputIds, featureIds;
  } expected[] = {
      {0x01, 0x80, 2, 0, 0, {1}, {}, {}},
      {0x0C, 0x01, 3, 0, 0, {2}, {}, {}},
      {0x01, 0x06, 16, 0, 0, {3}, {}, {}},
      {0x01, 0x02, 5, 0, 0, {4}, {}, {}},  // a nested physical collection adds to its report
      {0xFF00, 0x01, 32, 0, 0, {5}, {}, {}},
      {0xFF01, 0x02, 0, 16, 0, {}, {6}, {}},
      {0xFF02, 0x03, 0, 0, 8, {}, {}, {7}},
  };
  for (size_t i = 0; i < parsed.collections.size(); ++i) {
    // Counted from 1 in the failure message, so "collection 1" is row 0 of the table.
    SCOPED_TRACE("collection " + std::to_string(i + 1));
    const TopLevelCollection& c = parsed.collections[i];
    EXPECT_EQ(c.usagePage, expected[i].usagePage);
    EXPECT_EQ(c.usage, expected[i].usage);
    EXPECT_EQ(c.inputReportByteLength, expected[i].input);
    EXPECT_EQ(c.outputReportByteLength, expected[i].output);
    EXPECT_EQ(c.featureReportByteLength, expected[i].feature);
    EXPECT_EQ(c.inputReportIds, expected[i].inputIds);
    EXPECT_EQ(c.outputReportIds, expected[i].outputIds);
    EXPECT_EQ(c.featureReportIds, expected[i].featureIds);
  }
}

TEST(ReportDescriptorTest, ReportLengthIsTheLongestReportOfItsKind) {
  // Two feature reports in one collection; items of one id add up across the collection.
  const ReportDescriptor parsed = Parse(DescriptorBuilder()
                                            .UsagePage(0xFF00)
                                            .Usage(0x01)
                                            .Application()
                                            .ReportId(9)
                                            .Fields(8, 3)
                                            .Feature()
                                            .ReportId(8)
                                            .Fields(8, 10)
                                            .Feature()
                                            .ReportId(9)
                                            .Fields(4, 2)
                                            .Feature()
                                            .EndCollection()
                                            .bytes());
  ASSERT_EQ(parsed.collections.size(), 1u);
  // Id 9 gathers 8*3 + 4*2 = 32 bits, which is 4 bytes, or 5 with the id byte. Id 8 has 8*10 = 80
  // bits, which is 10 bytes, or 11 with the id byte. The longer one wins; the two are not summed.
  EXPECT_EQ(parsed.collections[0].featureReportByteLength, 11);
  // Ids come out ascending and without duplicates, although 9 is declared first and selected
  // twice.
  EXPECT_EQ(parsed.collections[0].featureReportIds, (std::vector<uint8_t>{8, 9}));
}

// Covers two kinds of parser state: field size and count, which Push saves and Pop restores, and
// the usage page, which a usage carrying its own page overrides for that usage alone.
TEST(ReportDescriptorTest, PushPopAndUsagesThatCarryTheirPage) {
  const ReportDescriptor parsed = Parse(DescriptorBuilder()
                                            .UsagePage(0x01)
                                            .ExtendedUsage(0x000C, 0x0001)
                                            .Application()
                                            .Fields(8, 2)
                                            .Push()
                                            .Fields(16, 4)
                                            .Input()
                                            .Pop()
                                            .Input()
                                            .EndCollection()
                                            .UsageMinimum(0x05)
                                            .Application()
                                            .Fields(1, 8)
                                            .Output()
                                            .EndCollection()
                                            .bytes());
  EXPECT_TRUE(parsed.wellFormed);
  ASSERT_EQ(parsed.collections.size(), 2u);
  EXPECT_EQ(parsed.collections[0].usagePage, 0x0C);
  EXPECT_EQ(parsed.collections[0].usage, 0x01);
  // The first Input uses the pushed-over 16*4 bits = 8 bytes. Pop brings back 8*2 bits = 2 bytes
  // for the second, and the leading byte makes 11. Without the restore the second Input would add
  // 8 again and give 17.
  EXPECT_EQ(parsed.collections[0].inputReportByteLength, 8 + 2 + 1);
  // Back to page 0x01: the 0x0C carried by the first collection's usage must not leak into the
  // current page. The usage itself is taken from UsageMinimum, as no single usage was given.
  EXPECT_EQ(parsed.collections[1].usagePage, 0x01);
  EXPECT_EQ(parsed.collections[1].usage, 0x05);
  EXPECT_EQ(parsed.collections[1].outputReportByteLength, 2);
}

TEST(ReportDescriptorTest, OnlyApplicationCollectionsAtTheOuterLevelCount) {
  const ReportDescriptor parsed = Parse(DescriptorBuilder()
                                            .UsagePage(0x01)
                                            .Usage(0x01)
                                            .Physical()
                                            .Fields(8, 4)
                                            .Input()
                                            .EndCollection()
                                            .Usage(0x02)
                                            .Application()
                                            .Usage(0x03)
                                            .Application()  // nested: not top-level
                                            .Fields(8, 2)
                                            .Input()
                                            .EndCollection()
                                            .EndCollection()
                                            .bytes());
  ASSERT_EQ(parsed.collections.size(), 1u);
  EXPECT_EQ(parsed.collections[0].usage, 0x02);
  // The nested collection's 2 bytes count towards the outer one, plus the leading byte. The 4
  // bytes in the physical collection before it belong to no top-level collection and must not show
  // up here, or the length would be 7.
  EXPECT_EQ(parsed.collections[0].inputReportByteLength, 3);
}

TEST(ReportDescriptorTest, BrokenDescriptorsKeepWhatCameBeforeTheBreak) {
  // An intact collection that the cases put in front of their damage. Its usage 0x06 is what the
  // loop looks for to prove that it survived.
  const std::vector<uint8_t> good = DescriptorBuilder()
                                        .UsagePage(0x01)
                                        .Usage(0x06)
                                        .Application()
                                        .Fields(8, 8)
                                        .Input()
                                        .EndCollection()
                                        .bytes();
  // Works on a copy, so good stays unchanged from one case to the next.
  auto with = [&](std::vector<uint8_t> tail) {
    std::vector<uint8_t> bytes = good;
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  // The last field is how many collections must remain. It is 2 for the collection that never
  // ends, since an unclosed collection is still reported, and 0 where nothing complete precedes
  // the break.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t collections;
  } cases[] = {
      {"item cut short", with({0x06, 0x00}), 1},
      {"long item cut short", with({0xFE, 0x10, 0x00, 0x01}), 1},
      {"end without collection", with({0xC0}), 1},
      {"pop without push", with({0xB4}), 1},
      {"report id 0", with({0x85, 0x00}), 1},
      {"collection never ended", with({0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}),
       2},
      {"only a prefix", {0x05}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ReportDescriptor parsed = Parse(c.bytes);
    // Damage is reported through this flag alone; the collections read so far are still returned,
    // so a caller that needs an intact descriptor has to check it.
    EXPECT_FALSE(parsed.wellFormed);
    ASSERT_EQ(parsed.collections.size(), c.collections);
    // The case that expects no collections has no element 0 to look at.
    if (c.collections > 0) {
      EXPECT_EQ(parsed.collections[0].usage, 0x06);
    }
  }
}

// One product of these values, (2^32 - 1)^2, still fits in 64 bits, but the sum of two does not.
// The second Input therefore catches a total that wraps round to a small length instead of
// stopping at the cap.
TEST(ReportDescriptorTest, HugeReportsAreCappedAtTheLongestLengthThatFits) {
  const ReportDescriptor parsed = Parse(DescriptorBuilder()
                                            .UsagePage(0x01)
                                            .Usage(0x06)
                                            .Application()
                                            .Fields(0xFFFFFFFF, 0xFFFFFFFF)
                                            .Input()
                                            .Fields(0xFFFFFFFF, 0xFFFFFFFF)
                                            .Input()
                                            .EndCollection()
                                            .bytes());
  ASSERT_EQ(parsed.collections.size(), 1u);
  EXPECT_EQ(parsed.collections[0].inputReportByteLength, 0xFFFF);
}

TEST(ReportDescriptorTest, LongItemsAreSkipped) {
  // The long item comes first, so a parser that skipped the wrong number of bytes would lose its
  // place and misread the keyboard descriptor behind it. The length of 9 is the same as without
  // the long item.
  std::vector<uint8_t> bytes = {0xFE, 0x02, 0x10, 0xAA, 0xBB};
  const std::vector<uint8_t> rest = BootKeyboardDescriptor();
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  const ReportDescriptor parsed = Parse(bytes);
  EXPECT_TRUE(parsed.wellFormed);
  ASSERT_EQ(parsed.collections.size(), 1u);
  EXPECT_EQ(parsed.collections[0].inputReportByteLength, 9);
}

TEST(ReportDescriptorTest, RandomBytesNeitherCrashNorReadPastTheEnd) {
  // The fixed seed gives the same byte sequences on each run, so a failing round can be
  // reproduced.
  std::mt19937 random(1234);
  for (int round = 0; round < 2000; ++round) {
    // Exactly sized heap buffers, so that the address sanitizer sees any overread.
    const size_t size = random() % 64;
    auto bytes = std::make_unique<uint8_t[]>(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(random());
    const ReportDescriptor parsed = ReportDescriptor::Parse(bytes.get(), size);
    // Whatever was read stays consistent: a kind has a length exactly when it has reports.
    for (const TopLevelCollection& c : parsed.collections) {
      // Without report ids the lists are empty even where a length is not, as with the boot
      // keyboard's 9, so the comparison below would fail on valid results.
      if (!parsed.usesReportIds) continue;
      EXPECT_EQ(c.inputReportIds.empty(), c.inputReportByteLength == 0);
      EXPECT_EQ(c.featureReportIds.empty(), c.featureReportByteLength == 0);
    }
  }
  // A null pointer must give an empty result even when the size claims 10 bytes; trusting the size
  // would read through null.
  EXPECT_TRUE(ReportDescriptor::Parse(nullptr, 10).collections.empty());
}

}  // namespace
}  // namespace kestrava::platform

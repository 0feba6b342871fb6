// The keyboard's loader: restart, erase, image reception in 7-byte pieces, and the return to
// the firmware carrying the image's version.

#include <gtest/gtest.h>

#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "emulator/firmware_image.h"
#include "emulator/keyboard.h"
#include "tests/emulator/keyboard_host.h"

namespace kestrava::emulator {
namespace {

using testing::KeyboardHost;
using testing::Report;
using testing::WaitUntil;

constexpr Report kRestartToLoader{7, 0xEE, 0xDD, 0, 0, 0, 0, 0};

// A 32 KiB image with a recognisable pattern, sealed with version 1.2.
std::vector<uint8_t> Image() {
  std::vector<uint8_t> image(kImageFileSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  SealImage(image, 0x0102);
  return image;
}

// The pieces the updater sends: offsets 0x1000 to 0x5EFF, 7 at a time, the last one padded
// with 0xFF.
std::vector<Report> Pieces(const std::vector<uint8_t>& image) {
  std::vector<Report> pieces;
  for (size_t at = kImageStart; at < kImageEnd; at += 7) {
    Report r{7};
    for (size_t k = 0; k < 7; ++k) r[1 + k] = at + k < kImageEnd ? image[at + k] : 0xFF;
    pieces.push_back(r);
  }
  return pieces;
}

class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() {
    kb->SetRestartTime(std::chrono::milliseconds(5));
    kb->SetEraseTime(std::chrono::milliseconds(0));
    kb->AddListener([this](bool arrived, const std::vector<std::string>& paths) {
      std::lock_guard lock(mutex);
      // Appended, not concatenated: GCC 12 warns falsely about `"+" + std::string` at -O3.
      std::string event(arrived ? "+" : "-");
      event += std::to_string(paths.size());
      events.push_back(std::move(event));
    });
  }

  std::vector<std::string> Events() {
    std::lock_guard lock(mutex);
    return events;
  }

  bool WaitForEvents(size_t n) {
    return WaitUntil([&] { return Events().size() >= n; });
  }

  // Restarts into the loader and takes a handle once it receives.
  void EnterReceiving() {
    ASSERT_TRUE(host.Set(kRestartToLoader));
    ASSERT_TRUE(
        WaitUntil([&] { return kb->IsPlugged() && kb->Phase() == LoaderPhase::kReceiving; }));
    ASSERT_TRUE(host.Reopen());
  }

  bool BackInFirmware(uint16_t version) {
    return WaitUntil([&] {
      return kb->IsPlugged() && kb->Mode() == KeyboardMode::kFirmware &&
             kb->FirmwareVersion() == version;
    });
  }

  std::shared_ptr<Keyboard> kb = std::make_shared<Keyboard>();
  KeyboardHost host{kb};
  std::mutex mutex;
  std::vector<std::string> events;
};

TEST_F(LoaderTest, UpgradeComesBackWithTheImagesVersion) {
  ProfileState p;
  p.singleKeySlots[0] = {0x1E, 0x05};
  kb->SetProfile(1, p);
  const auto image = Image();
  const auto pieces = Pieces(image);
  ASSERT_EQ(pieces.size(), 2890u);
  kb->SetEraseTime(std::chrono::hours(1));

  ASSERT_TRUE(host.Set(kRestartToLoader));
  // Gone at once, back as the loader after the restart.
  EXPECT_EQ(Events().at(0), "-8");
  EXPECT_FALSE(host.Set({7, 1, 2, 3, 4, 5, 6, 7}));
  ASSERT_TRUE(WaitForEvents(2));
  EXPECT_EQ(Events()[1], "+8");
  EXPECT_EQ(kb->Mode(), KeyboardMode::kLoader);
  ASSERT_TRUE(host.Reopen());

  // Erasing: the loader stalls data and reads alike.
  EXPECT_EQ(kb->Phase(), LoaderPhase::kErasing);
  EXPECT_FALSE(host.Set(pieces[0]));
  EXPECT_FALSE(host.Get());
  kb->SetEraseTime(std::chrono::milliseconds(0));
  EXPECT_EQ(kb->Phase(), LoaderPhase::kReceiving);
  EXPECT_FALSE(host.Get());

  for (size_t i = 0; i < pieces.size(); ++i) {
    ASSERT_TRUE(host.Set(pieces[i])) << "piece " << i;
    if (i + 1 < pieces.size()) {
      ASSERT_EQ(kb->State().imageBytesReceived, 7 * (i + 1));
    }
  }
  EXPECT_EQ(kb->ReceivedImage(),
            std::vector<uint8_t>(image.begin() + kImageStart, image.begin() + kImageEnd));

  // The last piece restarts the chip into the new firmware.
  EXPECT_EQ(Events().at(2), "-8");
  ASSERT_TRUE(WaitForEvents(4));
  EXPECT_EQ(Events(), (std::vector<std::string>{"-8", "+8", "-8", "+8"}));
  const KeyboardState s = kb->State();
  EXPECT_EQ(s.mode, KeyboardMode::kFirmware);
  EXPECT_EQ(s.firmwareVersion, 0x0102);
  EXPECT_EQ(s.imageCheck, ImageCheck::kPassed);
  EXPECT_EQ(s.upgrades, 1);
  EXPECT_EQ(s.profiles[0], ProfileState{});  // the erase took the settings with it

  ASSERT_TRUE(host.Reopen());
  ASSERT_TRUE(host.Set({7, 0xF2}));
  EXPECT_EQ(host.Get(), (Report{7, 0x01, 0x02}));
  EXPECT_EQ(kb->DeviceVersion(host.generation()), 0x0102);
}

TEST_F(LoaderTest, PowerCycleMidTransferLeavesAnIdleLoaderThatRestartsOnRequest) {
  ASSERT_TRUE(host.Set(kRestartToLoader));
  ASSERT_TRUE(WaitUntil([&] { return kb->Phase() == LoaderPhase::kReceiving; }));
  ASSERT_TRUE(host.Reopen());
  const auto pieces = Pieces(Image());
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(host.Set(pieces[i]));

  kb->Unplug();
  kb->Plug();
  ASSERT_TRUE(host.Reopen());
  EXPECT_EQ(kb->Mode(), KeyboardMode::kLoader);
  EXPECT_EQ(kb->Phase(), LoaderPhase::kIdle);
  EXPECT_EQ(kb->DeviceVersion(host.generation()), 0);

  // Data is refused until the host starts over.
  EXPECT_FALSE(host.Set(pieces[100]));
  EXPECT_EQ(kb->State().imageBytesReceived, 0u);

  ASSERT_TRUE(host.Set(kRestartToLoader));
  EXPECT_FALSE(kb->IsPlugged());
  ASSERT_TRUE(WaitUntil([&] { return kb->Phase() == LoaderPhase::kReceiving; }));
  ASSERT_TRUE(host.Reopen());
  for (const Report& r : pieces) ASSERT_TRUE(host.Set(r));
  ASSERT_TRUE(WaitUntil([&] { return kb->IsPlugged() && kb->Mode() == KeyboardMode::kFirmware; }));
  EXPECT_EQ(kb->FirmwareVersion(), 0x0102);
}

TEST_F(LoaderTest, UnpluggedDuringTheRestartStaysAwayUntilPlugged) {
  ASSERT_TRUE(host.Set(kRestartToLoader));
  kb->Unplug();
  // Far longer than the restart: nothing may come back on its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(kb->IsPlugged());
  EXPECT_EQ(Events().size(), 1u);

  kb->Plug();
  EXPECT_EQ(kb->Phase(), LoaderPhase::kIdle);
}

TEST_F(LoaderTest, RestartNeedsTheExactCommand) {
  for (const Report& r : {Report{7, 0xEE, 0xDC}, Report{7, 0xEE, 0xDD, 0, 0, 0, 0, 1}}) {
    SCOPED_TRACE(::testing::PrintToString(r));
    EXPECT_TRUE(host.Set(r));
    EXPECT_TRUE(kb->IsPlugged());
    EXPECT_EQ(kb->Mode(), KeyboardMode::kFirmware);
  }
}

TEST_F(LoaderTest, AnImageFailingItsChecksumStaysInTheLoaderUntilRestarted) {
  const uint16_t oldVersion = kb->FirmwareVersion();
  auto corrupt = Image();
  corrupt[0x3000] ^= 0x01;  // one bit of the application, after sealing
  const auto bad = Pieces(corrupt);
  EnterReceiving();
  for (size_t i = 0; i + 1 < bad.size(); ++i) ASSERT_TRUE(host.Set(bad[i])) << "piece " << i;
  // The piece that completes the image is stalled: the host learns that the image failed.
  EXPECT_FALSE(host.Set(bad.back()));

  KeyboardState s = kb->State();
  EXPECT_TRUE(s.plugged) << "no restart into a firmware that does not check";
  EXPECT_EQ(s.mode, KeyboardMode::kLoader);
  EXPECT_EQ(s.loaderPhase, LoaderPhase::kRejected);
  EXPECT_EQ(s.imageCheck, ImageCheck::kFailed);
  EXPECT_EQ(s.rejectedImages, 1);
  EXPECT_EQ(s.upgrades, 0);
  EXPECT_EQ(s.imageBytesReceived, kImageLength);
  EXPECT_EQ(s.firmwareVersion, oldVersion);
  EXPECT_EQ(kb->DeviceVersion(host.generation()), 0) << "the loader reports no version";
  EXPECT_FALSE(host.Get()) << "nor answers a version query";
  const std::string json = kb->StateJson();
  for (const char* field : {"\"loaderPhase\": \"rejected\"", "\"imageCheck\": \"failed\"",
                            "\"imageBytesReceived\": 20224", "\"imageBytesExpected\": 20224",
                            "\"rejectedImages\": 1"}) {
    EXPECT_NE(json.find(field), std::string::npos) << field << " in " << json;
  }
  EXPECT_FALSE(host.Set(bad.front())) << "data after a rejected image is refused";

  // A restart erases again and a sound image goes in.
  EnterReceiving();
  EXPECT_EQ(kb->State().imageCheck, ImageCheck::kNone);
  for (const Report& r : Pieces(Image())) ASSERT_TRUE(host.Set(r));
  ASSERT_TRUE(BackInFirmware(0x0102));
  EXPECT_EQ(kb->State().imageCheck, ImageCheck::kPassed);
}

TEST_F(LoaderTest, AReceptionThatFallsSilentIsGivenUpSoTheNextRestartIsHeard) {
  const auto pieces = Pieces(Image());
  EnterReceiving();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(host.Set(pieces[i]));
  // While the host keeps talking, a restart command is just seven more image bytes.
  ASSERT_TRUE(host.Set(kRestartToLoader));
  EXPECT_TRUE(kb->IsPlugged());
  EXPECT_EQ(kb->State().imageBytesReceived, 707u);

  // The host dies; once the reception has been silent for its time-out the loader waits for a
  // restart again.
  kb->SetReceiveTimeout(std::chrono::milliseconds(20));
  ASSERT_TRUE(WaitUntil([&] { return kb->Phase() == LoaderPhase::kIdle; }));
  EXPECT_EQ(kb->State().imageBytesReceived, 0u);
  EXPECT_TRUE(kb->ReceivedImage().empty());

  kb->SetReceiveTimeout(std::chrono::seconds(10));
  EnterReceiving();
  for (const Report& r : pieces) ASSERT_TRUE(host.Set(r));
  EXPECT_TRUE(BackInFirmware(0x0102));
}

TEST(FirmwareImage, Crc32IsTheStandardOne) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(std::span(reinterpret_cast<const uint8_t*>(check.data()), check.size())),
            0xCBF43926u);
}

TEST(FirmwareImage, SealedImageCarriesVersionAndChecksumAndEveryByteCounts) {
  auto image = Image();
  const auto range = [&] {
    return std::span<const uint8_t>(image).subspan(kImageStart, kImageLength);
  };
  ASSERT_TRUE(RangeChecksumMatches(range()));
  EXPECT_EQ(RangeVersion(range()), 0x0102);
  EXPECT_EQ(image[kImageVersionOffset], 0x01);
  EXPECT_EQ(image[kImageVersionOffset + 1], 0x02);

  struct Case {
    const char* what;
    size_t offset;
  };
  for (const Case& c :
       {Case{"first byte sent", kImageStart}, Case{"middle", 0x3456},
        Case{"checksum", kImageChecksumOffset + 3}, Case{"version", kImageVersionOffset + 1},
        Case{"last byte sent", kImageEnd - 1}}) {
    SCOPED_TRACE(c.what);
    image[c.offset] ^= 0x80;
    EXPECT_FALSE(RangeChecksumMatches(range()));
    image[c.offset] ^= 0x80;
  }
  // Bytes outside the range are not the loader's business.
  image[kImageStart - 1] ^= 0x80;
  image[kImageEnd] ^= 0x80;
  EXPECT_TRUE(RangeChecksumMatches(range()));
  EXPECT_FALSE(RangeChecksumMatches(range().first(kImageLength - 1)));

  std::vector<uint8_t> shortFile(kImageEnd - 1, 0xAB);
  EXPECT_FALSE(SealImage(shortFile, 0x0102));
  EXPECT_EQ(shortFile, std::vector<uint8_t>(kImageEnd - 1, 0xAB));
}

}  // namespace
}  // namespace kestrava::emulator

/*
 * Checks how the settings XML becomes a language, a USB identity, media keys and key combinations.
 * The plain tests call the reading functions on literal text. The fixture's test goes through a
 * real config.xml in a temporary folder: ReadLanguage and LoadDeviceSettings read it,
 * LanguageSetting and ConfiguredUsbInfo then give the results, and the keys are appended to the
 * model's lists.
 */
#include "core/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/profile_model.h"
#include "core/shape_notifier.h"
#include "tests/support/wait_until.h"

namespace kestrava {
namespace {

Settings Read(const std::string& xml) { return ReadSettingsText(xml.data(), xml.size()); }

TEST(SettingsFile, ReadsEveryElementWhateverTheLetterCase) {
  // Several top-level elements without a common root are accepted here, which strict XML does not
  // allow.
  Settings s = Read(R"(<?xml version="1.0" encoding="utf-8"?>
<LOCAL LANGUAGE="cn"/>
<Usb VID="1A2C" pid="0x8b03" Interface="1" subDevice="07"/>
<funkey>
  <key name="Mute" code="226" path="p" argm="a"/>
  <KEY NAME="Vol+" CODE="233"/>
  <skipped code="5"/>
  <skipped name="" code="6"/>
</funkey>
<CombKey>
  <c name="Copy" code="224:0,6:0"/>
  <c code="1:2"/>
</CombKey>)");
  EXPECT_EQ(s.language, L"cn");
  EXPECT_EQ(s.usb, (UsbInfo{0x1A2C, 0x8B03, 1, 7}));
  // Four elements stand inside funkey, but a missing or empty name drops an entry, so two remain.
  // A combination needs no name.
  ASSERT_EQ(s.functionKeys.size(), 2u);
  EXPECT_EQ(s.functionKeys[0], (MacroFuncKey{L"Mute", 226, L"p", L"a"}));
  EXPECT_EQ(s.functionKeys[1], (MacroFuncKey{L"Vol+", 233, L"", L""}));
  ASSERT_EQ(s.combinations.size(), 2u);
  EXPECT_EQ(s.combinations[0], (MacroCombKey{L"Copy", {{224, 0}, {6, 0}}}));
  EXPECT_EQ(s.combinations[1], (MacroCombKey{L"", {{1, 2}}})) << "a nameless combination is kept";
}

TEST(SettingsFile, BrokenOrMissingFilesGiveTheDefaults) {
  for (const char* xml : {"", "not xml at all", "<usb vid=\"1a2c\"", "<?xml version=\"1.0\"?>",
                          "<unknown><deeper/></unknown>"}) {
    SCOPED_TRACE(xml);
    Settings s = Read(xml);
    EXPECT_EQ(s.language, L"");
    EXPECT_EQ(s.usb, UsbInfo{});
    EXPECT_TRUE(s.functionKeys.empty());
    EXPECT_TRUE(s.combinations.empty());
  }
  Settings missing = ReadSettingsFile("/nonexistent/folder/config.xml");
  EXPECT_EQ(missing.usb, UsbInfo{});
}

TEST(SettingsFile, HexNumbers) {
  struct Case {
    const char* text;
    int value;
  };
  // Leading blanks and a "0x" are passed over, and reading stops at the first character that is no
  // hex digit, so "8b03xyz" gives 0x8B03. Eight digits fill the int, which makes "ffffffff" -1; a
  // ninth, as in "123456789", gives 0 rather than a clamped value.
  for (const Case& c :
       {Case{"1A2C", 0x1A2C}, Case{"0x1A2C", 0x1A2C}, Case{"0X1a2c", 0x1A2C}, Case{"", 0},
        Case{"zz", 0}, Case{"8b03xyz", 0x8B03}, Case{" 07", 7}, Case{"ffffffff", -1},
        Case{"123456789", 0}, Case{"0x", 0}, Case{"99999999999999999999999", 0}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseHexNumber(c.text), c.value);
  }
}

// The same conversion as the macro files' numbers: "-1" is -1 in both.
TEST(SettingsFile, MediaKeyCodesReadLikeTheMacroFilesNumbers) {
  Settings s = Read(R"(<funkey><a name="A" code="-1"/><b name="B" code="4294967296"/>)"
                    R"(<c name="C" code="+7x"/></funkey>)");
  ASSERT_EQ(s.functionKeys.size(), 3u);
  EXPECT_EQ(s.functionKeys[0].code, -1);
  // 4294967296 is 2^32, one more than 32 bits can hold; the largest unsigned value, 0xFFFFFFFF, is
  // -1 when read as an int.
  EXPECT_EQ(s.functionKeys[1].code, -1) << "an overflow gives the largest value";
  EXPECT_EQ(s.functionKeys[2].code, 7);
}

TEST(SettingsFile, CombinationCodeLists) {
  using Pairs = std::vector<std::pair<int, int>>;
  struct Case {
    const char* text;
    Pairs pairs;
  };
  // Commas separate entries and empty entries are dropped. In the first case "3:4:5" loses its
  // third field and "6" gets 0 as its second. Empty fields are passed over, so "1::2" is {1, 2},
  // yet "::" still makes an entry, {0, 0}. Too large a number stops at 2147483647, unlike a media
  // key code.
  for (const Case& c : {Case{" 1 : 2 ,3:4:5,,6", {{1, 2}, {3, 4}, {6, 0}}}, Case{"", {}},
                        Case{",,,", {}}, Case{"::", {{0, 0}}}, Case{"-5:x", {{-5, 0}}},
                        Case{"1::2", {{1, 2}}}, Case{"99999999999:1", {{2147483647, 1}}}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseCombinationCode(c.text), c.pairs);
  }
}

TEST(SettingsFile, StartupTranslator) {
  EXPECT_STREQ(StartupTranslatorName(L"cn"), "lang_cn");
  // The match is exact: another letter case or a stray blank is enough to fall back to "lang_en".
  for (const wchar_t* other : {L"CN", L" cn", L"cn ", L"", L"en"}) {
    EXPECT_STREQ(StartupTranslatorName(other), "lang_en");
  }
}

class SettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("kestrava-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // anything reads it.
  void Write(const std::string& text) { std::ofstream(folder_ / "config.xml") << text; }
  std::filesystem::path folder_;
};

TEST_F(SettingsFolder, LanguageAndDeviceSettingsFromTheProgramFolder) {
  Write(R"(<local language="cn"/><usb vid="1a2c" pid="8b03" interface="1" subdevice="7"/>
<funkey><k name="Mute" code="226"/></funkey><combkey><k name="C" code="1:2"/></combkey>)");
  ReadLanguage(folder_);
  EXPECT_EQ(LanguageSetting(), L"cn");

  ProfileModel model(true);
  model.functionKey.Append(MacroFuncKey{L"Existing", 1, L"", L""});
  LoadDeviceSettings(folder_, model.functionKey, model.compseKey);
  EXPECT_EQ(ConfiguredUsbInfo(), (UsbInfo{0x1A2C, 0x8B03, 1, 7}));
  ASSERT_EQ(model.functionKey.Size(), 2) << "appended after what was there";
  EXPECT_EQ(model.functionKey.Item(1).name, L"Mute");
  ASSERT_EQ(model.compseKey.Size(), 1);
  testing::WaitForDeliveries();

  std::filesystem::remove(folder_ / "config.xml");
  // Reading again without the file must clear the earlier "cn" rather than keep it.
  ReadLanguage(folder_);
  EXPECT_EQ(LanguageSetting(), L"");
}

}  // namespace
}  // namespace kestrava

// Where the files the program writes go: beside a build, into the user's folder for an
// installed or read-only copy, seeded without replacing anything, and what the user is told
// when neither place can be used.
#include "core/user_files_place.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged_child.h"

namespace kestrava {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::RunUnprivileged;
using testing::TempFolder;

// A file that cannot be opened reads as an empty string, so a missing seed fails the comparison
// with its expected text instead of stopping the test.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lists one level, folders and hidden names included, so a forgotten temporary file breaks an
// exact comparison. A missing folder makes directory_iterator throw, which fails the test as well.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A program folder as a build or an install has it, and a home below which the user's
// configuration folder is to be made.
class UserFilesPlaceTest : public ::testing::Test {
 protected:
  UserFilesPlaceTest() {
    fs::create_directories(program_);
    fs::create_directories(home_);
    // The unprivileged child must be able to make its configuration folder here.
    fs::permissions(home_, fs::perms::all);
    // Of the user's files, recordparam.xml is not shipped, so a seeded folder must lack it;
    // config.xml is shipped but must stay where it is.
    Ship("config.xml", "<usb/>");
    Ship("ledeffect.xml", "<effect sel=\"3\"/>");
    Ship("sidemodel.xml", "<effect sel=\"1\"/>");
    Ship("recordgroup.xml", "<record name=\"left over\"/>");
  }

  void Ship(const std::string& name, const std::string& text) {
    std::ofstream(program_ / name, std::ios::binary) << text;
  }
  // The marker's presence decides, not its content: the folder is still writable here, yet
  // ResolveUserFiles must turn to the user's folder.
  void InstallSystemWide() { Ship(kSystemInstallMarker, ""); }

  // Must stay ahead of the paths: members are initialised in declaration order, and program_ and
  // home_ call Path() on it.
  TempFolder temp_;
  const fs::path program_ = temp_.Path() / "program";
  const fs::path home_ = temp_.Path() / "home";
  // Just a name at first: neither .config nor kestrava exists until ResolveUserFiles or a test
  // makes it.
  const fs::path config_ = home_ / ".config" / "kestrava";
};

TEST_F(UserFilesPlaceTest, WritableBuildFolderKeepsTheFilesBesideTheProgram) {
  const UserFilesPlace place = ResolveUserFiles(program_, config_);
  EXPECT_EQ(place.folder, program_);
  EXPECT_TRUE(place.besideProgram);
  EXPECT_TRUE(place.problems.empty());
  EXPECT_FALSE(fs::exists(home_ / ".config"));
  // The check for writability leaves nothing behind.
  EXPECT_EQ(Names(program_), (std::set<std::string>{"config.xml", "ledeffect.xml", "sidemodel.xml",
                                                    "recordgroup.xml"}));
}

TEST_F(UserFilesPlaceTest, SystemInstallSeedsAPrivateUserFolderWithTheWrittenFilesOnly) {
  InstallSystemWide();
  const UserFilesPlace place = ResolveUserFiles(program_, config_);
  EXPECT_EQ(place.folder, config_);
  EXPECT_FALSE(place.besideProgram);
  EXPECT_TRUE(place.problems.empty()) << ::testing::PrintToString(place.problems);
  // config.xml stays the installation's; a file the program folder lacks is not invented; no
  // temporary file is left.
  EXPECT_EQ(Names(config_),
            (std::set<std::string>{"ledeffect.xml", "sidemodel.xml", "recordgroup.xml"}));
  EXPECT_EQ(Read(config_ / "ledeffect.xml"), "<effect sel=\"3\"/>");
  EXPECT_EQ(Read(config_ / "recordgroup.xml"), "<record name=\"left over\"/>");
  for (const fs::path& made : {home_ / ".config", config_}) {
    SCOPED_TRACE(made);
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  // The copies, which recorded macros go into, are the user's only whatever the umask.
  for (const std::string& name : Names(config_)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::status(config_ / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(UserFilesPlaceTest, WhatTheUserAlreadyHasIsNeverReplaced) {
  InstallSystemWide();
  fs::create_directories(config_);
  std::ofstream(config_ / "ledeffect.xml") << "mine";
  // A dangling link counts as something the user has, although fs::exists follows links and would
  // report nothing there.
  fs::create_symlink(temp_.Path() / "elsewhere.xml", config_ / "sidemodel.xml");  // dangling
  const UserFilesPlace place = ResolveUserFiles(program_, config_);
  EXPECT_TRUE(place.problems.empty());
  EXPECT_EQ(Read(config_ / "ledeffect.xml"), "mine");
  EXPECT_TRUE(fs::is_symlink(config_ / "sidemodel.xml"));
  // Seeding goes file by file: the one missing name is filled in beside the two that were kept.
  EXPECT_EQ(Read(config_ / "recordgroup.xml"), "<record name=\"left over\"/>");
  // A second start finds everything in place and changes nothing.
  const auto before = fs::last_write_time(config_ / "recordgroup.xml");
  EXPECT_TRUE(ResolveUserFiles(program_, config_).problems.empty());
  EXPECT_EQ(fs::last_write_time(config_ / "recordgroup.xml"), before);
}

TEST_F(UserFilesPlaceTest, AFolderWhereAFileBelongsIsReportedAndLeftAlone) {
  InstallSystemWide();
  fs::create_directories(config_ / "ledeffect.xml" / "inside");
  const UserFilesPlace place = ResolveUserFiles(program_, config_);
  EXPECT_EQ(place.folder, config_);
  // One blocked name is reported but does not spoil the folder: the answer stays config_ and the
  // other files are still seeded.
  ASSERT_EQ(place.problems.size(), 1u);
  EXPECT_THAT(place.problems[0], HasSubstr("ledeffect.xml\" is a folder, not a file"));
  EXPECT_TRUE(fs::exists(config_ / "ledeffect.xml" / "inside"));
  EXPECT_EQ(Read(config_ / "sidemodel.xml"), "<effect sel=\"1\"/>");
}

TEST_F(UserFilesPlaceTest, UnusableUserFolderFallsBackToTheShippedCopiesAndSaysWhy) {
  InstallSystemWide();
  const struct {
    const char* what;
    std::function<fs::path()> prepare;  // gives the configuration folder to use
    const char* told;
  } cases[] = {
      {"no home", [] { return fs::path(); }, "no configuration folder is known"},
      {"a file where a folder belongs",
       [&] {
         // A regular file as the parent makes folder creation fail for root too, so this case
         // needs no unprivileged child.
         std::ofstream(home_ / "plain") << "x";
         return home_ / "plain" / "kestrava";
       },
       "cannot be made"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const UserFilesPlace place = ResolveUserFiles(program_, c.prepare());
    EXPECT_EQ(place.folder, program_);
    // The fallback looks like an ordinary build folder here; the single entry in problems is what
    // tells the two apart.
    EXPECT_TRUE(place.besideProgram);
    EXPECT_THAT(place.problems,
                ElementsAre(AllOf(HasSubstr("installed system-wide"), HasSubstr(c.told),
                                  HasSubstr("will not be kept"))));
  }
}

TEST_F(UserFilesPlaceTest, ReadOnlyProgramFolderSendsAnOrdinaryUserToTheirOwnFolder) {
  if (!testing::ChildDropsRoot())
    fs::permissions(program_, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string answer = RunUnprivileged([&]() -> std::string {
    const UserFilesPlace place = ResolveUserFiles(program_, config_);
    if (place.folder != config_) return "files in " + place.folder.string();
    if (!place.problems.empty()) return "problem: " + place.problems[0];
    if (Read(config_ / "ledeffect.xml") != "<effect sel=\"3\"/>") return "ledeffect.xml not seeded";
    return "";
  });
  fs::permissions(program_, fs::perms::owner_all);
  EXPECT_EQ(answer, "");
}

TEST_F(UserFilesPlaceTest, ReadOnlyUserFolderIsReported) {
  InstallSystemWide();
  fs::create_directories(config_);
  // Not the child's to write: owned by root when the child is nobody, read-only otherwise.
  if (!testing::ChildDropsRoot())
    fs::permissions(config_, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string answer = RunUnprivileged([&]() -> std::string {
    const UserFilesPlace place = ResolveUserFiles(program_, config_);
    if (place.folder != program_) return "files in " + place.folder.string();
    if (place.problems.size() != 1 ||
        place.problems[0].find("is not writable") == std::string::npos) {
      return "not told: " + ::testing::PrintToString(place.problems);
    }
    return "";
  });
  fs::permissions(config_, fs::perms::owner_all);
  EXPECT_EQ(answer, "");
}

TEST_F(UserFilesPlaceTest, ProcessWideAnswerIsResolvedAndReportedOnce) {
  InstallSystemWide();
  // recordparam.xml is not among the shipped files, yet a folder under its name is still a
  // problem.
  fs::create_directories(config_ / "recordparam.xml");
  ::testing::internal::CaptureStderr();
  // The answer is kept for the whole process, so this has to be the first call in it: an earlier
  // one would have fixed the folder and used up the message.
  const fs::path first = UserFilesFolder(program_, config_);
  const fs::path second = UserFilesFolder(program_, config_);
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, config_);
  EXPECT_EQ(second, config_);
  // An exact match over both calls: a second report would double the text.
  EXPECT_EQ(told, "kestrava: \"" + (config_ / "recordparam.xml").string() +
                      "\" is a folder, not a file: move it away so that recordparam.xml can be "
                      "read and saved.\n");
}

}  // namespace
}  // namespace kestrava

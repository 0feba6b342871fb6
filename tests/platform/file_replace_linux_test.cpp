// The Linux half of replacing a file: modes and owners carried over, new files' modes, the order
// of flushes and the rename, and a write that fails half way. Run as root and, where permissions
// matter, as an unprivileged user.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "platform/linux/file_replace_calls.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged_child.h"

namespace kestrava::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

constexpr mode_t kTestUmask = 022;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// A folder the unprivileged child may write in.
fs::path SharedFolder(const TempFolder& temp) {
  const fs::path folder = temp.Path() / "shared";
  fs::create_directory(folder);
  if (testing::ChildDropsRoot()) {
    EXPECT_EQ(chown(folder.c_str(), testing::kNobodyId, testing::kNobodyId), 0);
  }
  return folder;
}

// Each row replaces a file (or makes one where there was none); the answer lists every row
// whose mode came out wrong, empty when all held.
std::string ModesOfReplacedFiles(const fs::path& folder) {
  struct Case {
    const char* what;
    int oldMode;  // -1: no file there
    NewFileAccess access;
    mode_t expected;
  };
  const Case cases[] = {
      {"new, default", -1, NewFileAccess::kDefault, 0666 & ~kTestUmask},
      {"new, owner only", -1, NewFileAccess::kOwnerOnly, 0600},
      {"private file", 0600, NewFileAccess::kDefault, 0600},
      {"read-only file", 0444, NewFileAccess::kDefault, 0444},
      {"group-readable file", 0640, NewFileAccess::kOwnerOnly, 0640},
      {"executable file", 0755, NewFileAccess::kDefault, 0755},
  };
  const mode_t previous = umask(kTestUmask);
  std::string wrong;
  int row = 0;
  for (const Case& c : cases) {
    const fs::path file = folder / ("f" + std::to_string(row++) + ".xml");
    if (c.oldMode >= 0) {
      std::ofstream(file) << "old";
      chmod(file.c_str(), static_cast<mode_t>(c.oldMode));
    }
    const FileReplaceResult r = ReplaceFileContent(file, "new", {.newFileAccess = c.access});
    struct stat st {};
    if (!r || lstat(file.c_str(), &st) != 0) {
      wrong += std::string(c.what) + ": not replaced (" + r.error + "); ";
    } else if ((st.st_mode & 07777) != c.expected || ReadFile(file) != "new") {
      wrong += std::string(c.what) + ": mode " + Octal(st.st_mode) + ", expected " +
               Octal(c.expected) + "; ";
    }
  }
  umask(previous);
  return wrong;
}

TEST(FileReplaceLinux, ModesAreKeptAndNewFilesFollowTheAccessAsked) {
  TempFolder temp;
  fs::create_directory(temp.Path() / "ours");
  EXPECT_EQ(ModesOfReplacedFiles(temp.Path() / "ours"), "")
      << "as " << (geteuid() == 0 ? "root" : "this user");
  const fs::path folder = SharedFolder(temp);
  EXPECT_EQ(testing::RunUnprivileged([&] { return ModesOfReplacedFiles(folder); }), "")
      << "unprivileged";
}

TEST(FileReplaceLinux, RootKeepsTheOwnerOfAUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempFolder temp;
  const fs::path file = temp.Path() / "recordgroup.xml";
  std::ofstream(file) << "old";
  ASSERT_EQ(chown(file.c_str(), testing::kNobodyId, testing::kNobodyId), 0);
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(ReplaceFileContent(file, "new"));
  struct stat st {};
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, testing::kNobodyId);
  EXPECT_EQ(st.st_gid, testing::kNobodyId);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A user who may replace someone else's file (a folder of theirs) cannot give the new one the
// old group: the group's rights then go, rather than pass to the user's own group.
TEST(FileReplaceLinux, AGroupThatCannotBeKeptLosesItsRights) {
  if (!testing::ChildDropsRoot()) GTEST_SKIP() << "needs root to make a file of another user";
  TempFolder temp;
  const fs::path folder = SharedFolder(temp);
  const fs::path file = folder / "f.xml";
  std::ofstream(file) << "old";
  ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(file.c_str(), 0664), 0);
  EXPECT_EQ(testing::RunUnprivileged([&]() -> std::string {
              const FileReplaceResult r = ReplaceFileContent(file, "new");
              if (!r) return "not replaced: " + r.error;
              struct stat st {};
              if (lstat(file.c_str(), &st) != 0) return "gone";
              if (st.st_uid != testing::kNobodyId) return "owner " + std::to_string(st.st_uid);
              if ((st.st_mode & 07777) != 0604) return "mode " + Octal(st.st_mode);
              return "";
            }),
            "");
}

std::vector<std::string>* g_calls = nullptr;

std::string PathOf(int fd) {
  char link[PATH_MAX] = {};
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<size_t>(n)) : "?";
}

int LoggedFsync(int fd) {
  g_calls->push_back("fsync " + PathOf(fd));
  return ::fsync(fd);
}

int LoggedRename(const char* from, const char* to) {
  g_calls->push_back(std::string("rename ") + from + " " + to);
  return ::rename(from, to);
}

// The content reaches the disk before its name points at it, and the folder after the rename,
// so that a power cut leaves the old file or the whole new one.
TEST(FileReplaceLinux, TheFileIsFlushedBeforeTheRenameAndTheFolderAfter) {
  TempFolder temp;
  const fs::path folder = fs::canonical(temp.Path());
  const fs::path file = folder / "f.xml";
  std::ofstream(file) << "old";
  std::vector<std::string> calls;
  g_calls = &calls;
  FileReplaceCalls& table = ReplaceCalls();
  const FileReplaceCalls real = table;
  table = {LoggedFsync, LoggedRename};
  const FileReplaceResult r = ReplaceFileContent(file, "new");
  table = real;
  g_calls = nullptr;
  ASSERT_TRUE(r) << r.error;
  ASSERT_EQ(calls.size(), 3u);
  const std::string prefix = "fsync " + file.string() + ".tmp";
  EXPECT_EQ(calls[0].compare(0, prefix.size(), prefix), 0) << calls[0];
  const std::string temporary = calls[0].substr(6);
  EXPECT_EQ(calls[1], "rename " + temporary + " " + file.string());
  EXPECT_EQ(calls[2], "fsync " + folder.string());
}

// A write that fails half way (here at the size limit; a full disk fails the same way): the
// old file stays whole, nothing else stays, and the reason is told.
TEST(FileReplaceLinux, AWriteThatFailsLeavesTheOldFileAndSaysWhy) {
  TempFolder temp;
  const fs::path folder = SharedFolder(temp);
  const fs::path file = folder / "f.xml";
  EXPECT_EQ(testing::RunUnprivileged([&]() -> std::string {
              std::ofstream(file) << "old";
              signal(SIGXFSZ, SIG_IGN);
              const rlimit limit{1024, 1024};
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no size limit";
              const FileReplaceResult r = ReplaceFileContent(file, std::string(4096, 'x'));
              if (r) return "replaced";
              if (r.error.find("File too large") == std::string::npos) return "reason: " + r.error;
              if (ReadFile(file) != "old") return "old file changed";
              int entries = 0;
              for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
              if (entries != 1) return "something stayed beside it";
              return "";
            }),
            "");
}

}  // namespace
}  // namespace kestrava::platform

// The Windows half of replacing a file: the new file is flushed before it is moved, and the move
// over the old one is a write-through move.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "platform/windows/file_replace_calls.h"
#include "tests/support/temp_folder.h"

namespace kestrava::platform {
namespace {

namespace fs = std::filesystem;

struct Call {
  std::wstring what;  // "flush <final path>" or "move"
  std::wstring from, to;
  DWORD flags = 0;
};
std::vector<Call>* g_calls = nullptr;

BOOL WINAPI LoggedFlush(HANDLE file) {
  wchar_t path[MAX_PATH * 2] = {};
  const DWORD n = GetFinalPathNameByHandleW(file, path, MAX_PATH * 2, FILE_NAME_NORMALIZED);
  g_calls->push_back({L"flush", n > 0 ? std::wstring(path, n) : L"?", L"", 0});
  return ::FlushFileBuffers(file);
}

BOOL WINAPI LoggedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  g_calls->push_back({L"move", from, to, flags});
  return ::MoveFileExW(from, to, flags);
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FileReplaceWindows, TheNewFileIsFlushedThenMovedWithWriteThrough) {
  testing::TempFolder folder;
  const fs::path file = folder.Path() / "f.xml";
  folder.Write("f.xml", "old");
  std::vector<Call> calls;
  g_calls = &calls;
  FileReplaceCalls& table = ReplaceCalls();
  const FileReplaceCalls real = table;
  table = {LoggedFlush, LoggedMove};
  const FileReplaceResult r = ReplaceFileContent(file, "new");
  table = real;
  g_calls = nullptr;
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(ReadFile(file), "new");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].what, L"flush");
  // The flushed file is the temporary one beside the target (its final path may be spelt
  // differently, so only its name is compared).
  const std::wstring flushedName = fs::path(calls[0].from).filename().wstring();
  EXPECT_EQ(flushedName.rfind(L"f.xml.tmp", 0), 0u) << calls[0].from;
  EXPECT_EQ(calls[1].what, L"move");
  EXPECT_EQ(fs::path(calls[1].from).filename().wstring(), flushedName);
  EXPECT_EQ(fs::path(calls[1].to), file);
  EXPECT_EQ(calls[1].flags, static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

}  // namespace
}  // namespace kestrava::platform

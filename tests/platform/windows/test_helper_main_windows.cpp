// The helper's entry on Windows: wide arguments, so that none is bent by the ANSI code page.
#include <string>
#include <vector>

#include "platform/windows/wide_text.h"
#include "tests/platform/test_helper.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(kestrava::platform::Utf8FromUtf16(argv[i]));
  return kestrava::testing::RunTestHelper(arguments);
}

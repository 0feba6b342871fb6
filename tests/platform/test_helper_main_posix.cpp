/*
 * Hands the arguments after the program name to RunTestHelper.
 */
#include <string>
#include <vector>

#include "tests/platform/test_helper.h"

int main(int argc, char** argv) {
  return kestrava::testing::RunTestHelper(std::vector<std::string>(argv + 1, argv + argc));
}

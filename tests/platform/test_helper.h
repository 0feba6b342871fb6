// The helper program the platform tests start (kestrava_platform_test_helper):
//   exit N                     ends with exit code N
//   args FILE ARG...           writes each ARG to FILE, each followed by a NUL byte
//   sleep MS                   sleeps MS milliseconds, then ends with 0
//   hold-lock NAME READY       takes the named lock, creates the file READY, and waits to be killed
//   listen NAME READY          listens on the instance channel NAME, answering "helper <request>",
//                              creates the file READY, and waits to be killed
//   count-lock NAME FILE N     N times, under the named lock: reads the number in FILE, writes it
//                              back plus one
#pragma once

#include <string>
#include <vector>

namespace kestrava::testing {

// Runs the helper with its arguments (the program name excluded), all in UTF-8; returns the
// exit code.
int RunTestHelper(const std::vector<std::string>& arguments);

}  // namespace kestrava::testing

// The kit tests' skin (tests/kit/skin, copied to the build folder with its translations compiled).
#pragma once

#include <QString>

namespace kestrava::testing {

inline QString TestSkinFolder() { return QStringLiteral(KIT_TEST_SKIN); }
// The same skin compiled into the test program.
inline constexpr const char* kTestSkinResources = ":/testskin";

}  // namespace kestrava::testing

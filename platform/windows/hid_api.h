// The Windows HID headers, which declare hid.dll's functions without C linkage: included here
// once, inside an extern "C" block, so that C++ callers link against the real exports.
#pragma once

#include <windows.h>

// hidsdi.h declares the types hidpi.h uses.
// clang-format off
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

// The Windows HID headers, which declare hid.dll's functions without C linkage: included here
// once, inside an extern "C" block, so that C++ callers link against the real exports.
#pragma once

#include <windows.h>

extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

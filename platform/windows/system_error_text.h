// The system's own text for a Windows error code, for the reasons our failures carry.
#pragma once

#include <windows.h>

#include <string>

namespace kestrava::platform {

// "Access is denied. (error 5)": the system's message in its language, without the line break it
// ends with, and the code; only the code where the system has no message for it.
std::string SystemErrorText(DWORD error);

// The operation with GetLastError's text: "HidD_SetFeature: ... (error 31)". Reads the code first
// thing, before anything else can change it.
std::string LastSystemError(const std::string& operation);

}  // namespace kestrava::platform

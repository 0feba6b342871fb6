// Where each user's own settings for our programs live: the folder the operating system sets
// aside for a user's configuration, with our name below it.
#pragma once

#include <filesystem>

namespace kestrava::platform {

// Linux: $XDG_CONFIG_HOME/kestrava when that variable holds an absolute path, else
// $HOME/.config/kestrava (the home from the user database when HOME is unset).
// Windows: %APPDATA%\Kestrava (the roaming application-data known folder).
// Empty when the system tells no such folder. Nothing is created here.
std::filesystem::path UserConfigFolder();

}  // namespace kestrava::platform

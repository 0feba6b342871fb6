// kestrava's command line as a program: the command goes to the kestrava window of this user
// when one runs, otherwise it is carried out here, on a model and driver service of its own that
// open the keyboard and let it go again at the end. No display is needed.
#pragma once

namespace kestrava::ui {

// Whether the command line is a command: its first argument after the program's name is an
// operand (a command's name, or a mistyped one), not an option.
bool IsScriptCommandLine(int argc, char** argv);

// Runs it; the exit status (0 done, 1 failed, 2 command line not understood).
int RunScriptCommand(int argc, char** argv);

}  // namespace kestrava::ui

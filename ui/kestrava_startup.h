// kestrava's start-up and shutdown: the program's folder becomes the working directory, then the
// window kit (skin, named ids, the language of "config.xml", our controls), the lighting files,
// one instance per user (a later start brings the first one's window forward and ends), and the
// main window until it closes.
#pragma once

class QString;

namespace kestrava::ui {

// What a later start asks of the first instance: every window of ours that carries the instance
// property is restored, shown and raised.
void BringInstanceWindowsForward(const QString& instanceName);

// The exit code of the event loop; 0 when another instance was asked forward instead.
int RunKestrava(int& argc, char** argv);

}  // namespace kestrava::ui

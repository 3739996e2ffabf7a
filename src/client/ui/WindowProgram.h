#pragma once
#include <QStringList>

namespace lumi {

// The window mode of lumiplay (Main of the start-up module): the splash with
// its captions, the folders, the first-boot hook, the loads, the hidden
// debug window, then the main window. `args` are the arguments after the
// program name ("--root DIR" names the installation; the rest is the
// command line). Returns the exit status once the window has closed.
int RunWindowProgram(const QString& appPath, const QStringList& args);

// The text of the missing-component box (number 339). Qt aborts when its
// platform plugin is missing; the program checks first and prints this text
// on stderr instead, since without the platform no box can be shown.
QString MissingComponentText();

} // namespace lumi

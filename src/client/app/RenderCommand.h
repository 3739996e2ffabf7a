#pragma once
#include <QStringList>

namespace lumi {

// lumiplay --render STATEFILE OUT.png [--root DIR] [--scale N] [--sign]:
// draws the battle of a state file as the field view draws it (the file's
// own side at the bottom) into a PNG of 337 x 217 pixels times N. `args`
// are the arguments after "--render". Returns the exit status.
int RunRenderCommand(const QString& appPath, const QStringList& args);

// lumiplay --replay DIR OUT_PREFIX [--root ROOT]: one PNG per readable
// battle state file of DIR, in the order of the turn number each holds
// (then by name), named OUT_PREFIX + "0001" ... + ".png", each the picture
// --render gives for that file. 1 with a message when DIR holds no
// readable state file, 2 for a wrong command line.
int RunReplayCommand(const QString& appPath, const QStringList& args);

} // namespace lumi

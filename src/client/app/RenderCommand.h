#pragma once
#include <QStringList>

namespace lumi {

// lumiplay --render STATEFILE OUT.png [--root DIR] [--scale N] [--sign]:
// draws the battle of a state file as the field view draws it (the file's
// own side at the bottom) into a PNG of 337 x 217 pixels times N. `args`
// are the arguments after "--render". Returns the exit status.
int RunRenderCommand(const QString& appPath, const QStringList& args);

} // namespace lumi

#pragma once
// The installation folder of an installed program: a folder of the user's
// own ("$XDG_DATA_HOME/luminaria/"), prepared from the read-only sample
// installation shipped with the programs.
//
// What is the user's and what is shipped:
//   - copied once, when the user folder is created: everything of the sample
//     outside "system/" (the settings file "Lumiplay.ini", the sample decks
//     in "deck/") and the rule files of "system/rules/". From then on they
//     are the user's: never copied again, never overwritten, and a sample
//     deck the user deleted stays deleted.
//   - linked on every start: every other file of the sample's "system/" (card
//     data, status data, pictures, documents, start pages). Each file is a
//     symbolic link in a real folder, so an upgraded package is seen at once,
//     a file shipped new gets its link at the next start, a link whose
//     shipped file is gone is removed, and a file the user put in place of a
//     link (or beside the links) is left alone. Where links cannot be made
//     (a file system without them) the file is copied instead.
//   - never written by the preparation: backups, battle records, the user's
//     decks, rules and settings.

#include "carddata/InstallPaths.h"
#include "common/InstallMode.h"

#include <QString>

namespace lumi {

// Prepares `folder` from `sample` ("" for no sample) as described above and
// creates the installation's folders. The first start builds the folder
// under a temporary name beside it and renames it into place, so a start
// that is interrupted, or two programs started at once, never leave a half
// copied folder behind. Returns "" or the text of what went wrong.
QString PrepareUserFolder(const QString& folder, const QString& sample);

struct StartedInstallation {
    InstallLocation Location;
    InstallPaths Paths;
    QString Warning; // "" or why the user folder could not be prepared
};

// A program's start: decides the location (DecideInstallLocation with
// XdgDataHome()), records it as the current one, prepares the user folder
// when installed, and returns the installation's paths. `rootOption` is the
// --root argument, "" when not given.
StartedInstallation StartInstallation(const QString& programFolder, const QString& rootOption);

} // namespace lumi

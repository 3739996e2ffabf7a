#pragma once
// Where a program keeps its installation: beside itself (portable), in the
// user's data folder (installed), or where --root says. Decided once at
// start; the version window and --help show the answer.
//
// The rule, in order:
//   1. --root DIR names the folder: mode Root.
//   2. Portable when the program's folder can be written and either holds an
//      installation ("system/") or no sample installation was shipped with
//      the program ("../share/luminaria/sample/" from the program's folder).
//      That is the build folder and an unpacked archive: everything stays
//      beside the program.
//   3. Installed otherwise: the installation folder is
//      "$XDG_DATA_HOME/luminaria/" (XDG's default "~/.local/share" when the
//      variable is unset or not an absolute path), prepared from the sample
//      installation: the shipped one, else the program's folder when it holds
//      "system/" (an archive unpacked onto read-only media).
// A program under /usr run by root is installed even though root could write
// there: the shipped sample marks the layout.

#include <QString>

namespace lumi {

enum class InstallMode { Portable, Installed, Root };

struct InstallLocation {
    InstallMode Mode = InstallMode::Portable;
    QString Folder;        // the installation folder (AppPath), ends with "/"
    QString ProgramFolder; // the folder of the program files, ends with "/"
    QString SampleFolder;  // Installed: the sample installation to start from
                           // ("" when none was found), ends with "/"
};

// The shipped sample installation, relative to the folder of the programs.
inline const QString ShippedSampleRelative = QStringLiteral("../share/luminaria/sample");
// The user folder's name below $XDG_DATA_HOME.
inline const QString UserFolderName = QStringLiteral("luminaria");

// "$XDG_DATA_HOME", or "$HOME/.local/share" when it is unset, empty or
// relative (XDG says to ignore a relative one). No separator at the end.
QString XdgDataHome();
// "$XDG_CONFIG_HOME", or "$HOME/.config", by the same rule.
QString XdgConfigHome();

// Applies the rule above. `rootOption` is the --root argument ("" when not
// given), `dataHome` the base of the user folder (XdgDataHome()). Looks at
// the file system only; creates nothing.
InstallLocation DecideInstallLocation(const QString& programFolder, const QString& rootOption,
                                      const QString& dataHome);

// "portable", "installed" or "--root".
QString InstallModeName(InstallMode mode);

// One line for --help: "installation: installed, /home/u/.local/share/luminaria/".
QString InstallModeLine(const InstallLocation& location);

// The location this program decided at start, kept for the windows that show
// it (the version window). Before a program sets it: portable, no folder.
void SetCurrentInstallLocation(const InstallLocation& location);
const InstallLocation& CurrentInstallLocation();

} // namespace lumi

/*
 * Decides where a program keeps its installation from the --root option, the XDG variables and
 * what the file system shows, and keeps that decision for later readers. DecideInstallLocation
 * tries the Root, Portable and Installed cases in turn. It uses the helpers here to give every
 * folder one trailing "/" and to test whether a folder can be written and holds "system". The
 * decision lives in one function-local static: SetCurrentInstallLocation overwrites it,
 * CurrentInstallLocation reads it, and until it is set it is a default InstallLocation.
 */
#include "common/InstallMode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace lumi {

namespace {

QString withSep(const QString& folder) {
    // QDir::cleanPath drops a trailing separator, so each folder built here passes through this to
    // end in exactly one "/".
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString xdgBase(const char* variable, const QString& fallbackBelowHome) {
    const QString given = qEnvironmentVariable(variable);
    if (!given.isEmpty() && QDir::isAbsolutePath(given))
        return QDir::cleanPath(given);
    return QDir::cleanPath(QDir::homePath() + u'/' + fallbackBelowHome);
}

// Both write and search permission are asked for, because creating a file inside a folder needs
// both.
bool canWrite(const QString& folder) {
    // access() asks the kernel, so ACLs, read-only mounts and root are all
    // answered as a write would be.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

bool holdsInstallation(const QString& folder) {
    return QFileInfo(withSep(folder) + QStringLiteral("system")).isDir();
}

InstallLocation* current() {
    static InstallLocation location;
    return &location;
}

} // namespace

QString XdgDataHome() {
    return xdgBase("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString XdgConfigHome() {
    return xdgBase("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

InstallLocation DecideInstallLocation(const QString& programFolder, const QString& rootOption,
                                      const QString& dataHome) {
    InstallLocation l;
    l.ProgramFolder = withSep(QDir::cleanPath(QDir(programFolder).absolutePath()));
    if (!rootOption.isEmpty()) {
        l.Mode = InstallMode::Root;
        l.Folder = withSep(QDir::cleanPath(QDir(rootOption).absolutePath()));
        return l;
    }
    const QString shipped =
        withSep(QDir::cleanPath(l.ProgramFolder + ShippedSampleRelative));
    const bool hasShipped = QFileInfo(shipped).isDir();
    const bool ownInstallation = holdsInstallation(l.ProgramFolder);
    // A writable build folder that holds "system/" stays portable even with a shipped sample next
    // to it. A read-only copy with no "system/" and no sample is also portable only when it can be
    // written; otherwise it falls through to Installed.
    if (canWrite(l.ProgramFolder) && (ownInstallation || !hasShipped)) {
        l.Mode = InstallMode::Portable;
        l.Folder = l.ProgramFolder;
        return l;
    }
    l.Mode = InstallMode::Installed;
    l.Folder = withSep(QDir::cleanPath(dataHome + u'/' + UserFolderName));
    // SampleFolder stays empty when neither a shipped sample nor a "system" folder was found.
    if (hasShipped)
        l.SampleFolder = shipped;
    else if (ownInstallation)
        l.SampleFolder = l.ProgramFolder;
    return l;
}

QString InstallModeName(InstallMode mode) {
    switch (mode) {
    case InstallMode::Portable:
        return QStringLiteral("portable");
    case InstallMode::Installed:
        return QStringLiteral("installed");
    case InstallMode::Root:
        return QStringLiteral("--root");
    }
    return {};
}

QString InstallModeLine(const InstallLocation& location) {
    return QStringLiteral("installation: ") + InstallModeName(location.Mode) +
           QStringLiteral(", ") + location.Folder;
}

void SetCurrentInstallLocation(const InstallLocation& location) {
    *current() = location;
}

const InstallLocation& CurrentInstallLocation() {
    return *current();
}

} // namespace lumi

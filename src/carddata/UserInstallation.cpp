#include "carddata/UserInstallation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace lumi {

namespace {

const QString SystemPrefix = QStringLiteral("system/");
const QString RulesPrefix = QStringLiteral("system/rules/");

// The settings file is not copied: a user's first start of the battle client
// finds none and runs the first-boot wizard, which asks for the name and
// presets and writes it.
const QString SettingsFileName = QStringLiteral("Lumiplay.ini");

// Files of the sample the user owns once copied.
bool isUserPart(const QString& relative) {
    return !relative.startsWith(SystemPrefix) || relative.startsWith(RulesPrefix);
}

// Relative paths of the files below `folder` (symbolic links included),
// sorted so that the work is the same on every start.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(base.relativeFilePath(it.next()));
    files.sort();
    return files;
}

bool makeParent(const QString& file) {
    return QDir().mkpath(QFileInfo(file).absolutePath());
}

// A copy the user can write, whatever the shipped file's permissions were.
bool copyAsOwn(const QString& from, const QString& to) {
    if (!makeParent(to) || !QFile::copy(from, to))
        return false;
    QFile copied(to);
    return copied.setPermissions(copied.permissions() | QFile::WriteOwner | QFile::ReadOwner);
}

QString copyUserPart(const QString& sample, const QString& into) {
    for (const QString& rel : filesBelow(sample)) {
        if (rel != SettingsFileName && isUserPart(rel) && !copyAsOwn(sample + rel, into + rel))
            return QStringLiteral("cannot copy ") + sample + rel;
    }
    return {};
}

bool linkOrCopy(const QString& shipped, const QString& at) {
    if (!makeParent(at))
        return false;
    return QFile::link(shipped, at) || copyAsOwn(shipped, at);
}

// Brings the links of "system/" up to date with the sample.
QString linkShippedPart(const QString& sample, const QString& folder) {
    const QString marker = QStringLiteral("/luminaria/sample/");
    QString problem;
    for (const QString& rel : filesBelow(sample)) {
        if (isUserPart(rel))
            continue;
        const QString shipped = sample + rel;
        const QString at = folder + rel;
        const QFileInfo info(at);
        if (info.isSymLink()) {
            const QString target = info.symLinkTarget();
            // A link into another copy of the sample (the programs moved to
            // another prefix) or to nothing is ours to renew; one the user
            // aimed elsewhere is theirs.
            const bool ours = target.endsWith(marker + rel) || !info.exists();
            if (target == QFileInfo(shipped).absoluteFilePath() || !ours)
                continue;
            QFile::remove(at);
        } else if (info.exists()) {
            continue; // the user's own file in place of the shipped one
        }
        if (!linkOrCopy(shipped, at) && problem.isEmpty())
            problem = QStringLiteral("cannot link ") + at;
    }
    // Links whose shipped file is gone (the file left the package) would
    // only make loads fail; nothing of the user's is a dangling link.
    const QString systemFolder = folder + SystemPrefix;
    for (const QString& rel : filesBelow(systemFolder)) {
        const QFileInfo info(systemFolder + rel);
        if (info.isSymLink() && !info.exists() && !isUserPart(SystemPrefix + rel))
            QFile::remove(info.filePath());
    }
    return problem;
}

} // namespace

QString PrepareUserFolder(const QString& folderGiven, const QString& sampleGiven) {
    const QString folder = AddDirSep(QDir::cleanPath(QDir(folderGiven).absolutePath()));
    const QString sample =
        sampleGiven.isEmpty() ? QString()
                            : AddDirSep(QDir::cleanPath(QDir(sampleGiven).absolutePath()));
    const QString finalName = QDir::cleanPath(folder);
    // "system/" marks a prepared folder. The folder itself may exist without
    // it: made by hand, or holding the shipped files themselves when the
    // programs were installed with the data home's parent as the prefix
    // (~/.local). The first start then completes it.
    if (!QFileInfo(folder + SystemPrefix).isDir()) {
        const QString parent = QFileInfo(finalName).absolutePath();
        if (!QDir().mkpath(parent))
            return QStringLiteral("cannot create ") + parent;
        QTemporaryDir staging(parent + QStringLiteral("/.") + QFileInfo(finalName).fileName() +
                              QStringLiteral("-XXXXXX"));
        if (!staging.isValid())
            return QStringLiteral("cannot create a folder in ") + parent;
        const QString staged = AddDirSep(staging.path());
        if (!sample.isEmpty()) {
            const QString problem = copyUserPart(sample, staged);
            if (!problem.isEmpty())
                return problem;
        }
        QDir().mkpath(staged + SystemPrefix);
        // A program started at the same moment may have won the race; its
        // folder is as good as ours, and ours is removed with `staging`.
        if (!QFileInfo::exists(finalName) && QDir().rename(staging.path(), finalName)) {
            staging.setAutoRemove(false);
        } else if (!QFileInfo(folder + SystemPrefix).isDir()) {
            if (!QFileInfo(finalName).isDir())
                return QStringLiteral("cannot create ") + finalName;
            // Moved in entry by entry, "system/" last, so that the folder
            // counts as prepared only once it is; what is there stays.
            QStringList entries =
                QDir(staged).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            entries.removeAll(QStringLiteral("system"));
            entries.append(QStringLiteral("system"));
            for (const QString& e : entries)
                if (!QFileInfo::exists(folder + e) && !QDir().rename(staged + e, folder + e))
                    return QStringLiteral("cannot create ") + folder + e;
        }
    }
    QString problem;
    if (!sample.isEmpty())
        problem = linkShippedPart(sample, folder);
    if (!EnsureInstallFolders(InstallPaths::fromAppPath(folder)) && problem.isEmpty())
        problem = QStringLiteral("cannot create the folders of ") + folder;
    return problem;
}

StartedInstallation StartInstallation(const QString& programFolder, const QString& rootOption) {
    StartedInstallation s;
    s.Location = DecideInstallLocation(programFolder, rootOption, XdgDataHome());
    SetCurrentInstallLocation(s.Location);
    if (s.Location.Mode == InstallMode::Installed) {
        s.Warning = PrepareUserFolder(s.Location.Folder, s.Location.SampleFolder);
        if (!s.Warning.isEmpty())
            s.Warning = QStringLiteral("ユーザーフォルダ ") + s.Location.Folder +
                        QStringLiteral(" を用意できませんでした。(") + s.Warning +
                        QStringLiteral(")");
    }
    s.Paths = InstallPaths::fromAppPath(s.Location.Folder);
    s.Paths.ProgramPath = s.Location.ProgramFolder;
    return s;
}

} // namespace lumi

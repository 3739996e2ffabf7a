/*
 * Builds the folder layout of an installation from the program folder and gives small path helpers
 * for the rest of the program. fromAppPath hangs every folder and file on AppPath after AddDirSep,
 * so the installation folders must then be created with EnsureInstallFolders. The name helpers cut
 * their input at the first NUL and work on text alone, while FileExists and FindFileIgnoringCase
 * ask the file system.
 */
#include "carddata/InstallPaths.h"

#include <QDir>
#include <QFileInfo>

namespace lumi {

namespace {

bool isSep(QChar c) {
    return c == DirSep;
}

QString cutAtNul(const QString& s) {
    qsizetype nul = s.indexOf(QChar(u'\0'));
    return nul < 0 ? s : s.left(nul);
}

} // namespace

InstallPaths InstallPaths::fromAppPath(const QString& appPath) {
    InstallPaths p;
    // An empty appPath stays empty, so every path becomes relative, such as "system/cards/",
    // instead of starting at the root folder.
    p.AppPath = AddDirSep(appPath);
    p.SystemPath = p.AppPath + QStringLiteral("system/");
    p.CardsPath = p.SystemPath + QStringLiteral("cards/");
    p.DeckPath = p.AppPath + QStringLiteral("deck/");
    p.StatePath = p.SystemPath + QStringLiteral("state/");
    p.RulesPath = p.SystemPath + QStringLiteral("rules/");
    p.StatBkupPath = p.AppPath + QStringLiteral("StatBkup/");
    p.DocumentsPath = p.SystemPath + QStringLiteral("documents/");
    p.SettingsFile = p.AppPath + QStringLiteral("Lumiplay.ini");
    p.BackupFile = p.AppPath + QStringLiteral("backup.lms");
    p.ProgramPath = p.AppPath;
    return p;
}

QString AddDirSep(const QString& path) {
    if (path.isEmpty() || isSep(path.back()))
        return path;
    return path + DirSep;
}

bool EnsureFolder(const QString& path) {
    QFileInfo info(path);
    if (info.isDir())
        return true;
    // One level only: QDir::mkdir does not create missing parents.
    return QDir().mkdir(path);
}

bool EnsureInstallFolders(const InstallPaths& paths) {
    bool ok = true;
    // EnsureFolder is called before the "&&", so a failure never skips the remaining folders, and
    // SystemPath comes before the four folders inside it because EnsureFolder creates one level
    // only.
    for (const QString* folder :
         {&paths.SystemPath, &paths.CardsPath, &paths.DeckPath, &paths.StatePath, &paths.RulesPath,
          &paths.StatBkupPath, &paths.DocumentsPath})
        ok = EnsureFolder(*folder) && ok;
    return ok;
}

QString GetFileName(const QString& path) {
    const QString p = cutAtNul(path);
    qsizetype start = 0;
    // A separator counts only when a non-separator follows it, so "a/b" gives "b", "a//b" gives
    // "b", and "a/b/" gives "b/".
    for (qsizetype i = 0; i + 1 < p.size(); ++i) {
        if (isSep(p[i]) && !isSep(p[i + 1]))
            start = i + 1;
    }
    return p.mid(start);
}

QString RemoveExtension(const QString& path) {
    const QString p = cutAtNul(path);
    qsizetype lastSep = p.lastIndexOf(DirSep);
    qsizetype dot = p.lastIndexOf(u'.');
    // As the shell sees it, a space after the last dot means the name has
    // no extension ("v1.0 beta").
    if (dot < 0 || dot < lastSep || p.indexOf(u' ', dot) >= 0)
        return p;
    return p.left(dot);
}

bool FileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString FindFileIgnoringCase(const QString& folder, const QString& fileName) {
    if (fileName.isEmpty())
        return {};
    // The exact name is tried first; otherwise the name-sorted listing, hidden files included,
    // decides which of several case variants is returned.
    if (QFileInfo(AddDirSep(folder) + fileName).isFile())
        return fileName;
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& f : files)
        if (f.compare(fileName, Qt::CaseInsensitive) == 0)
            return f;
    return {};
}

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (QChar c : name) {
        // Control characters are refused first, then the separators and the characters that
        // Windows refuses in file names.
        if (c.unicode() < 0x20)
            return false;
        switch (c.unicode()) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace lumi

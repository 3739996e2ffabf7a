// Files and folders: 保存 and 追加保存 (plain, CSV, EUC-JP, ISO-2022-JP),
// reading files (開け, ＥＵＣで開け, ＪＩＳで開け), the file operations 移動,
// コピー, 削除, 変更 and ファイル属性変更, 作 for folders and shortcuts, the
// setting 作業フォルダ, and the file, folder and path functions.
//
// On this platform:
// - 削除 moves files and folders to the desktop's trash; the immediate form
//   (すぐ, すぐに, ２) deletes them for good. 削除 of "フォルダ　name" removes
//   the folder only when it is empty.
// - Attributes: read-only (1) is a file without write permission; hidden
//   (2) a name beginning with "."; system (4) anything that is neither a
//   regular file nor a folder (devices, sockets, pipes); folder 16; archive
//   (32) is never set. Setting attributes changes the write permission
//   only: hiding would rename the file behind the script's back.
// - A shortcut is a freedesktop launcher ("[Desktop Entry]") written at the
//   given name, ".desktop" added when the name has no extension.
// - Folder answers end with "/".
#include "common/Cp932.h"
#include "script/core/KTD.h"
#include "script/core/KtdContext.h"
#include "script/core/KtdText.h"
#include "script/core/families/CoreFamilies.h"
#include "script/core/families/JisCodes.h"
#include "script/core/families/KtdFormat.h"
#include "script/core/families/LibraryPorts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace lumi {

using namespace ktdtext;

namespace {

using Args = const KtdArguments&;

// Files read whole are bounded, so a script cannot exhaust memory by
// naming a device or a huge file.
constexpr qint64 kMaxRead = qint64(256) << 20;

QString folderText(QString path) {
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path;
}

qsizetype lastSeparator(const QString& path) {
    return qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

bool endsWithCsv(const QString& name) {
    return name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

// "フォルダ" and a space, then the folder's name.
bool isFolderForm(const QString& object) {
    const QString folder = QStringLiteral("フォルダ");
    return object.startsWith(folder) && object.size() > folder.size() &&
           isSpace(object[folder.size()]);
}

QString folderOf(KtdContext& k) {
    return k.evaluate(k.objectArg().mid(QStringLiteral("フォルダ").size() + 1));
}

// The system's description of why a file could not be written.
QString writeFailure(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir())
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    if (info.exists() ? !info.isWritable()
                      : ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(EACCES));
    return QString::fromLocal8Bit(std::strerror(EIO));
}

// ---------------------------------------------------------------- reading

enum class ReadStatus { Ok, Missing, Failed };

ReadStatus readBytes(const QString& name, QByteArray& bytes, QString& reason) {
    const QFileInfo info(name);
    if (name.isEmpty() || !info.exists() || info.isDir())
        return ReadStatus::Missing;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        reason = f.errorString();
        return ReadStatus::Failed;
    }
    bytes = f.read(kMaxRead + 1);
    if (f.error() != QFileDevice::NoError) {
        reason = f.errorString();
        return ReadStatus::Failed;
    }
    if (bytes.size() > kMaxRead) {
        reason = QString::fromLocal8Bit(std::strerror(EFBIG));
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

// The errors of 開け and its relatives: an unquoted path computes to "0"
// (204 with the hint), a missing file is 201, anything else names the
// system's reason.
bool readForScript(KtdContext& k, const QString& name, QByteArray& bytes) {
    QString reason;
    switch (readBytes(name, bytes, reason)) {
    case ReadStatus::Ok:
        return true;
    case ReadStatus::Missing:
        k.showError(name == QStringLiteral("0") ? 204 : 201, 48, name);
        return false;
    case ReadStatus::Failed:
        k.showError(QStringLiteral("%1を開くことができません。\r") + reason, 48, name);
        return false;
    }
    return false;
}

// CSV text to the array form: quotes removed ("" is a quote), and the
// separators inside quotes escaped so that they stay inside their item.
QString csvToArray(const QString& csv) {
    QString out;
    out.reserve(csv.size());
    bool quoted = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar c = csv[i];
        if (c == u'"') {
            if (quoted && i + 1 < csv.size() && csv[i + 1] == u'"') {
                out += u'"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (quoted && (c == u',' || c == u'，' || c == u'、')) {
            out += encodeEscapes(QString(c));
        } else {
            out += c;
        }
    }
    return out;
}

// The array form to CSV: every item that is not a number is quoted, its
// escapes turned back into the commas they stand for.
QString arrayToCsv(const QString& text) {
    QStringList rows = text.split(CrLf);
    for (QString& row : rows) {
        QString r = row;
        r.replace(u'、', u',');
        r.replace(u'，', u',');
        QStringList items = r.split(QLatin1Char(','));
        for (QString& item : items) {
            if (isNumeric(item))
                continue;
            QString v = decodeEscapes(item);
            v.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            item = QLatin1Char('"') + v + QLatin1Char('"');
        }
        row = items.join(QLatin1Char(','));
    }
    return rows.join(CrLf);
}

// 開け (file): the text; a ".csv" file in the array form.
QString openFile(KtdContext& k, Args a) {
    const QString name = a.values(1)[0];
    QByteArray bytes;
    if (!readForScript(k, name, bytes))
        return {};
    const QString text = cp932::decode(bytes);
    return endsWithCsv(name) ? csvToArray(text) : text;
}

// ＥＵＣで開け, ＪＩＳで開け: empty when the file cannot be read (a "{no}"
// answer would make the evaluator report a missing function on top).
QString openEncoded(KtdContext& k, Args a, bool euc) {
    const QString name = a.values(1)[0];
    QByteArray bytes;
    if (!readForScript(k, name, bytes))
        return {};
    return cp932::decode(euc ? jiscodes::fromEuc(bytes) : jiscodes::fromJis(bytes));
}

// ---------------------------------------------------------------- writing

// Writes a whole file for 保存 and 追加保存: a name whose folder does not
// exist is 202 (name, and the target as written as the word), any other
// failure 203 with the system's reason.
void writeForScript(KtdContext& k, const QString& name, const QByteArray& bytes) {
    const QFileInfo info(name);
    if (name.isEmpty() || name.contains(QChar(0)) || !QFileInfo(info.absolutePath()).isDir()) {
        k.showError(202, 48, name, k.targetArg());
        return;
    }
    if (!k.system().writeFile(name, bytes))
        k.showError(203, 16, writeFailure(name));
}

// 保存: value を file へ [ＥＵＣ|ＪＩＳ で] 保存.
void save(KtdContext& k) {
    const QString means = trimSpaces(k.particle(QStringLiteral("で")));
    const QString name = k.evaluate(k.targetArg());
    QString text = k.evaluate(k.objectArg());
    if (endsWithCsv(name))
        text = arrayToCsv(text);
    if (!means.isEmpty()) {
        const QString encoding = toWide(means).toUpper();
        if (encoding == QStringLiteral("ＥＵＣ"))
            writeForScript(k, name, jiscodes::toEuc(cp932::encode(text)));
        else if (encoding == QStringLiteral("ＪＩＳ"))
            writeForScript(k, name, jiscodes::toJis(cp932::encode(text)));
        return;
    }
    writeForScript(k, name, cp932::encode(text + CrLf));
}

// 追加保存: at the end, or as line N of "file の N行目".
void appendSave(KtdContext& k) {
    const QString text = k.evaluate(k.objectArg());
    const QString target = k.targetArg();
    const qsizetype no = findFirstOutside(target, u"の");
    int line = 0;
    QString name;
    if (no >= 0 && target.mid(no + 1).contains(QStringLiteral("行目"))) {
        qint32 n = 0;
        roundToInt32(toNumber(trimSpaces(target.mid(no + 1))), n);
        line = qMax(1, n); // a line before the first is the first
        name = k.evaluate(target.left(no));
    } else {
        name = k.evaluate(target);
    }
    QByteArray old;
    QString reason;
    if (readBytes(name, old, reason) == ReadStatus::Failed) {
        k.showError(203, 16, reason);
        return;
    }
    QString content = cp932::decode(old);
    if (line > 0) {
        if (line == 1) {
            content = text + CrLf + content;
        } else {
            qsizetype at = -1, from = 0;
            for (int i = 1; i < line; ++i) {
                const qsizetype p = content.indexOf(CrLf, from);
                if (p < 0)
                    break;
                at = p;
                from = p + 2;
            }
            if (at < 0 && !content.isEmpty()) {
                // A file of one unended line: the new line goes after it.
                content += CrLf;
                at = content.size() - 2;
            }
            content.insert(at + 2 > 0 ? at + 2 : 0, text + CrLf);
        }
    } else {
        // Appending to an unended last line starts a line of its own.
        if (!content.isEmpty() && !content.endsWith(CrLf))
            content += CrLf;
        content += text;
    }
    if (endsWithCsv(name))
        content.replace(QStringLiteral("{**}"), QStringLiteral(","));
    writeForScript(k, name, cp932::encode(content + CrLf));
}

// ---------------------------------------------------------------- operations

// The names a source stands for: itself, or the matches of a wildcard in
// its last part.
QStringList expand(const QString& source) {
    const qsizetype sep = lastSeparator(source);
    const QString namePart = source.mid(sep + 1);
    if (!namePart.contains(u'*') && !namePart.contains(u'?'))
        return {source};
    const QString folder = sep >= 0 ? source.left(sep + 1) : QString();
    QStringList out;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    for (const QString& n : dir.entryList({namePart}, QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name | QDir::IgnoreCase))
        out << folder + n;
    return out;
}

bool copyTree(KtdSystemPort& port, const QString& from, const QString& to) {
    const QFileInfo info(from);
    if (!info.isDir())
        return port.copyFile(from, to);
    if (!port.makeFolder(to))
        return false;
    bool ok = true;
    const QDir dir(from);
    for (const QString& n : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                          QDir::NoDotAndDotDot))
        ok = copyTree(port, dir.filePath(n), to + QLatin1Char('/') + n) && ok;
    return ok;
}

// 移動 (400), コピー (401), 削除 (402), 変更 (403): the one shell file
// operation, gated. Its result is not reported, except a missing source
// of 削除.
void fileOperation(KtdContext& k, int n) {
    QString target = k.targetArg();
    bool immediate = k.commandWord().startsWith(QStringLiteral("すぐに")) ||
                     k.commandWord().contains(u'２') || k.commandWord().contains(u'2');
    if (target.endsWith(QStringLiteral("すぐ"))) {
        target.chop(qMin<qsizetype>(3, target.size()));
        immediate = true;
    }
    const QString source = k.evaluate(k.objectArg());
    const QString dest = k.evaluate(trimSpaces(target));
    KtdSystemPort& port = k.system();
    if (n == 402) {
        const QStringList sources = expand(source);
        if (sources.isEmpty() || !QFileInfo::exists(sources[0])) {
            const QFileInfo link(source);
            if (!link.isSymLink()) {
                k.showError(201, 16, source);
                return;
            }
        }
        for (const QString& s : sources) {
            if (!immediate && libraryPort(k).moveToTrash(s))
                continue;
            if (!immediate)
                continue; // no trash: nothing is lost for good unasked
            if (QFileInfo(s).isDir() && !QFileInfo(s).isSymLink())
                port.removeFolder(s);
            else
                port.removeFile(s);
        }
        return;
    }
    for (const QString& s : expand(source)) {
        const QFileInfo from(s);
        QString to = dest;
        if (n == 403 && !dest.contains(u'\\') && !dest.contains(u'/'))
            to = from.absolutePath() + QLatin1Char('/') + dest;
        else if (QFileInfo(dest).isDir())
            to = folderText(dest) + from.fileName();
        if (QFileInfo(to).absoluteFilePath() == from.absoluteFilePath())
            continue;
        if (QFileInfo::exists(to) && n != 403) {
            // The shell asks before it replaces a file, unless told to be
            // silent.
            if (!immediate) {
                const int answer = k.messageBox(
                    QStringLiteral("「%1」は既にあります。置き換えますか？").arg(to),
                    k.windowTitle(), 4 + 32);
                if (answer != 6)
                    continue;
            }
            if (QFileInfo(to).isDir())
                port.removeFolder(to);
            else
                port.removeFile(to);
        }
        if (n == 401)
            copyTree(port, s, to);
        else if (!port.moveFile(s, to) && n == 400 && copyTree(port, s, to)) {
            // Across file systems a move is a copy and a removal.
            if (from.isDir())
                port.removeFolder(s);
            else
                port.removeFile(s);
        }
    }
}

// The attribute bits of a file on this platform (see the top of the file).
int attributesOf(const QFileInfo& f) {
    int a = 0;
    // By the permission bits, not by access(): the super-user may write
    // anything, yet a file without write permission is read-only to people.
    if (!(f.permissions() & QFileDevice::WriteOwner))
        a |= 1;
    if (f.fileName().startsWith(QLatin1Char('.')))
        a |= 2;
    if (!f.isFile() && !f.isDir())
        a |= 4;
    if (f.isDir())
        a |= 16;
    return a;
}

// ファイル属性変更: read-only on or off; the other attributes have no
// equivalent that leaves the file where it is.
void changeAttributes(KtdContext& k) {
    const QString t = trimSpaces(k.targetArg());
    qint32 attributes = 0;
    if (t != QStringLiteral("0"))
        roundToInt32(toNumber(k.evaluateWithTable(t, 204)), attributes);
    const QString name = k.evaluate(k.objectArg());
    QFile f(name);
    if (!f.exists()) {
        k.showError(201, 48, name);
        return;
    }
    QFileDevice::Permissions p = f.permissions();
    const QFileDevice::Permissions write =
        QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup |
        QFileDevice::WriteOther;
    if (attributes & 1)
        p &= ~write;
    else
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    f.setPermissions(p);
}

// ---------------------------------------------------------------- 作

// Quotes one argument of a launcher's Exec line.
QString execQuoted(const QString& arg) {
    QString a = arg;
    a.replace(QLatin1Char('%'), QStringLiteral("%%"));
    bool needs = a.isEmpty();
    for (QChar c : a)
        if (c.isSpace() || QStringLiteral("\"'\\><~|&;$*?#()`").contains(c))
            needs = true;
    if (!needs)
        return a;
    QString out = QStringLiteral("\"");
    for (QChar c : a) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// Escapes a value of a desktop entry.
QString entryValue(QString v) {
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    v.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return v;
}

// target の ショートカット　name を [arguments で] 作れ.
bool makeShortcut(KtdContext& k) {
    const QString shortcut = QStringLiteral("ショートカット");
    if (!k.objectArg().contains(shortcut))
        return false;
    const QString targetText = k.particle(QStringLiteral("の"));
    if (!k.objectArg().startsWith(shortcut))
        return false;
    const QString arguments = k.evaluate(k.particle(QStringLiteral("で")));
    QString link = k.evaluate(trimSpaces(k.objectArg().mid(shortcut.size())));
    const QString target = k.evaluate(targetText);
    if (trimSpaces(link).isEmpty() || trimSpaces(target).isEmpty())
        return true;
    if (QFileInfo(link).suffix().isEmpty())
        link += QStringLiteral(".desktop");
    const QFileInfo targetInfo(target);
    // A launcher is started from anywhere: a local target is named in full.
    const QString full = targetInfo.exists() ? targetInfo.absoluteFilePath() : target;
    QString exec = targetInfo.isFile() && targetInfo.isExecutable()
                       ? execQuoted(full)
                       : QStringLiteral("xdg-open ") + execQuoted(full);
    if (!arguments.isEmpty())
        exec += QLatin1Char(' ') + arguments;
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    entry += QStringLiteral("Name=") + entryValue(QFileInfo(link).completeBaseName()) + u'\n';
    entry += QStringLiteral("Exec=") + entryValue(exec) + u'\n';
    const QString folder = link.left(lastSeparator(link) + 1);
    if (!folder.isEmpty())
        entry += QStringLiteral("Path=") + entryValue(QFileInfo(folder).absoluteFilePath()) + u'\n';
    if (!QFileInfo(QFileInfo(link).absolutePath()).isDir() ||
        !k.system().writeFile(link, entry.toUtf8())) {
        k.showError(QStringLiteral("ショートカットを作成できませんでした。\r"
                                   "ファイル名が「 」で囲まれているか確認してください。"),
                    16);
        return true;
    }
    // Desktops start only launchers marked executable.
    QFile(link).setPermissions(QFile(link).permissions() | QFileDevice::ExeOwner |
                               QFileDevice::ExeUser);
    return true;
}

// 作 フォルダ　name: the folder and its parents.
bool makeFolder(KtdContext& k) {
    if (!isFolderForm(k.objectArg()))
        return false;
    const QString path = folderOf(k);
    if (!k.system().makeFolder(path))
        k.showError(202, 16, path);
    return true;
}

// ---------------------------------------------------------------- 削除 forms

bool deleteForms(KtdContext& k) {
    const QString object = trimSpaces(k.objectArg());
    if (isFolderForm(object)) {
        // Only an empty folder goes: removing a tree is the file operation's
        // job, which asks the gate and keeps the files in the trash.
        QDir().rmdir(folderOf(k));
        return true;
    }
    if (object.endsWith(QStringLiteral("関連づけ")) || object.endsWith(QStringLiteral("関連付け"))) {
        if (!k.gate())
            return true;
        QString extension = object.left(object.size() - 4);
        if (extension.endsWith(u'の'))
            extension.chop(1);
        extension = trimSpaces(extension);
        if (extension.startsWith(u'.'))
            extension.remove(0, 1);
        const QString root = QStringLiteral("HKEY_CLASSES_ROOT");
        const std::optional<QString> cls =
            k.system().registryRead(root, QLatin1Char('.') + extension, QString());
        if (cls && !cls->isEmpty())
            k.system().registryDeleteKey(root, *cls);
        return true;
    }
    const QString registry = QStringLiteral("レジストリの");
    if (object.startsWith(registry)) {
        if (!k.gate())
            return true;
        const QString spec = k.evaluate(object.mid(registry.size()));
        const qsizetype sep = spec.indexOf(u'\\');
        const QString root = spec.left(sep).toUpper();
        static const QStringList roots = {
            QStringLiteral("HKEY_CLASSES_ROOT"),     QStringLiteral("HKEY_CURRENT_USER"),
            QStringLiteral("HKEY_LOCAL_MACHINE"),    QStringLiteral("HKEY_USERS"),
            QStringLiteral("HKEY_PERFORMANCE_DATA"), QStringLiteral("HKEY_CURRENT_CONFIG"),
            QStringLiteral("HKEY_DYN_DATA")};
        if (sep <= 0 || !roots.contains(root) ||
            !k.system().registryDeleteKey(root, spec.mid(sep + 1)))
            k.showError(30, 48, spec);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- listings

QString listOf(const QStringList& names) {
    QStringList out;
    for (const QString& n : names) {
        QString e = n;
        e.replace(QStringLiteral(","), QStringLiteral("{**}"));
        out << e;
    }
    return out.join(QLatin1Char(','));
}

// "folder/pattern;pattern": the names in the folder that match a pattern;
// a folder named without a pattern lists everything in it.
QStringList listing(const QString& spec, bool folders) {
    const QStringList parts = spec.split(QLatin1Char(';'));
    QString folder;
    QStringList patterns;
    const QString& first = parts[0];
    if (!first.isEmpty() && QFileInfo(first).isDir()) {
        folder = folderText(first);
    } else {
        const qsizetype sep = lastSeparator(first);
        folder = first.left(sep + 1);
        patterns << first.mid(sep + 1);
    }
    for (qsizetype i = 1; i < parts.size(); ++i)
        patterns << parts[i].mid(lastSeparator(parts[i]) + 1);
    patterns.removeAll(QString());
    for (QString& p : patterns)
        if (p == QStringLiteral("*.*"))
            p = QStringLiteral("*");
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QDir::Filters filters =
        (folders ? QDir::Dirs | QDir::NoDotAndDotDot : QDir::Files | QDir::System) | QDir::Hidden;
    return dir.entryList(patterns, filters, QDir::Name | QDir::IgnoreCase);
}

QStringList driveRoots() {
    QStringList out{QStringLiteral("/")};
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        if (!v.isValid() || !v.isReady() || root == QStringLiteral("/"))
            continue;
        // Removable and extra disks, not the system's own mounts.
        if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/mnt/")) ||
            root.startsWith(QLatin1String("/run/media/")))
            out << folderText(root);
    }
    return out;
}

// ファイルサイズ形式: three significant digits in bytes, KB, MB, GB, TB.
QString sizeText(double bytes) {
    if (bytes < 1024)
        return QString::number(qint64(bytes < 0 ? 0 : bytes)) + QStringLiteral(" バイト");
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    int u = 0;
    double v = bytes / 1024;
    while (v >= 1000 && u < 4) {
        v /= 1024;
        ++u;
    }
    const int decimals = v < 10 ? 2 : v < 100 ? 1 : 0;
    const double scale = std::pow(10.0, decimals);
    const double cut = std::floor(v * scale + 1e-9) / scale;
    return QString::number(cut, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[u]);
}

// ---------------------------------------------------------------- the family

class FileFamily final : public KtdFamily {
public:
    void registerRows(KtdRegistry& rows) override {
        rows.commandForm(3, makeFolder);
        rows.commandForm(3, makeShortcut);
        rows.command(13, save, KtdGate::Gated);
        rows.command(14, appendSave, KtdGate::Gated);
        rows.command(
            400,
            [](KtdContext& k) {
                if (k.gate())
                    fileOperation(k, 400);
            },
            KtdGate::ByForm);
        rows.command(
            401,
            [](KtdContext& k) {
                // Without a target the object goes to the clipboard, ungated.
                if (trimSpaces(k.targetArg()).isEmpty()) {
                    const QString text = k.evaluate(k.objectArg());
                    hostPort(k).setClipboardText(text);
                    k.user().setClipboardText(text);
                } else if (k.gate()) {
                    fileOperation(k, 401);
                }
            },
            KtdGate::ByForm);
        rows.command(
            402,
            [](KtdContext& k) {
                if (!deleteForms(k) && k.gate())
                    fileOperation(k, 402);
            },
            KtdGate::ByForm);
        rows.command(
            403,
            [](KtdContext& k) {
                if (k.gate())
                    fileOperation(k, 403);
            },
            KtdGate::ByForm);
        rows.command(404, changeAttributes);
        rows.setting(11, [](KtdContext& k, const QString& value) {
            const QString path = k.evaluate(value);
            if (!k.system().setCurrentFolder(path))
                k.showError(201, 16, path);
        });

        rows.function(400, openFile);
        rows.function(401, [this](KtdContext&, Args a) { return search(a, false); });
        rows.function(402, [this](KtdContext&, Args a) { return search(a, true); });
        rows.function(403, [this](KtdContext&, Args a) {
            if (!a.isEmpty() || drives_.isEmpty()) {
                drives_ = driveRoots();
                nextDrive_ = 0;
            }
            return nextDrive_ < drives_.size() ? drives_[nextDrive_++] : QString();
        });
        rows.function(404, [](KtdContext& k, Args a) {
            const QString name = a.values(1)[0];
            const QFileInfo f(name);
            if (!f.exists()) {
                k.showError(201, 48, name);
                return QString();
            }
            return QString::number(f.size());
        });
        rows.function(405, [](KtdContext& k, Args a) {
            const QString name = a.values(1)[0];
            const QFileInfo f(name);
            if (!f.exists()) {
                k.showError(201, 48, name);
                return QString();
            }
            return ktdformat::momentText(f.lastModified());
        });
        rows.function(406, [](KtdContext& k, Args a) {
            const QStringList raw = a.raw();
            const QString name = k.evaluate(raw.value(0));
            const QFileInfo f(name);
            if (!f.exists() && !f.isSymLink()) {
                k.showError(201, 48, name);
                return QString();
            }
            const int attributes = attributesOf(f);
            if (raw.size() < 2 || trimSpaces(raw[1]).isEmpty())
                return QString::number(attributes);
            qint32 asked = 0;
            roundToInt32(toNumber(k.evaluateWithTable(raw[1], 204)), asked);
            bool has;
            if (asked == 6) // the table's フォルダ
                has = f.isDir();
            else if (asked == 0)
                has = (attributes & (1 | 2 | 4 | 16)) == 0;
            else
                has = (attributes & asked) == asked;
            return QString::number(has ? 1 : 0);
        });
        rows.function(407, [](KtdContext&, Args a) {
            const QString p = a.values(1)[0];
            return p.left(lastSeparator(p) + 1);
        });
        rows.function(408, [](KtdContext&, Args a) {
            const QString p = a.values(1)[0];
            return p.mid(lastSeparator(p) + 1);
        });
        rows.function(409, [](KtdContext&, Args a) {
            const QString p = a.values(1)[0];
            const qsizetype dot = p.lastIndexOf(QLatin1Char('.'));
            return dot < 0 || dot < lastSeparator(p) ? QString() : p.mid(dot + 1);
        });
        rows.function(410, [](KtdContext& k, Args a) { return openEncoded(k, a, true); });
        rows.function(411, [](KtdContext& k, Args a) { return openEncoded(k, a, false); });
        rows.function(412, [](KtdContext&, Args a) { return listOf(listing(a.values(1)[0], false)); });
        rows.function(413, [](KtdContext&, Args a) { return listOf(listing(a.values(1)[0], true)); });
        rows.function(414, [](KtdContext&, Args) { return listOf(driveRoots()); });

        rows.function(500, [](KtdContext&, Args) { return folderText(QDir::currentPath()); });
        // The Windows folders have these counterparts here: the system's
        // settings (/etc/) and its shared libraries (/usr/lib/).
        rows.function(501, [](KtdContext&, Args) { return QStringLiteral("/etc/"); });
        rows.function(502, [](KtdContext&, Args) { return QStringLiteral("/usr/lib/"); });
        rows.function(503, [](KtdContext&, Args) { return folderText(QDir::tempPath()); });
        rows.function(504, [](KtdContext&, Args) {
            return standard(QStandardPaths::DesktopLocation);
        });
        rows.function(505, [](KtdContext&, Args) {
            return standard(QStandardPaths::DocumentsLocation);
        });
        rows.function(506, [](KtdContext&, Args) {
            return standard(QStandardPaths::GenericDataLocation) +
                   QStringLiteral("Kotodama/Favorites/");
        });
        // The start menu and its programs are the desktop's applications
        // folder; the start-up folder is the autostart folder (gated).
        rows.function(507, [](KtdContext&, Args) {
            return standard(QStandardPaths::ApplicationsLocation);
        });
        rows.function(508, [](KtdContext&, Args) {
            return standard(QStandardPaths::ApplicationsLocation);
        });
        rows.function(
            509,
            [](KtdContext&, Args) {
                return standard(QStandardPaths::GenericConfigLocation) +
                       QStringLiteral("autostart/");
            },
            KtdGate::Gated);
        // "Send to" is the file manager's scripts folder.
        rows.function(510, [](KtdContext&, Args) {
            return standard(QStandardPaths::GenericDataLocation) +
                   QStringLiteral("nautilus/scripts/");
        });
        rows.function(511, [](KtdContext& k, Args) {
            const QString p = k.scriptFileName();
            return p.left(lastSeparator(p) + 1);
        });
        rows.function(512, [](KtdContext&, Args a) { return sizeText(toNumber(a.values(1)[0])); });
    }
    void reset(KtdContext&) override {
        matches_.clear();
        next_ = 0;
        drives_.clear();
        nextDrive_ = 0;
    }

private:
    QStringList matches_;
    QStringList drives_;
    qsizetype next_ = 0;
    qsizetype nextDrive_ = 0;

    static QString standard(QStandardPaths::StandardLocation where) {
        return folderText(QStandardPaths::writableLocation(where));
    }

    // ファイル検索 and フォルダ検索: the first match of a pattern, then with
    // no argument the next one; the empty text when there are no more.
    QString search(Args a, bool folders) {
        if (!a.isEmpty()) {
            matches_ = listing(a.values(1)[0], folders);
            next_ = 0;
        }
        return next_ < matches_.size() ? matches_[next_++] : QString();
    }
};

} // namespace

std::unique_ptr<KtdFamily> makeFileFamily() {
    return std::make_unique<FileFamily>();
}

} // namespace lumi

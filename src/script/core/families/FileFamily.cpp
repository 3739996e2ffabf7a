// Files and folders: 作 フォルダ, the file operations 移動, コピー, 削除 and
// 変更, the setting 作業フォルダ, reading a file (開け) and the path and
// folder functions. Every change goes through the system port.
#include "common/Cp932.h"
#include "common/TextFile.h"
#include "script/core/KtdContext.h"
#include "script/core/KtdText.h"
#include "script/core/families/CoreFamilies.h"

#include <QDir>
#include <QFileInfo>

namespace lumi {

using namespace ktdtext;

namespace {

using Args = const KtdArguments&;

QString folderText(QString path) {
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path;
}

qsizetype lastSeparator(const QString& path) {
    return qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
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

// 作 フォルダ　name: the folder and its parents.
bool makeFolder(KtdContext& k) {
    if (!isFolderForm(k.objectArg()))
        return false;
    const QString path = folderOf(k);
    if (!k.system().makeFolder(path))
        k.showError(202, 16, path);
    return true;
}

// 移動 (400), コピー (401), 削除 (402), 変更 (403) of files, gated.
void fileOperation(KtdContext& k, int n) {
    if (!k.gate())
        return;
    QString target = k.targetArg();
    if (target.endsWith(QStringLiteral("すぐ")))
        target.chop(qMin<qsizetype>(3, target.size()));
    const QString source = k.evaluate(k.objectArg());
    const QString dest = k.evaluate(target);
    const QFileInfo from(source);
    KtdSystemPort& port = k.system();
    if (n == 402) {
        if (!from.exists()) {
            k.showError(201, 16, source);
            return;
        }
        if (from.isDir())
            port.removeFolder(source);
        else
            port.removeFile(source);
        return;
    }
    QString to = dest;
    if (n == 403 && !dest.contains(u'\\') && !dest.contains(u'/'))
        to = from.absolutePath() + QLatin1Char('/') + dest;
    else if (QFileInfo(dest).isDir())
        to = dest + QLatin1Char('/') + from.fileName();
    // The shell operation reports nothing back to the script.
    if (n == 401)
        port.copyFile(source, to);
    else
        port.moveFile(source, to);
}

// 開け (file): the file's text in code page 932.
QString readFile(KtdContext& k, Args a) {
    const QString name = a.values(1)[0];
    std::optional<QByteArray> bytes = readWholeFile(name);
    if (!bytes) {
        k.showError(name.contains(u'\\') ? 204 : 201, 16, name);
        return {};
    }
    return cp932::decode(*bytes);
}

class FileFamily final : public KtdFamily {
public:
    void registerRows(KtdRegistry& rows) override {
        rows.commandForm(3, makeFolder);
        rows.command(
            400, [](KtdContext& k) { fileOperation(k, 400); }, KtdGate::Gated);
        rows.command(
            401,
            [](KtdContext& k) {
                // Without a target the object goes to the clipboard, ungated.
                if (k.targetArg().isEmpty())
                    k.user().setClipboardText(k.evaluate(k.objectArg()));
                else
                    fileOperation(k, 401);
            },
            KtdGate::ByForm);
        rows.command(
            402,
            [](KtdContext& k) {
                if (isFolderForm(k.objectArg()))
                    k.system().removeFolder(folderOf(k));
                else
                    fileOperation(k, 402);
            },
            KtdGate::ByForm);
        rows.command(
            403, [](KtdContext& k) { fileOperation(k, 403); }, KtdGate::Gated);
        rows.setting(11, [](KtdContext& k, const QString& value) {
            const QString path = k.evaluate(value);
            if (!k.system().setCurrentFolder(path))
                k.showError(201, 16, path);
        });
        rows.function(400, readFile);
        rows.function(404, [](KtdContext&, Args a) {
            return QString::number(QFileInfo(a.values(1)[0]).size());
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
            return dot < 0 ? QString() : p.mid(dot + 1);
        });
        rows.function(500, [](KtdContext&, Args) { return folderText(QDir::currentPath()); });
        rows.function(503, [](KtdContext&, Args) { return folderText(QDir::tempPath()); });
        rows.function(511, [](KtdContext& k, Args) {
            const QString p = k.scriptFileName();
            return p.left(lastSeparator(p) + 1);
        });
    }
};

} // namespace

std::unique_ptr<KtdFamily> makeFileFamily() {
    return std::make_unique<FileFamily>();
}

} // namespace lumi

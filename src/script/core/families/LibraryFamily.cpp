// Documents, the session, associations, archives and transfers: 開,
// 再起動, ログオフ, 強制終了, 終了 with ウィンドウズ, 関連づけ, 圧縮, 解凍,
// ダウンロード, アップロード, the FTP settings and ＨＴＴＰでダウンロード. The
// platform work goes through KtdLibraryPort (LibraryPorts.h); this file
// keeps the sentences, the command lines the archivers take, the errors and
// the waiting.
#include "common/Cp932.h"
#include "script/core/KTD.h"
#include "script/core/KtdContext.h"
#include "script/core/KtdText.h"
#include "script/core/families/CoreFamilies.h"
#include "script/core/families/LibraryPorts.h"

#include <QDir>
#include <QThread>
#include <QTime>
#include <thread>

namespace lumi {

using namespace ktdtext;

namespace {

using Args = const KtdArguments&;

const QString kQuote = QStringLiteral("\"");

qsizetype lastSeparator(const QString& path) {
    return qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

// 開: the desktop's handler opens the document; a relative name that is
// not found is tried once more from the current folder.
void openDocument(KtdContext& k) {
    const QString name = k.evaluate(k.objectArg());
    KtdLibraryPort& port = libraryPort(k);
    KtdLibraryPort::OpenStatus status = port.openDocument(name);
    if (status == KtdLibraryPort::OpenStatus::NotFound && !name.startsWith(u'/') &&
        name.mid(1, 1) != QStringLiteral(":"))
        status = port.openDocument(QDir::currentPath() + QLatin1Char('/') + name);
    if (status == KtdLibraryPort::OpenStatus::NotFound)
        k.showError(201, 16, name);
    else if (status == KtdLibraryPort::OpenStatus::Failed)
        k.showError(999, 16, name);
}

// 再起動 (2), ログオフ (0), 強制終了 (4), 終了 (1) of ウィンドウズ: gate, the
// used files go, then the session manager is asked.
bool endSession(KtdContext& k, int flags) {
    if (trimSpaces(k.objectArg()) != QStringLiteral("ウィンドウズ"))
        return false;
    if (!k.gate())
        return true;
    k.ktd().DeleteUsedFiles();
    const KtdPortResult r = libraryPort(k).endSession(flags);
    if (!r.ok)
        k.showError(999, 16, r.reason);
    return true;
}

// 関連づけ: extension を program に [description として] 関連づけ, in the
// registry's classes root.
void associate(KtdContext& k) {
    // As written; quotes around a part are taken off, as a declared word's are.
    auto unquoted = [](QString t) {
        t = trimSpaces(t);
        if (t.size() >= 2 && t.startsWith(u'「') && t.endsWith(u'」'))
            t = t.mid(1, t.size() - 2);
        return t;
    };
    const QString description = unquoted(k.particle(QStringLiteral("として")));
    QString extension = unquoted(k.objectArg());
    if (extension.startsWith(u'.'))
        extension.remove(0, 1);
    const QString program = unquoted(k.targetArg());
    if (extension.isEmpty()) {
        k.showError(35, 48);
        return;
    }
    KtdSystemPort& port = k.system();
    const QString root = QStringLiteral("HKEY_CLASSES_ROOT");
    const QString extKey = QLatin1Char('.') + extension;
    QString cls = port.registryRead(root, extKey, QString()).value_or(QString());
    bool ok = true;
    if (cls.isEmpty()) {
        cls = extension.toUpper() + QStringLiteral("File");
        ok = port.registryWrite(root, extKey, QString(), cls);
    }
    ok = ok && port.registryWrite(root, cls, QString(), description);
    ok = ok && port.registryWrite(root, cls + QStringLiteral("\\shell\\open\\command"), QString(),
                                  program);
    ok = ok && port.registryWrite(root, cls + QStringLiteral("\\DefaultIcon"), QString(),
                                  program + QStringLiteral(",1"));
    if (!ok)
        k.showError(26, 48);
}

// The switches of 圧縮 and 解凍 (MAIN 202); nullopt without a で slot.
std::optional<QString> switchesOf(KtdContext& k) {
    const QString means = k.particle(QStringLiteral("で"));
    if (trimSpaces(means).isEmpty())
        return std::nullopt;
    // The switches are texts: ＋ joins them rather than adding.
    QString switches;
    const BracketMask mask(means, AllPairs);
    qsizetype from = 0;
    for (qsizetype i = 0; i <= means.size(); ++i) {
        if (i < means.size() && !((means[i] == u'＋' || means[i] == u'+') && !mask.inside(i)))
            continue;
        switches += k.evaluateWithTable(trimSpaces(means.mid(from, i - from)), 202);
        from = i + 1;
    }
    return switches;
}

// The last four characters of a quoted archive name, lower-cased.
QString extensionOf(const QString& quotedArchive) {
    return quotedArchive.left(quotedArchive.size() - 1).right(4).toLower();
}

// A separator (、，,) outside 「」 and （） after the first character.
bool holdsList(const QString& source) {
    const BracketMask mask(source, Corner | FullParen | AsciiParen);
    for (qsizetype i = 1; i < source.size(); ++i)
        if ((source[i] == u',' || source[i] == u'、' || source[i] == u'，') && !mask.inside(i))
            return true;
    return false;
}

// 圧縮: files を archive へ [switches で] 圧縮.
void compress(KtdContext& k) {
    const std::optional<QString> switches = switchesOf(k);
    QString source = k.evaluate(k.objectArg());
    const QString archive = kQuote + k.evaluate(k.targetArg()) + kQuote;
    const QString extension = extensionOf(archive);
    if (extension == QStringLiteral(".gca") || extension == QStringLiteral(".rar")) {
        k.showError(205, 16, extension.mid(1).toUpper());
        return;
    }
    if (extension != QStringLiteral(".lzh") && extension != QStringLiteral(".cab") &&
        extension != QStringLiteral(".zip")) {
        k.showError(206, 16);
        return;
    }
    // A list of files goes through a list file named by the current second.
    QString listFile;
    if (holdsList(source)) {
        QString list = source;
        for (const char16_t* sep : {u",", u"、", u"，"})
            list.replace(QString::fromUtf16(sep), kQuote + CrLf + kQuote);
        listFile = QString::number(k.now().time().second()) + QStringLiteral(".tmp");
        if (!k.system().writeFile(listFile, cp932::encode(kQuote + list + kQuote + CrLf))) {
            k.showError(207, 48, QStringLiteral("%1").arg(listFile));
            return;
        }
        source = QLatin1Char('@') + listFile;
    }
    QString names, base;
    if (source.mid(1, 1) == QStringLiteral(":") || source.startsWith(u'/')) {
        const qsizetype sep = lastSeparator(source);
        QString n = source.mid(sep + 1);
        if (n.isEmpty())
            n = QStringLiteral("*.*");
        names = kQuote + n + kQuote;
        base = kQuote + source.left(sep + 1) + kQuote;
    } else {
        names = kQuote + source + kQuote;
    }
    QString library, line;
    if (extension == QStringLiteral(".lzh")) {
        library = QStringLiteral("Unlha");
        line = QStringLiteral("a ") + switches.value_or(QStringLiteral("-d1")) + u' ' + archive +
               u' ' + base + u' ' + names;
    } else if (extension == QStringLiteral(".cab")) {
        library = QStringLiteral("Cab");
        QString folder = source;
        if (!folder.endsWith(u'\\') && !folder.endsWith(u'/'))
            folder += QLatin1Char('/');
        line = QStringLiteral("-a -r ") + switches.value_or(QString()) + u' ' + archive + u' ' +
               kQuote + folder + kQuote + QStringLiteral(" *.*");
    } else {
        library = QStringLiteral("Zip");
        line = QStringLiteral("-r ") + switches.value_or(QString()) + u' ' + archive + u' ' + base +
               u' ' + names;
    }
    QString output = k.lastResult(), reason;
    const int result = libraryPort(k).archive(library, line, output, reason);
    k.setLastResult(output);
    if (!listFile.isEmpty())
        k.system().removeFile(listFile);
    if (result != 0)
        k.showError(207, 48, reason);
}

// 解凍: archive を folder へ [switches で] 解凍.
void extract(KtdContext& k) {
    const std::optional<QString> switches = switchesOf(k);
    const QString archive = kQuote + k.evaluate(k.objectArg()) + kQuote;
    const QString destination = k.evaluate(k.targetArg());
    const QString extension = extensionOf(archive);
    const QString s = switches.value_or(QString());
    QString library, line;
    if (extension == QStringLiteral(".lzh")) {
        library = QStringLiteral("Unlha");
        line = QStringLiteral("X ") + switches.value_or(QStringLiteral("-d1"));
    } else if (extension == QStringLiteral(".cab")) {
        library = QStringLiteral("Cab");
        line = QStringLiteral("-X ") + s;
    } else if (extension == QStringLiteral(".gca")) {
        library = QStringLiteral("UnGCA");
        line = QStringLiteral("e ") + s;
    } else if (extension == QStringLiteral(".rar")) {
        library = QStringLiteral("Unrar");
        line = QStringLiteral("X ") + s;
    } else if (extension == QStringLiteral(".zip")) {
        library = QStringLiteral("UnZip");
        line = QStringLiteral("-X ") + s;
    } else {
        k.showError(206, 16);
        return;
    }
    line += u' ' + archive + u' ' + destination;
    QString output = k.lastResult(), reason;
    const int result = libraryPort(k).archive(library, line, output, reason);
    k.setLastResult(output);
    // The result itself is the library's; a failure the system reports is
    // shown with its description.
    if (result != 0)
        k.showError(208, 48, QStringLiteral("エラー番号：") + reason);
}

class LibraryFamily final : public KtdFamily {
public:
    void registerRows(KtdRegistry& rows) override {
        rows.command(16, openDocument, KtdGate::Gated);
        rows.command(
            300, [](KtdContext& k) { endSession(k, 2); }, KtdGate::ByForm);
        rows.command(
            301, [](KtdContext& k) { endSession(k, 0); }, KtdGate::ByForm);
        rows.command(
            302, [](KtdContext& k) { endSession(k, 4); }, KtdGate::ByForm);
        rows.commandForm(10, [](KtdContext& k) { return endSession(k, 1); });
        rows.command(304, associate, KtdGate::Gated);
        rows.command(405, compress);
        rows.command(406, extract);
        rows.command(407, [this](KtdContext& k) { download(k); });
        rows.command(408, [this](KtdContext& k) { upload(k); });
        rows.setting(30, [this](KtdContext& k, const QString& v) { ftp_.password = k.evaluate(v); });
        rows.setting(31, [this](KtdContext& k, const QString& v) { ftp_.user = k.evaluate(v); });
        rows.setting(32, [this](KtdContext& k, const QString& v) { ftp_.server = k.evaluate(v); });
        rows.function(600, httpText);
    }
    void reset(KtdContext&) override { ftp_ = {}; }

private:
    KtdFtpAccount ftp_;

    // ダウンロード: an http: address on a worker thread while the engine
    // lets messages through; anything else from the FTP server of the
    // settings into a folder.
    void download(KtdContext& k) {
        const QString address = k.evaluate(k.objectArg());
        const QString place = k.evaluate(k.targetArg());
        if (address.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) ||
            address.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)) {
            KtdLibraryPort& port = libraryPort(k);
            std::atomic<bool> running{true};
            std::atomic<bool> cancel{false};
            KtdPortResult result;
            std::thread worker([&] {
                result = port.httpDownload(address, place, cancel);
                running = false;
            });
            while (running) {
                k.letMessagesThrough();
                if (k.stopRequested())
                    cancel = true;
                if (running)
                    QThread::msleep(100);
            }
            worker.join();
            if (!result.ok && !k.stopRequested())
                k.showError(703, 16, address);
            return;
        }
        QString folder = place;
        if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
            folder += QLatin1Char('/');
        const QString local = folder + address.mid(lastSeparator(address) + 1);
        switch (libraryPort(k).ftpDownload(ftp_, address, local)) {
        case KtdLibraryPort::FtpStatus::ConnectFailed:
            k.showError(701, 16);
            break;
        case KtdLibraryPort::FtpStatus::TransferFailed:
            k.showError(703, 16, address);
            break;
        default:
            break;
        }
    }

    // アップロード: file を remote folder へ, as a binary transfer.
    void upload(KtdContext& k) {
        const QString file = k.evaluate(k.objectArg());
        const QString folder = k.evaluate(k.targetArg());
        const QString name = file.mid(lastSeparator(file) + 1);
        switch (libraryPort(k).ftpUpload(ftp_, folder, file, name)) {
        case KtdLibraryPort::FtpStatus::ConnectFailed:
            k.showError(701, 16);
            break;
        case KtdLibraryPort::FtpStatus::TransferFailed:
            k.showError(702, 16);
            break;
        default:
            break;
        }
    }

    // ＨＴＴＰでダウンロード (address): the document's text, cut at its first NUL.
    static QString httpText(KtdContext& k, Args a) {
        const QString address = a.values(1)[0];
        QString reason;
        const std::optional<QByteArray> body = libraryPort(k).httpGet(address, reason);
        if (!body) {
            k.showError(204, 16, address);
            return {};
        }
        const qsizetype nul = body->indexOf('\0');
        return cp932::decode(nul < 0 ? QByteArrayView(*body) : QByteArrayView(*body).first(nul));
    }
};

} // namespace

std::unique_ptr<KtdFamily> makeLibraryFamily() {
    return std::make_unique<LibraryFamily>();
}

} // namespace lumi

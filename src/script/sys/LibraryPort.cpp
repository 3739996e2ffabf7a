// The library port on this system: xdg-open, the session manager,
// libarchive and libcurl.
#include "script/sys/LibraryPort.h"

#include "script/sys/Archiver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>
#include <unistd.h>

namespace lumi {

namespace {

// Bounds of a transfer: a document read into memory, and a connection that
// stalls.
constexpr qint64 kMaxDocument = qint64(64) << 20;
// kConnectSeconds bounds only the connection. kStallSeconds works with a limit of 1 byte a second,
// so a transfer ends after a minute in which less than that flows, however long it has already
// run.
constexpr long kConnectSeconds = 30;
constexpr long kStallSeconds = 60;

// curl_global_init is not safe to run from several threads at once, so it runs once per process,
// before the first handle is made.
void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns the easy handle of one transfer. h is null when curl_easy_init fails, and each caller
// checks for that; copying is deleted so that the handle is cleaned up once.
struct Easy {
    CURL* h;
    Easy() : h((initCurl(), curl_easy_init())) {}
    ~Easy() {
        if (h)
            curl_easy_cleanup(h);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;
};

// Options every transfer shares: the program's name as agent, redirects,
// time-outs, and a progress check that a cancel flag can end.
void common(CURL* h, const std::atomic<bool>* cancel) {
    // Worked out once, at the first transfer: the application's name, or "kotodama" when the name
    // is empty.
    static const QByteArray agent = QCoreApplication::applicationName().isEmpty()
                                        ? QByteArray("kotodama")
                                        : QCoreApplication::applicationName().toUtf8();
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    // Stops curl from using signals for its time-outs, as curl requires when it is used from
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Progress calls are off by default. With a cancel flag they are turned on, and a non-zero
    // return from the callback aborts the transfer.
    if (cancel) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, cancel);
        curl_easy_setopt(
            h, CURLOPT_XFERINFOFUNCTION,
            +[](void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                return static_cast<const std::atomic<bool>*>(p)->load() ? 1 : 0;
            });
    }
}

// Where a body goes: to the file when one is set, else into memory up to limit. tooLarge tells the
// memory limit apart from other write failures.
struct Sink {
    QByteArray memory;
    QSaveFile* file = nullptr;
    qint64 limit = kMaxDocument;
    bool tooLarge = false;
};

// Returning fewer bytes than were given makes curl stop with a write error; that is how a short
// file write or the memory limit ends a transfer. Example: with 64 MiB held, any further block
// sets tooLarge and returns 0.
size_t writeSink(char* data, size_t size, size_t count, void* user) {
    Sink& s = *static_cast<Sink*>(user);
    const size_t n = size * count;
    if (s.file)
        return s.file->write(data, qint64(n)) == qint64(n) ? n : 0;
    if (s.memory.size() + qint64(n) > s.limit) {
        s.tooLarge = true;
        return 0;
    }
    s.memory.append(data, qsizetype(n));
    return n;
}

QString curlError(CURLcode code) {
    return QString::fromUtf8(curl_easy_strerror(code));
}

// The FTP address of a path on the server of the settings.
QByteArray ftpUrl(const KtdFtpAccount& account, QString path, bool folder) {
    QString server = account.server;
    if (!server.contains(QLatin1String("://")))
        server = QStringLiteral("ftp://") + server;
    path.replace(u'\\', u'/');
    QUrl url(server);
    QString p = path.startsWith(u'/') ? path : QLatin1Char('/') + path;
    if (folder && !p.endsWith(u'/'))
        p += u'/';
    url.setPath(p);
    return url.toEncoded();
}

void ftpLogin(CURL* h, const KtdFtpAccount& account) {
    // curl copies string options, so the temporary UTF-8 texts do not need to outlive these calls.
    curl_easy_setopt(h, CURLOPT_USERNAME, account.user.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, account.password.toUtf8().constData());
}

// These codes mean that the server was never reached, or that it refused the login, as opposed to
// a failure during the transfer; the FTP calls report them as ConnectFailed.
bool connectFailure(CURLcode c) {
    return c == CURLE_COULDNT_CONNECT || c == CURLE_COULDNT_RESOLVE_HOST ||
           c == CURLE_LOGIN_DENIED || c == CURLE_FTP_WEIRD_SERVER_REPLY ||
           c == CURLE_URL_MALFORMAT || c == CURLE_OPERATION_TIMEDOUT ||
           c == CURLE_UNSUPPORTED_PROTOCOL;
}

} // namespace

bool LibraryPort::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

KtdLibraryPort::OpenStatus LibraryPort::openDocument(const QString& path) {
    // Text containing `://`, or starting with mailto:, is an address and goes to xdg-open
    // unchecked; anything else must exist as a file or folder. The result of run_ alone decides
    // between Opened and Failed.
    const bool address = path.contains(QLatin1String("://")) ||
                         path.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
    if (path.isEmpty() || (!address && !QFileInfo::exists(path)))
        return OpenStatus::NotFound;
    return run_(QStringLiteral("xdg-open"), {path}) ? OpenStatus::Opened : OpenStatus::Failed;
}

KtdPortResult LibraryPort::endSession(int flags) {
    const QString session = qEnvironmentVariable("XDG_SESSION_ID");
    QString program;
    QStringList args;
    // flags 1 powers off and 2 reboots through systemctl; 4 kills the session's processes, and any
    // other value asks the session to end, both through loginctl. Without XDG_SESSION_ID, every
    // session of the user is the target.
    switch (flags) {
    case 2:
        program = QStringLiteral("systemctl");
        args = {QStringLiteral("reboot")};
        break;
    case 1:
        program = QStringLiteral("systemctl");
        args = {QStringLiteral("poweroff")};
        break;
    case 4: // a forced log-off: the session's processes are killed
        program = QStringLiteral("loginctl");
        args = session.isEmpty() ? QStringList{QStringLiteral("kill-user"),
                                               QString::number(::getuid())}
                                 : QStringList{QStringLiteral("kill-session"), session};
        break;
    default:
        program = QStringLiteral("loginctl");
        args = session.isEmpty() ? QStringList{QStringLiteral("terminate-user"),
                                               QString::number(::getuid())}
                                 : QStringList{QStringLiteral("terminate-session"), session};
        break;
    }
    if (!run_(program, args))
        return KtdPortResult::failure(program + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
    return KtdPortResult::success();
}

int LibraryPort::archive(const QString& library, const QString& commandLine, QString& output,
                         QString& reason) {
    const int r = archiver::Run(library, commandLine, reason);
    // On failure, output repeats reason; on success it is empty.
    output = r == 0 ? QString() : reason;
    return r;
}

// The whole body is read into memory. FAILONERROR makes an HTTP status of 400 or more a failure
// instead of returning the error page, and a body over kMaxDocument is reported as EFBIG rather
// than as curl's write error.
std::optional<QByteArray> LibraryPort::httpGet(const QString& url, QString& reason) {
    Easy e;
    if (!e.h) {
        reason = QStringLiteral("curl");
        return std::nullopt;
    }
    Sink sink;
    common(e.h, nullptr);
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(e.h, CURLOPT_URL, u.constData());
    curl_easy_setopt(e.h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, writeSink);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &sink);
    const CURLcode c = curl_easy_perform(e.h);
    if (c != CURLE_OK) {
        reason = sink.tooLarge ? QString::fromLocal8Bit(std::strerror(EFBIG)) : curlError(c);
        return std::nullopt;
    }
    return sink.memory;
}

// Unlike httpGet, the body streams to the file with no size limit, and the progress callback polls
// cancel; a cancelled, failed or short-written transfer discards the temporary file.
KtdPortResult LibraryPort::httpDownload(const QString& url, const QString& file,
                                        const std::atomic<bool>& cancel) {
    Easy e;
    if (!e.h)
        return KtdPortResult::failure(QStringLiteral("curl"));
    // The file is replaced only by a complete download.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return KtdPortResult::failure(out.errorString());
    Sink sink;
    sink.file = &out;
    common(e.h, &cancel);
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(e.h, CURLOPT_URL, u.constData());
    curl_easy_setopt(e.h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, writeSink);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &sink);
    const CURLcode c = curl_easy_perform(e.h);
    if (c != CURLE_OK) {
        out.cancelWriting();
        return KtdPortResult::failure(curlError(c));
    }
    if (!out.commit())
        return KtdPortResult::failure(out.errorString());
    return KtdPortResult::success();
}

// Without FAILONERROR, a server's refusal comes back as a curl code. Until commit the data sits in
// QSaveFile's temporary file, so a failed download leaves localFile as it was.
KtdLibraryPort::FtpStatus LibraryPort::ftpDownload(const KtdFtpAccount& account,
                                                   const QString& remote,
                                                   const QString& localFile) {
    Easy e;
    if (!e.h)
        return FtpStatus::NoClient;
    QSaveFile out(localFile);
    if (!out.open(QIODevice::WriteOnly))
        return FtpStatus::TransferFailed;
    Sink sink;
    sink.file = &out;
    common(e.h, nullptr);
    ftpLogin(e.h, account);
    const QByteArray u = ftpUrl(account, remote, false);
    curl_easy_setopt(e.h, CURLOPT_URL, u.constData());
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, writeSink);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &sink);
    const CURLcode c = curl_easy_perform(e.h);
    if (c != CURLE_OK) {
        out.cancelWriting();
        return connectFailure(c) ? FtpStatus::ConnectFailed : FtpStatus::TransferFailed;
    }
    return out.commit() ? FtpStatus::Done : FtpStatus::TransferFailed;
}

KtdLibraryPort::FtpStatus LibraryPort::ftpUpload(const KtdFtpAccount& account,
                                                 const QString& remoteFolder,
                                                 const QString& localFile,
                                                 const QString& remoteName) {
    QFile in(localFile);
    if (!in.open(QIODevice::ReadOnly)) {
        // The connection is made first there too; a missing file fails the
        // transfer, not the connection.
        return account.server.isEmpty() ? FtpStatus::ConnectFailed : FtpStatus::TransferFailed;
    }
    Easy e;
    if (!e.h)
        return FtpStatus::NoClient;
    common(e.h, nullptr);
    ftpLogin(e.h, account);
    QString folder = remoteFolder;
    folder.replace(u'\\', u'/');
    const QString path = (folder.isEmpty() ? QString() : folder + (folder.endsWith(u'/') ? "" : "/")) +
                         remoteName;
    const QByteArray u = ftpUrl(account, path, false);
    curl_easy_setopt(e.h, CURLOPT_URL, u.constData());
    curl_easy_setopt(e.h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e.h, CURLOPT_TRANSFERTEXT, 0L); // type I
    curl_easy_setopt(e.h, CURLOPT_INFILESIZE_LARGE, curl_off_t(in.size()));
    curl_easy_setopt(e.h, CURLOPT_READDATA, &in);
    // The callback hands curl the next part of the file: 0 at the end finishes the upload, and a
    // read error aborts it.
    curl_easy_setopt(e.h, CURLOPT_READFUNCTION,
                     +[](char* buffer, size_t size, size_t count, void* user) -> size_t {
                         auto* f = static_cast<QFile*>(user);
                         const qint64 n = f->read(buffer, qint64(size * count));
                         return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
                     });
    const CURLcode c = curl_easy_perform(e.h);
    if (c == CURLE_OK)
        return FtpStatus::Done;
    return connectFailure(c) ? FtpStatus::ConnectFailed : FtpStatus::TransferFailed;
}

// Compares the resolved /proc/<pid>/exe of every other process with its own. A link that cannot be
// resolved gives an empty path, which never equals self; when its own path cannot be resolved, the
// answer is false.
bool LibraryPort::anotherCopyRunning() {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (self.isEmpty())
        return false;
    const QString me = QString::number(QCoreApplication::applicationPid());
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        // Only numeric folder names are processes. Skipping the others also skips /proc/self,
        // which would otherwise match this very process.
        pid.toLongLong(&numeric);
        if (!numeric || pid == me)
            continue;
        if (QFileInfo(proc.filePath(pid + QStringLiteral("/exe"))).canonicalFilePath() == self)
            return true;
    }
    return false;
}

// Maps a Windows program at the start of the line to the first program of its row found on PATH;
// names are compared without case, and everything from the first space on is kept. Example:
// `notepad.exe memo.txt` with only kate installed gives kate's full path plus ` memo.txt`. With no
// matching row, or no candidate installed, the line comes back unchanged.
QString PlatformCommandLine(const QString& commandLine) {
    static const struct {
        const char* windows;
        // Eight slots per row; the nullptr ends each list, and the search loop stops there.
        const char* const candidates[8];
    } table[] = {
        {"notepad.exe",
         {"gnome-text-editor", "gedit", "kate", "mousepad", "pluma", "xed", "featherpad", nullptr}},
        {"calc.exe",
         {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc", nullptr}},
        {"explorer.exe", {"nautilus", "dolphin", "thunar", "nemo", "caja", "pcmanfm", nullptr}},
        {"pbrush.exe", {"pinta", "kolourpaint", "drawing", "gimp", nullptr}},
    };
    const QString trimmed = commandLine.trimmed();
    const qsizetype space = trimmed.indexOf(u' ');
    const QString program = space < 0 ? trimmed : trimmed.left(space);
    const QString rest = space < 0 ? QString() : trimmed.mid(space);
    for (const auto& row : table) {
        if (program.compare(QLatin1String(row.windows), Qt::CaseInsensitive) != 0)
            continue;
        for (const char* const* c = row.candidates; *c; ++c) {
            const QString found = QStandardPaths::findExecutable(QLatin1String(*c));
            if (!found.isEmpty())
                return found + rest;
        }
    }
    return commandLine;
}

} // namespace lumi

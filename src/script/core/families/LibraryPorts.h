#pragma once
// The two ports of the library families.
//
// KtdHostPort answers the screen and system questions of the function table
// (貼り付け, 画面の幅, マウスの横, カメの横, 色, ハンドル …): the window host
// implements it over its windows, the turtle and the clipboard. The
// defaults are what a console run without windows answers:
//   clipboard      the text the run last put there with コピー (and the
//                  user port hears every such text)
//   screen         640 × 480 pixels
//   mouse, turtle  0, 0; buttons and keys 0; cursor 0 (標準)
//   colours        "&h000000" (black), for a pixel and the drawing colour
//   handles        0
//   window lists   empty; active window title empty
//   fonts          empty list
//
// KtdLibraryPort reaches the platform for what QtCore alone cannot do or
// what a test must not do for real: opening documents with the desktop's
// handler, ending the session, archives, HTTP and FTP transfers, another
// copy of the program. Its defaults report "not available" (the commands
// then give their documented errors); src/script/sys implements the port on
// this platform (LibraryPort).
//
// A host installs its ports with useHostPort/useLibraryPort; a null pointer
// restores the defaults. The ports must outlive the engine's runs.

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

namespace lumi {

class KTD;
class KtdContext;

class KtdHostPort {
public:
    virtual ~KtdHostPort() = default;
    virtual QString clipboardText() { return clipboard_; }
    virtual void setClipboardText(const QString& text) { clipboard_ = text; }
    virtual QSize screenSize() { return {640, 480}; }
    // The mouse at the last mouse event in a script window, in its pixels.
    virtual QPoint windowMouse() { return {}; }
    virtual QPoint screenMouse() { return {}; }
    virtual QPointF turtlePosition() { return {}; }
    // The colour at a point of the drawing surface, or at the turtle when
    // no point is given, as colour text ("&hRRGGBB").
    virtual QString pixelColour(const std::optional<QPoint>& at) { return QStringLiteral("&h000000"); }
    virtual QString drawingColour() { return QStringLiteral("&h000000"); }
    virtual quintptr windowHandle() { return 0; }
    virtual quintptr deviceContextHandle() { return 0; }
    virtual int mouseCursor() { return 0; }
    virtual int pressedButton() { return 0; }
    virtual int pressedKey() { return 0; }
    virtual QStringList windowTitles() { return {}; }
    virtual QString activeWindowTitle() { return {}; }
    virtual QStringList fontNames() { return {}; }

private:
    QString clipboard_;
};

// The outcome of a platform call: ok, or the system's reason.
struct KtdPortResult {
    bool ok = false;
    QString reason;
    static KtdPortResult success() { return {true, {}}; }
    static KtdPortResult failure(QString why) { return {false, std::move(why)}; }
};

// FTP account of the settings ＦＴＰのサーバ, ＦＴＰのユーザ名, ＦＴＰのパスワード.
struct KtdFtpAccount {
    QString server, user, password;
};

class KtdLibraryPort {
public:
    virtual ~KtdLibraryPort() = default;

    enum class OpenStatus { Opened, NotFound, Failed };
    // Opens a document or folder with the desktop's default handler.
    virtual OpenStatus openDocument(const QString& path) { return OpenStatus::Failed; }

    // Ending the session: 2 restart, 0 log off, 4 forced log-off, 1 shut down.
    virtual KtdPortResult endSession(int flags) {
        return KtdPortResult::failure(QStringLiteral("no session manager"));
    }

    // One call of an archiver: `library` is "Unlha", "Cab", "Zip", "UnZip",
    // "UnGCA" or "Unrar", the command line as the archiver libraries take
    // it. Returns the library's result (0 success); `output` receives its
    // messages, and `reason` the system's description of a failure.
    virtual int archive(const QString& library, const QString& commandLine, QString& output,
                        QString& reason) {
        reason = QStringLiteral("no archiver");
        return -1;
    }

    // HTTP: the document at an address, or nullopt (reason set).
    virtual std::optional<QByteArray> httpGet(const QString& url, QString& reason) {
        reason = QStringLiteral("no HTTP client");
        return std::nullopt;
    }
    // Downloads an address into a file. Runs on a worker thread: it touches
    // only its arguments; `cancel` asks it to give up early.
    virtual KtdPortResult httpDownload(const QString& url, const QString& file,
                                       const std::atomic<bool>& cancel) {
        return KtdPortResult::failure(QStringLiteral("no HTTP client"));
    }

    enum class FtpStatus { Done, ConnectFailed, TransferFailed, NoClient };
    virtual FtpStatus ftpDownload(const KtdFtpAccount& account, const QString& remote,
                                  const QString& localFile) {
        return FtpStatus::NoClient;
    }
    // Changes to `remoteFolder` (its result is not examined) and stores the
    // local file there under `remoteName`, as a binary transfer.
    virtual FtpStatus ftpUpload(const KtdFtpAccount& account, const QString& remoteFolder,
                                const QString& localFile, const QString& remoteName) {
        return FtpStatus::NoClient;
    }

    // Moves a file or folder to the desktop's trash; false when there is
    // no trash to take it (the default uses the trash of QtCore).
    virtual bool moveToTrash(const QString& path);

    // Whether another copy of this program runs (起動中).
    virtual bool anotherCopyRunning() { return false; }
};

// Installs the ports the library families use from now on.
void useHostPort(KTD& engine, KtdHostPort* port);
void useLibraryPort(KTD& engine, KtdLibraryPort* port);

// The ports in use, for the families.
KtdHostPort& hostPort(KtdContext& k);
KtdLibraryPort& libraryPort(KtdContext& k);

} // namespace lumi

#pragma once
// The script library's platform port on this system:
// - documents open with the desktop's handler (xdg-open);
// - the session ends through the session manager (systemctl, loginctl);
// - archives are packed and unpacked by libarchive, which reads the
//   archiver command lines scripts produce (see Archiver.h);
// - HTTP and FTP go through libcurl (Transfer.h);
// - another copy of the program is found among the running processes.
// Programs are started through a runner, so that tests never open a
// document or end the session for real.

#include "script/core/families/LibraryPorts.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace lumi {

class LibraryPort : public KtdLibraryPort {
public:
    // Starts a program without waiting; false when it could not start.
    using Runner = std::function<bool(const QString& program, const QStringList& arguments)>;
    static bool startDetached(const QString& program, const QStringList& arguments);

    explicit LibraryPort(Runner runner = startDetached) : run_(std::move(runner)) {}

    OpenStatus openDocument(const QString& path) override;
    KtdPortResult endSession(int flags) override;
    int archive(const QString& library, const QString& commandLine, QString& output,
                QString& reason) override;
    std::optional<QByteArray> httpGet(const QString& url, QString& reason) override;
    KtdPortResult httpDownload(const QString& url, const QString& file,
                               const std::atomic<bool>& cancel) override;
    FtpStatus ftpDownload(const KtdFtpAccount& account, const QString& remote,
                          const QString& localFile) override;
    FtpStatus ftpUpload(const KtdFtpAccount& account, const QString& remoteFolder,
                        const QString& localFile, const QString& remoteName) override;
    bool anotherCopyRunning() override;

private:
    Runner run_;
};

// The program of a command line as this platform names it: the program
// table's Windows programs (MAIN 203) become their counterparts when one is
// installed — notepad.exe a text editor, calc.exe a calculator,
// explorer.exe the file manager, pbrush.exe a paint program; the others
// (cdplayer, defrag, scandskw) have none and stay as written.
QString PlatformCommandLine(const QString& commandLine);

} // namespace lumi

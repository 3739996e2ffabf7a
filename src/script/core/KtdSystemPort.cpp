// The port's defaults: this machine, through QtCore.
#include "script/core/KtdSystemPort.h"

#include "common/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace lumi {

// The first word of the command line is the program; when it is not an existing file it is looked
// up on the search path. An empty or unfound program returns NotFound, a found file that is not
// executable NotAProgram. Without wait the program is started detached and its process id
// recorded.
KtdStartedProgram KtdSystemPort::startProgram(const QString& commandLine, bool wait,
                                              const std::function<bool()>& keepWaiting) {
    KtdStartedProgram started;
    QStringList parts = QProcess::splitCommand(commandLine);
    const QString program = parts.isEmpty() ? QString() : parts.takeFirst();
    const QString found =
        QFileInfo(program).isFile() ? program : QStandardPaths::findExecutable(program);
    if (program.isEmpty() || found.isEmpty())
        return started;
    if (!QFileInfo(found).isExecutable()) {
        started.status = KtdStartedProgram::Status::NotAProgram;
        return started;
    }
    if (!wait) {
        if (QProcess::startDetached(found, parts, QString(), &started.processId))
            started.status = KtdStartedProgram::Status::Started;
        return started;
    }
    QProcess process;
    process.start(found, parts);
    // A failed start leaves the status at NotFound.
    if (!process.waitForStarted())
        return started;
    started.status = KtdStartedProgram::Status::Started;
    started.processId = process.processId();
    // A run stopped while waiting ends the program with it.
    while (!process.waitForFinished(20))
        if (keepWaiting && !keepWaiting())
            break;
    return started;
}

bool KtdSystemPort::makeFolder(const QString& path) {
    // mkpath creates missing parents too; an empty path is refused.
    return !path.isEmpty() && QDir().mkpath(path);
}

bool KtdSystemPort::removeFolder(const QString& path) {
    // The empty-path check matters here: QDir with an empty path names the current folder, which
    // removeRecursively would then empty.
    return !path.isEmpty() && QDir(path).removeRecursively();
}

bool KtdSystemPort::removeFile(const QString& path) {
    return QFile::remove(path);
}

bool KtdSystemPort::copyFile(const QString& from, const QString& to) {
    return QFile::copy(from, to);
}

bool KtdSystemPort::moveFile(const QString& from, const QString& to) {
    return QFile::rename(from, to);
}

bool KtdSystemPort::writeFile(const QString& path, const QByteArray& bytes) {
    // Success is the ok flag of writeWholeFile.
    return writeWholeFile(path, bytes).ok;
}

bool KtdSystemPort::setCurrentFolder(const QString& path) {
    return QDir::setCurrent(path);
}

} // namespace lumi

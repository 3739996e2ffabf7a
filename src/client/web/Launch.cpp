#include "client/web/Launch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <csignal>

namespace lumi {

bool QtProgramLauncher::StartProgram(const QString& program, const QStringList& arguments,
                                     const QString& workingDirectory) {
    return QProcess::startDetached(program, arguments, workingDirectory);
}

bool QtProgramLauncher::OpenDocument(const QString& target, const QString& workingDirectory) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {target}, workingDirectory);
}

namespace {

// What the search path finds for a file name: itself when it names an
// existing file, else a program found on PATH.
QString searchPath(const QString& name) {
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isFile())
        return name;
    if (name.contains(u'/'))
        return {};
    return QStandardPaths::findExecutable(name);
}

} // namespace

std::pair<QString, QString> cExecute::SplitCommandLine(const QString& line) {
    for (qsizetype at = line.indexOf(u' '); at >= 0; at = line.indexOf(u' ', at + 1)) {
        if (!searchPath(line.left(at)).isEmpty())
            return {line.left(at), line.mid(at + 1)};
    }
    return {line, QString()};
}

bool cExecute::run(const QString& program, const QStringList& arguments, bool wait) {
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QDir::currentPath(), &pid))
        return false;
    // The started process is no child of ours (the system reaps it), so the
    // wait polls whether it still exists, as long as this object is open.
    while (wait && !closing_ && pid > 0 && ::kill(pid_t(pid), 0) == 0) {
        QDeadlineTimer pause(100);
        while (!pause.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(pause.remainingTime()));
            QThread::msleep(5);
        }
    }
    return true;
}

bool cExecute::ShellX(const QString& strCommandLine, int, quintptr, bool blnWait) {
    closing_ = false;
    const auto [file, parameters] = SplitCommandLine(strCommandLine);
    const QString found = searchPath(file);
    QFileInfo info(found);
    const QStringList args = QProcess::splitCommand(parameters);
    if (!found.isEmpty() && info.isExecutable() && run(found, args, blnWait))
        return true;
    // Pages and documents open with the user's default program.
    if (!found.isEmpty() || file.contains(QLatin1String("://"))) {
        if (run(QStringLiteral("xdg-open"), {found.isEmpty() ? file : found}, blnWait))
            return true;
    }
    // Otherwise the whole line as a program with its arguments.
    const QStringList whole = QProcess::splitCommand(strCommandLine);
    if (whole.isEmpty())
        return false;
    return run(whole.first(), whole.mid(1), blnWait);
}

void CILink::setInternetLink(const QString& label) {
    label_ = label;
    color_ = LinkColor::Blue;
    Q_EMIT changed();
}

void CILink::setCaption(const QString& text) {
    caption_ = text;
    Q_EMIT changed();
}

void CILink::setToolTipText(const QString& text) {
    toolTip_ = text;
    Q_EMIT changed();
}

void CILink::Click() {
    color_ = LinkColor::Magenta;
    Q_EMIT changed();
    launcher_.OpenDocument(URL, QDir::currentPath());
    color_ = LinkColor::Blue;
    Q_EMIT changed();
}

} // namespace lumi

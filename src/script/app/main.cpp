// The kotodama program: the script engine's own start-up.

#include "common/InstallMode.h"
#include "script/app/ConsoleHost.h"
#include "script/app/RunModule.h"
#include "script/app/SystemPort.h"
#include "script/core/KTD.h"
#include "script/host/KtdGuiUser.h"
#include "script/host/KtdWindowHost.h"
#include "script/sys/LibraryPort.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <csignal>
#include <memory>
#include <cstdio>

namespace {

lumi::KTD* runningEngine = nullptr;
// A run stopped by the interrupt ends the program with 128 + SIGINT, as a
// program ended by it would.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void StopOnInterrupt(int) {
    interrupted = 1;
    if (runningEngine)
        runningEngine->DoStop();
    // A second interrupt ends the program the ordinary way.
    std::signal(SIGINT, SIG_DFL);
}

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = StopOnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of the console's input is interrupted and ends
    // as a cancelled input, so the stopped script is not left waiting.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

// Whether script windows can open on a desktop: a display is there and
// nobody asked for a platform without one.
bool DesktopAvailable() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !platform.isEmpty();
}

// On the console stdout and stderr belong to the script and the program:
// the platform's notes about the offscreen windows stay out of them.
void QuietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
        return;
    const QByteArray text = message.toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
}

} // namespace

int main(int argc, char** argv) {
    // Packing and the security switch need no windows; every run of a
    // script may make them. On the console, or without a display, the
    // windows live on the offscreen platform, so scripts that make them
    // still run and their boxes go to the console.
    const QByteArray first = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const bool noWindows = first == "--pack" || first == "--security";
    const bool desktop = !noWindows && first != "--console" && DesktopAvailable();
    if (!noWindows && !desktop) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(QuietQtNotes);
    }
    std::unique_ptr<QCoreApplication> application;
    if (noWindows)
        application = std::make_unique<QCoreApplication>(argc, argv);
    else
        application = std::make_unique<QApplication>(argc, argv);
    QCoreApplication& app = *application;
    QStringList args = app.arguments();
    const QString programPath =
        QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    args.removeFirst();
    // The engine's security setting ("sysdatze.zrf") lives beside the
    // program where the program's folder is the installation; an installed
    // program keeps it with the rest of its settings under $XDG_CONFIG_HOME.
    lumi::InstallLocation location = lumi::DecideInstallLocation(
        QFileInfo(programPath).absolutePath(), QString(), lumi::XdgDataHome());
    if (location.Mode == lumi::InstallMode::Installed) {
        location.Folder = lumi::XdgConfigHome() + QStringLiteral("/Kotodama/");
        location.SampleFolder.clear();
    }
    lumi::SetCurrentInstallLocation(location);
    const QString settingsFolder = location.Folder;

    if (!args.isEmpty() && args.first() == QLatin1String("--pack")) {
        args.removeFirst();
        return lumi::PackMain(programPath, args);
    }
    if (!args.isEmpty() && args.first() == QLatin1String("--security")) {
        args.removeFirst();
        return lumi::SecurityMain(settingsFolder, args);
    }
    // A packaged script program's arguments belong to its script.
    if (lumi::IsEngineProgram(programPath) && args.size() == 1 &&
        (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h"))) {
        const QByteArray usage =
            (lumi::UsageText() + QLatin1Char('\n') + lumi::InstallModeLine(location) + QLatin1Char('\n'))
                .toUtf8();
        std::fwrite(usage.constData(), 1, std::size_t(usage.size()), stdout);
        return 0;
    }
    if (!args.isEmpty() && args.first() == QLatin1String("--console"))
        args.removeFirst();

    lumi::ConsoleHost console;
    lumi::KtdGuiUser desktopUser;
    lumi::UserPort& host = desktop ? static_cast<lumi::UserPort&>(desktopUser)
                                   : static_cast<lumi::UserPort&>(console);
    lumi::SystemPort system(settingsFolder);
    lumi::KTD engine(host, &system);
    lumi::KtdWindowHost& windows = lumi::installWindowHost(engine);
    windows.setPluginFolder(QFileInfo(programPath).absolutePath() +
                            QStringLiteral("/plugins/kotodama"));
    windows.setConsoleScreen(!desktop);
    lumi::LibraryPort library;
    lumi::useLibraryPort(engine, &library);
    runningEngine = &engine;
    InstallInterruptHandler();

    // The engine started without a script on the desktop asks for one in a
    // file dialog; the console keeps asking in its input box.
    if (desktop && args.isEmpty() && lumi::IsEngineProgram(programPath)) {
        const QString chosen = QFileDialog::getOpenFileName(
            nullptr, QStringLiteral("コトダマ ファイルを指定して実行"), QString(),
            QStringLiteral("Kotodamaファイル (*.ktd)"));
        if (chosen.isEmpty())
            return 0;
        args << chosen;
    }

    lumi::StartUp start;
    start.programPath = programPath;
    start.arguments = args;
    start.commandLine = args.join(QLatin1Char(' '));
    start.tempFolder = QDir::tempPath() + QLatin1Char('/');
    const int status = lumi::Main(engine, host, start);
    runningEngine = nullptr;
    return interrupted ? 128 + SIGINT : status;
}

// The kotodama program: the script engine's own start-up.

#include "common/InstallMode.h"
#include "script/app/ConsoleHost.h"
#include "script/app/RunModule.h"
#include "script/app/SystemPort.h"
#include "script/core/KTD.h"
#include "script/sys/LibraryPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>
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

} // namespace

int main(int argc, char** argv) {
    // The program's own path is taken before Qt sees the arguments.
    QCoreApplication app(argc, argv);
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
    // Windows are not there yet, so both forms run on the console.
    if (!args.isEmpty() && args.first() == QLatin1String("--console"))
        args.removeFirst();

    lumi::ConsoleHost host;
    lumi::SystemPort system(settingsFolder);
    lumi::KTD engine(host, &system);
    lumi::LibraryPort library;
    lumi::useLibraryPort(engine, &library);
    runningEngine = &engine;
    InstallInterruptHandler();

    lumi::StartUp start;
    start.programPath = programPath;
    start.arguments = args;
    start.commandLine = args.join(QLatin1Char(' '));
    start.tempFolder = QDir::tempPath() + QLatin1Char('/');
    const int status = lumi::Main(engine, host, start);
    runningEngine = nullptr;
    return interrupted ? 128 + SIGINT : status;
}

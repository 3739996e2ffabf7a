#include "client/console/ConsoleProgram.h"

#include "client/console/ConsoleFrontEnd.h"
#include "client/core/EventSound.h"
#include "carddata/UserInstallation.h"
#include "client/startup/ClientStartup.h"

#include <QCoreApplication>
#include <unistd.h>

namespace lumi {

int RunConsoleProgram(const QString& appPath, const QStringList& args) {
    QString why;
    const std::optional<ConsoleOptions> options = ParseConsoleOptions(args, &why);
    LineWriter err(stderr);
    if (!options) {
        err.line(QStringLiteral("lumiplay: ") + why);
        err.line(ConsoleUsage());
        return 2;
    }
    if (options->Help) {
        LineWriter(stdout).line(ConsoleHelp());
        return 0;
    }
    ConsoleOptions chosen = *options;
    // A person at a terminal answers the boxes; pipes keep the policy.
    chosen.Interactive = ::isatty(0) && !chosen.AnswerGiven;
    const StartedInstallation installation = StartInstallation(appPath, options->Root);
    if (!installation.Warning.isEmpty())
        err.line(QStringLiteral("lumiplay: ") + installation.Warning);
    ClientStartup startup(installation.Paths);
    // The console reads the settings but never writes them: it must not
    // change the installation a window user keeps, so it runs no wizard.
    startup.WizardAllowed = false;

    ConsoleFrontEnd frontEnd(chosen);
    StartupView quiet;
    if (!startup.Load(quiet, ReportTarget{frontEnd}, QString()))
        return 1;
    if (frontEnd.ended())
        return frontEnd.exitCode();
    // The debug window introduces itself when it is loaded, after the databases.
    for (const QString& l : ClientStartup::DebugIntroduction())
        frontEnd.DebugPut(l);

    MersenneRandom random;
    SystemClock clock;
    QtEventSound sound;
    const std::unique_ptr<ClientCore> owned =
        startup.MakeCore({frontEnd, frontEnd, frontEnd, random, clock, &sound});
    ClientCore& core = *owned;
    frontEnd.attach(core);
    InstallSignalHandlers(frontEnd);

    frontEnd.ChatPut(ClientStartup::ChatIntroduction());
    if (options->ServePort) {
        if (!core.StartServer(*options->ServePort, options->Name, options->Lobby, options->Comment))
            return 1;
    } else if (options->ConnectHost) {
        if (!core.StartClient(*options->ConnectHost, options->ConnectPort, options->Name))
            return 1;
        frontEnd.expectConnection();
    }
    frontEnd.startReading(0);
    const int status = QCoreApplication::exec();
    core.ShutDown();
    return status;
}

} // namespace lumi

// lumiplay: the battle client. The window when a display is there;
// --console for the console front end; --render to draw a saved battle.
#include "client/app/RenderCommand.h"
#include "client/console/ConsoleFrontEnd.h"
#include "client/console/ConsoleProgram.h"
#include "client/ui/WindowProgram.h"
#include "common/InstallMode.h"
#include "common/Translations.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

// The three forms and where the installation is; for a person at a terminal.
void printHelp() {
    const QString text =
        lumi::ConsoleHelp() +
        QStringLiteral("\nThe other forms:\n"
                       "usage: lumiplay [--root DIR] [HOST]   (the window)\n"
                       "usage: lumiplay --render STATEFILE OUT.png [--root DIR] [--scale N] "
                       "[--sign]\n"
                       "usage: lumiplay --replay DIR OUT_PREFIX [--root ROOT]\n\n") +
        lumi::InstallModeLine(lumi::DecideInstallLocation(
            QCoreApplication::applicationDirPath(), QString(), lumi::XdgDataHome())) +
        u'\n';
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

// The platform the window would open on; empty when there is no display.
QString windowPlatform() {
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM").section(u':', 0, 0);
    if (!chosen.isEmpty())
        return chosen;
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return QStringLiteral("wayland");
    if (qEnvironmentVariableIsSet("DISPLAY"))
        return QStringLiteral("xcb");
    return QString();
}

// Qt ends the process when the platform plugin is missing; looking first
// lets the program say which component is missing instead.
bool platformPluginPresent(const QString& platform) {
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    const QString name = QStringLiteral("platforms/libq") + platform + QStringLiteral(".so");
    for (const QString& f : folders)
        if (QFileInfo::exists(QDir(f).filePath(name)))
            return true;
    // A platform integration built into Qt itself needs no file.
    return platform.startsWith(QStringLiteral("wayland"));
}

} // namespace

int main(int argc, char** argv) {
    const QStringList args = argumentsOf(argc, argv);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        QCoreApplication app(argc, argv);
        printHelp();
        return 0;
    }
    if (args.contains(QStringLiteral("--console"))) {
        QCoreApplication app(argc, argv);
        return lumi::RunConsoleProgram(QCoreApplication::applicationDirPath(), args);
    }
    if (!args.isEmpty() && args.first() == QStringLiteral("--render")) {
        // Drawing needs fonts but no screen; the same platform everywhere
        // keeps the picture the same with and without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return lumi::RunRenderCommand(QCoreApplication::applicationDirPath(), args.mid(1));
    }
    if (!args.isEmpty() && args.first() == QStringLiteral("--replay")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return lumi::RunReplayCommand(QCoreApplication::applicationDirPath(), args.mid(1));
    }
    const QString platform = windowPlatform();
    if (platform.isEmpty()) {
        std::fprintf(stderr, "lumiplay: no display for the window; run with --console "
                             "(lumiplay --console --name NAME --serve PORT | --connect HOST[:PORT])\n");
        return 2;
    }
    if (!platformPluginPresent(platform)) {
        const QString text = lumi::MissingComponentText().replace(QStringLiteral("\r\n"), "\n");
        std::fprintf(stderr, "lumiplay: %s\n(Qt platform plugin \"%s\" not found)\n",
                     text.toLocal8Bit().constData(), platform.toLocal8Bit().constData());
        return 1;
    }
    QApplication app(argc, argv);
    lumi::InstallQtTranslations(app);
    // The program's own folder, not argv[0]'s: started through PATH, argv[0]
    // is a bare name and its folder would be the working folder.
    return lumi::RunWindowProgram(QCoreApplication::applicationDirPath(), args);
}

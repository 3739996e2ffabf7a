// lumiplay: the battle client. The window when a display is there;
// --console for the console front end; --render to draw a saved battle.
#include "client/app/RenderCommand.h"
#include "client/console/ConsoleProgram.h"

#include <QGuiApplication>
#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

} // namespace

int main(int argc, char** argv) {
    const QStringList args = argumentsOf(argc, argv);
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
    std::fprintf(stderr, "lumiplay: the window is not built yet; run with --console "
                         "(lumiplay --console --name NAME --serve PORT | --connect HOST[:PORT])\n");
    return 2;
}

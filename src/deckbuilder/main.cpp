// The deck builder's entry (`mdlDeckBMain`): the window, or one of the
// command-line uses that need no display.

#include "carddata/ReportError.h"
#include "carddata/UserInstallation.h"
#include "common/TerminationSignals.h"
#include "common/Translations.h"
#include "deckbuilder/DeckBuilderSetup.h"
#include "deckbuilder/WidgetUserPort.h"
#include "deckbuilder/frmLMNDeckBulid.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const lumi::DeckCommand command = lumi::ParseDeckCommand(args);

    if (command.kind != lumi::DeckCommand::Kind::Window) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return lumi::RunDeckCommand(command, QCoreApplication::applicationDirPath(), out, err);
    }

    QApplication app(argc, argv);
    // The session ending (or Ctrl+C in the terminal that started it) ends
    // the program without the closing question, as the system would.
    lumi::OnTerminationSignal(&app, [] { QCoreApplication::exit(0); });
    lumi::InstallQtTranslations(app);
    lumi::WidgetUserPort user(lumi::DeckBuilderTitle);
    const lumi::StartedInstallation installation =
        lumi::StartInstallation(QCoreApplication::applicationDirPath(), command.root);
    if (!installation.Warning.isEmpty())
        user.messageBox({installation.Warning, lumi::DeckBuilderTitle, lumi::BoxButtons::OK,
                         lumi::BoxIcon::Warning, 0});
    lumi::DeckBuilderSetup setup;
    lumi::PrepareDeckBuilder(setup, installation.Paths);
    if (!lumi::LoadDeckBuilderCards(setup, user))
        return 1;
    lumi::frmLMNDeckBulid window(setup.Paths, setup.Cards, setup.DefaultAuthorName, user);
    user.setOwner(&window);
    window.show();
    return app.exec();
}

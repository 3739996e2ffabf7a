// The rule editor's entry (`mdlRuleEMain`): work out the folders, show the
// window; the program ends when it is closed.

#include "carddata/InstallPaths.h"
#include "carddata/ReportError.h"
#include "carddata/UserInstallation.h"
#include "common/TerminationSignals.h"
#include "common/Translations.h"
#include "deckbuilder/WidgetUserPort.h"
#include "ruleeditor/frmREdit.h"

#include <QApplication>
#include <QTextStream>

namespace {

const QString Usage = QStringLiteral("使い方: lumirule [--root DIR]\n"
                                     "        lumirule --help\n");

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    // The command line is read before the window system is asked for, so
    // that --help and mistakes answer without a display.
    QString root;
    bool help = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--root") && i + 1 < args.size()) {
            root = args[++i];
        } else if (args[i] == QStringLiteral("--help") || args[i] == QStringLiteral("-h")) {
            help = true;
        } else {
            QTextStream(stderr) << Usage;
            return 2;
        }
    }
    if (help) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        out.setEncoding(QStringConverter::Utf8);
        out << Usage
            << lumi::InstallModeLine(lumi::DecideInstallLocation(
                   QCoreApplication::applicationDirPath(), root, lumi::XdgDataHome()))
            << '\n';
        return 0;
    }

    QApplication app(argc, argv);
    lumi::OnTerminationSignal(&app, [] { QCoreApplication::exit(0); });
    lumi::InstallQtTranslations(app);
    lumi::WidgetUserPort user(lumi::RuleEditorTitle);
    const lumi::StartedInstallation installation =
        lumi::StartInstallation(QCoreApplication::applicationDirPath(), root);
    if (!installation.Warning.isEmpty())
        user.messageBox({installation.Warning, lumi::RuleEditorTitle, lumi::BoxButtons::OK,
                         lumi::BoxIcon::Warning, 0});
    lumi::RuleEditorModel model(installation.Paths.RulesPath);
    lumi::frmREdit window(model, user);
    user.setOwner(&window);
    window.show();
    return app.exec();
}

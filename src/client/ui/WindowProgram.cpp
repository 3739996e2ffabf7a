/*
 * Starts the program in window mode. RunWindowProgram takes "--root DIR" out of the arguments and
 * opens the installation. It shows the splash while ClientStartup::Load reports progress and may
 * run the first-boot wizard through SplashView. After a successful load it builds the main window
 * and the core, sizes and centres the window, and closes the splash. It then runs the Qt event
 * loop and shuts the core down once the loop returns.
 */
#include "client/ui/WindowProgram.h"

#include "carddata/ReportError.h"
#include "carddata/UserInstallation.h"
#include "client/core/EventSound.h"
#include "client/startup/ClientStartup.h"
#include "client/ui/frmControlPalette.h"
#include "client/ui/FieldView.h"
#include "client/ui/frmMain.h"
#include "client/ui/frmFirstBoot.h"
#include "client/ui/InfoWindows.h"
#include "client/web/WebReader.h"
#include "common/Version.h"
#include "deckbuilder/WidgetUserPort.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace lumi {

namespace {

// Connects ClientStartup's progress callbacks to the splash; the splash and the boxes it refers to
// are locals of RunWindowProgram that outlive the view.
class SplashView : public StartupView {
public:
    SplashView(frmSplash& splash, UserPort& user) : splash_(splash), user_(user) {}
    void startupCaption(const QString& caption) override {
        splash_.lblCap->setText(caption);
        splash_.repaint();
        // Processing events lets the new caption paint while the load keeps the thread busy.
        QApplication::processEvents();
    }
    bool runFirstBootWizard(const InstallPaths& paths) override {
        // The wizard starts from what a settings file already holds (with
        // "/install") or from the defaults, and writes the file itself.
        ClientSettings settings = LoadINISetting(paths.SettingsFile);
        QtWebReader web;
        frmFirstBoot wizard(settings, paths, user_, &web);
        // The splash stays on top of other windows; it steps aside while
        // the wizard asks.
        splash_.hide();
        wizard.exec();
        // A cancelled wizard leaves the splash hidden and returns false to the caller.
        if (wizard.completed)
            splash_.show();
        return wizard.completed;
    }

private:
    frmSplash& splash_;
    UserPort& user_;
};

} // namespace

QString MissingComponentText() {
    return QStringLiteral("動作に必要なファイルが足りないか、正しく登録されていません。") + CrLf +
           QStringLiteral("Qt 6 のランタイム（Debian の qt6-base と qt6-multimedia の各パッケージ）"
                          "をインストールすると解決することがあります。") +
           CrLf + CrLf + QStringLiteral("ダウンロードページへ移動しますか？");
}

int RunWindowProgram(const QString& appPath, const QStringList& given) {
    QStringList args = given;
    QString root;
    const qsizetype rootAt = args.indexOf(QStringLiteral("--root"));
    // A trailing "--root" with no value stays in args and ends up in the command line.
    if (rootAt >= 0 && rootAt + 1 < args.size()) {
        root = args[rootAt + 1];
        args.remove(rootAt, 2);
    }
    const StartedInstallation installation = StartInstallation(appPath, root);
    const QString commandLine = args.join(u' ');

    WidgetUserPort boxes(ClientTitle);
    frmSplash splash;
    splash.show();
    QApplication::processEvents();
    ClientStartup startup(installation.Paths);
    // Boxes raised during loading, including the installation warning, belong to the splash until
    // the main window takes over.
    boxes.setOwner(&splash);
    if (!installation.Warning.isEmpty())
        boxes.messageBox({installation.Warning, ClientTitle, BoxButtons::OK, BoxIcon::Warning, 0});
    SplashView view(splash, boxes);
    // A failed load ends the program with status 1 before any main window exists.
    if (!startup.Load(view, ReportTarget{boxes}, commandLine))
        return 1;

    frmMain window(startup, boxes);
    boxes.setOwner(&window);
    for (const QString& l : ClientStartup::DebugIntroduction())
        window.DebugPut(l);
    MersenneRandom random;
    SystemClock clock;
    QtEventSound sound;
    const std::unique_ptr<ClientCore> core =
        startup.MakeCore({window, window, window, random, clock, &sound});
    window.attach(*core);
    // The field scale is set before adjustSize so the window's size includes the scaled field, and
    // centring then uses that final size.
    if (QScreen* screen = window.screen())
        window.picField->setScale(FieldView::ScaleForDpi(screen->logicalDotsPerInch()));
    window.adjustSize();
    if (QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    splash.close();
    const int status = QApplication::exec();
    core->ShutDown();
    return status;
}

} // namespace lumi

#include "client/ui/WindowProgram.h"

#include "carddata/ReportError.h"
#include "carddata/UserInstallation.h"
#include "client/core/EventSound.h"
#include "client/startup/ClientStartup.h"
#include "client/ui/frmControlPalette.h"
#include "client/ui/FieldView.h"
#include "client/ui/frmMain.h"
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

// frmSplash: a borderless picture window outside the task bar with the
// version line and the caption of the current step.
class frmSplash : public QWidget {
public:
    frmSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::Tool) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        auto* picture = new QLabel(this);
        QImage art(300, 120, QImage::Format_RGB32);
        {
            QPainter p(&art);
            QLinearGradient g(0, 0, 0, 120);
            g.setColorAt(0, QColor(40, 60, 120));
            g.setColorAt(1, QColor(150, 190, 240));
            p.fillRect(art.rect(), g);
            QFont f = font();
            f.setPixelSize(28);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(art.rect(), Qt::AlignCenter, QStringLiteral("Luminaria Online"));
        }
        picture->setPixmap(QPixmap::fromImage(art));
        version = new QLabel(QStringLiteral("Version ") + VersionText() +
                                 QStringLiteral(" Public Beta Edition"),
                             this);
        QFont bold = version->font();
        bold.setBold(true);
        version->setFont(bold);
        caption = new QLabel(QStringLiteral("Now Loading..."), this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(picture, 0, Qt::AlignCenter);
        layout->addWidget(version);
        layout->addWidget(caption);
        setMinimumSize(316, 209); // 4740 x 3135 twips
        adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
    }
    QLabel* version;
    QLabel* caption;
};

class SplashView : public StartupView {
public:
    SplashView(frmSplash& splash, UserPort& user) : splash_(splash), user_(user) {}
    void startupCaption(const QString& caption) override {
        splash_.caption->setText(caption);
        splash_.repaint();
        QApplication::processEvents();
    }
    bool runFirstBootWizard(const InstallPaths& paths) override {
        // The first-boot wizard is its own window, still to come. Until it
        // exists this box says so, and the program goes on with the default
        // settings it then writes, as a finished wizard would leave them.
        user_.messageBox({QStringLiteral("初回起動ウィザードはまだ用意されていません。"
                                         "標準の設定で起動します。"),
                          ClientTitle, BoxButtons::OK, BoxIcon::Information, 0});
        return SaveINISetting(LoadINISetting(paths.SettingsFile), paths.SettingsFile, &user_);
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
    boxes.setOwner(&splash);
    if (!installation.Warning.isEmpty())
        boxes.messageBox({installation.Warning, ClientTitle, BoxButtons::OK, BoxIcon::Warning, 0});
    SplashView view(splash, boxes);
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

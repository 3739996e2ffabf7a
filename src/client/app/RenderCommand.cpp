#include "client/app/RenderCommand.h"

#include "carddata/ClientSettings.h"
#include "carddata/InstallPaths.h"
#include "carddata/ReportError.h"
#include "carddata/StatusList.h"
#include "carddata/UserInstallation.h"
#include "client/engine/BattleState.h"
#include "client/paint/FieldPainter.h"

#include <QDir>
#include <cstdio>

namespace lumi {

namespace {

void printError(const QString& text) {
    QString t = text;
    t.replace(CrLf, QStringLiteral("\n"));
    std::fprintf(stderr, "%s\n", t.toUtf8().constData());
}

// Boxes of the loaders go to stderr; nothing is asked.
class StderrUser : public UserPort {
public:
    BoxResult messageBox(const MessageBoxRequest& box) override {
        printError(box.text);
        return buttonsOf(box.buttons).value(box.defaultButton, BoxResult::OK);
    }
};

constexpr int MaxScale = 16;

int usage(const QString& why) {
    printError(QStringLiteral("lumiplay: ") + why);
    printError(QStringLiteral(
        "usage: lumiplay --render STATEFILE OUT.png [--root DIR] [--scale N] [--sign]"));
    return 2;
}

} // namespace

int RunRenderCommand(const QString& appPath, const QStringList& args) {
    QStringList files;
    QString root;
    int scale = 1;
    bool sign = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--root") || a == QStringLiteral("--scale")) {
            if (i + 1 >= args.size())
                return usage(a + QStringLiteral(" needs a value"));
            const QString value = args[++i];
            if (a == QStringLiteral("--root")) {
                root = value;
            } else {
                bool ok = false;
                scale = value.toInt(&ok);
                if (!ok || scale < 1 || scale > MaxScale)
                    return usage(QStringLiteral("--scale takes a whole number from 1 to %1")
                                     .arg(MaxScale));
            }
        } else if (a == QStringLiteral("--sign")) {
            sign = true;
        } else if (a.startsWith(QStringLiteral("--"))) {
            return usage(QStringLiteral("unknown option ") + a);
        } else {
            files.append(a);
        }
    }
    if (files.size() != 2)
        return usage(QStringLiteral("--render needs a battle state file and a PNG file"));

    const StartedInstallation installation = StartInstallation(appPath, root);
    if (!installation.Warning.isEmpty())
        printError(QStringLiteral("lumiplay: ") + installation.Warning);
    const InstallPaths& paths = installation.Paths;
    StateReadResult read = ReadBattleStateFile(files[0]);
    if (!read.data) {
        printError(ErrorBoxText(read.errorNumber, read.description, StateFileReadPlace));
        return 1;
    }
    const ClientSettings settings = LoadINISetting(paths.SettingsFile);
    StderrUser user;
    StatusDatabase statuses;
    statuses.LoadStatusList(paths.StatePath, ReportTarget{user});

    FieldPainter painter(paths.SystemPath, paths.CardsPath, statuses);
    QString missing;
    if (!painter.PicturesLoad(&missing)) {
        printError(ErrorBoxText(ErrFileNotFound, FileNotFoundText(missing),
                                QStringLiteral("frmMain.PicturesLoad")));
        return 1;
    }
    const QImage field = FieldPainter::Scaled(
        painter.RedrawField(*read.data, sign,
                            FieldPainter::FieldColour(settings)),
        scale);
    if (!field.save(files[1], "PNG")) {
        printError(QStringLiteral("lumiplay: cannot write ") + files[1]);
        return 1;
    }
    return 0;
}

} // namespace lumi

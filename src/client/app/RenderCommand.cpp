/*
 * Carries out the two drawing commands of the battle client without a window: --render turns one
 * battle state file into one PNG, and --replay turns every readable state file of a folder into
 * numbered PNGs. Both parse their own arguments, then resolve the installation through
 * StartInstallation and build a Drawing from it. Drawing loads the settings, the status list and
 * the painter's pictures, and it is built only after the input files have been read. Any report
 * goes to stderr with CR LF turned into newlines. A wrong command line returns 2, and any other
 * failure returns 1.
 */
#include "client/app/RenderCommand.h"

#include "carddata/ClientSettings.h"
#include "carddata/InstallPaths.h"
#include "carddata/ReportError.h"
#include "carddata/StatusList.h"
#include "carddata/UserInstallation.h"
#include "client/engine/BattleReplay.h"
#include "client/engine/BattleState.h"
#include "client/paint/FieldPainter.h"

#include <QDir>
#include <cstdio>

namespace lumi {

namespace {

// CrLf becomes a plain newline so that a box text made for the window prints as separate terminal
// lines.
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
        // Answers with the box's own default button, or OK when that index is outside the buttons
        // list, so a loader runs on as if the user had pressed Enter.
        return buttonsOf(box.buttons).value(box.defaultButton, BoxResult::OK);
    }
};

// The upper bound of --scale: at 16 the 337 x 217 field becomes 5392 x 3472 pixels.
constexpr int MaxScale = 16;

// The installation's pictures, statuses and field colour, as --render and
// --replay draw with them.
class Drawing {
public:
    // Members are built in declaration order, so paths_ is set before settings_ reads the settings
    // file from it, and painter_ gets statuses_ before the body fills that list.
    explicit Drawing(const InstallPaths& paths)
        : paths_(paths),
          settings_(LoadINISetting(paths_.SettingsFile)),
          painter_(paths_.SystemPath, paths_.CardsPath, statuses_) {
        StderrUser user;
        statuses_.LoadStatusList(paths_.StatePath, ReportTarget{user});
        QString missing;
        // Without its pictures the painter cannot draw, so the command ends with 1 after printing
        // the same error 53 text the window would show.
        ready_ = painter_.PicturesLoad(&missing);
        if (!ready_)
            printError(ErrorBoxText(ErrFileNotFound, FileNotFoundText(missing),
                                    QStringLiteral("frmMain.PicturesLoad")));
    }
    bool ready() const { return ready_; }
    // Redraws the whole field in the installation's field colour, then enlarges it by the whole
    // factor `scale`; `sign` is passed through to RedrawField unchanged.
    QImage frame(const BattleData& data, bool sign, int scale) const {
        return FieldPainter::Scaled(
            painter_.RedrawField(data, sign, FieldPainter::FieldColour(settings_)), scale);
    }

private:
    InstallPaths paths_;
    ClientSettings settings_;
    StatusDatabase statuses_;
    FieldPainter painter_;
    bool ready_ = false;
};

// The installation both commands draw from: `root` when given, else the
// one this program decided at start.
InstallPaths drawingInstallation(const QString& appPath, const QString& root) {
    // A user folder that could not be prepared only prints a warning; drawing goes on with
    // whatever paths were decided.
    const StartedInstallation installation = StartInstallation(appPath, root);
    if (!installation.Warning.isEmpty())
        printError(QStringLiteral("lumiplay: ") + installation.Warning);
    return installation.Paths;
}

int replayUsage(const QString& why) {
    printError(QStringLiteral("lumiplay: ") + why);
    printError(QStringLiteral("usage: lumiplay --replay DIR OUT_PREFIX [--root ROOT]"));
    return 2;
}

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
    // Options may come before, between or after the two file names; --root and --scale each take
    // the following argument as their value.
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
                // "0", "17" and "2x" are all rejected here, and the usage text names the range 1
                // to 16.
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

    // The state file is read before the installation is touched, so an unreadable file ends the
    // command without preparing any user folder.
    StateReadResult read = ReadBattleStateFile(files[0]);
    if (!read.data) {
        printError(ErrorBoxText(read.errorNumber, read.description, StateFileReadPlace));
        return 1;
    }
    Drawing drawing(drawingInstallation(appPath, root));
    if (!drawing.ready())
        return 1;
    if (!drawing.frame(*read.data, sign, scale).save(files[1], "PNG")) {
        printError(QStringLiteral("lumiplay: cannot write ") + files[1]);
        return 1;
    }
    return 0;
}

} // namespace lumi

namespace lumi {

int RunReplayCommand(const QString& appPath, const QStringList& args) {
    QStringList given;
    QString root;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--root")) {
            if (i + 1 >= args.size())
                return replayUsage(QStringLiteral("--root needs a value"));
            root = args[++i];
        } else if (args[i].startsWith(QStringLiteral("--"))) {
            return replayUsage(QStringLiteral("unknown option ") + args[i]);
        } else {
            given.append(args[i]);
        }
    }
    if (given.size() != 2)
        return replayUsage(QStringLiteral("--replay needs a folder and an output prefix"));

    QStringList unreadable;
    const QList<ReplayFrame> frames = ReadReplayFrames(StateFilesIn(given[0]), &unreadable);
    for (const QString& file : unreadable)
        printError(QStringLiteral("lumiplay: skipped ") + file +
                   QStringLiteral(": not a battle state file"));
    if (frames.isEmpty()) {
        printError(QStringLiteral("lumiplay: no readable battle state file in ") + given[0]);
        return 1;
    }
    // Output names carry four digits, so a 10000th frame would get a longer name and break the
    // numbering.
    if (frames.size() > 9999) {
        printError(QStringLiteral("lumiplay: more than 9999 battle state files in ") + given[0]);
        return 1;
    }
    Drawing drawing(drawingInstallation(appPath, root));
    if (!drawing.ready())
        return 1;
    for (int i = 0; i < frames.size(); ++i) {
        // For the prefix "out/f", frame 0 is written to "out/f0001.png" and frame 9 to
        // "out/f0010.png".
        const QString out =
            given[1] + QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0')) + QStringLiteral(".png");
        // Replay frames are always drawn at scale 1 and with `sign` false.
        if (!drawing.frame(frames[i].data, false, 1).save(out, "PNG")) {
            printError(QStringLiteral("lumiplay: cannot write ") + out);
            return 1;
        }
    }
    return 0;
}

} // namespace lumi

/*
 * Decides which script a run of the program executes and turns the result into an exit status.
 * Main first looks for a "/run" command line. A program not named KOTODAMA then tries a .ktd file
 * beside it named after the program, and failing that the script packed into the program file. The
 * engine itself runs the file its arguments name, or asks for one. RunNamedFile and UsageError
 * share the file checks and the usage report on stderr, while PackMain and SecurityMain handle the
 * two options that run no script.
 */
#include "script/app/RunModule.h"

#include "script/core/KTD.h"
#include "script/sys/AccessNumber.h"
#include "script/sys/PackagedScript.h"
#include "script/sys/ZekoSys.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace lumi {
namespace {

// Only engine status 3 becomes exit status 3; any other status, including 1 from DoStop and 2 from
// a pause, ends with 0.
int ExitStatus(const KTD& engine) {
    return engine.GetStatus() == 3 ? 3 : 0;
}

// Writes the text as UTF-8 with one line feed added.
void PrintError(const QString& text) {
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
}

// Exit status of a command line this program cannot follow.
constexpr int UsageStatus = 2;

// Puts the program name before the message, then prints the whole usage, and returns 2 so every
// caller can return the result directly.
int UsageError(const QString& message) {
    PrintError(QStringLiteral("kotodama: ") + message);
    PrintError(UsageText());
    return UsageStatus;
}

// Runs the script file the words name. The words joined with spaces are
// the file name (a name with spaces may come unquoted); when no such file
// exists, more than one word is a mistake in the command line.
int RunNamedFile(KTD& engine, const QStringList& words, qint32 access) {
    // For the words {"my", "script.ktd"} the file tried is "my script.ktd"; only when that is not
    // a file does the second word count as an extra argument.
    const QString file = words.join(QLatin1Char(' '));
    const QFileInfo info(file);
    if (!info.isFile() && words.size() > 1)
        return UsageError(QStringLiteral("one script file is expected; too many arguments: ") +
                          words.mid(1).join(QLatin1Char(' ')));
    // Reached by an empty word list or a single empty word, since the joined name is then empty
    // and the test above needs more than one word.
    if (file.isEmpty())
        return UsageError(QStringLiteral("no script file given"));
    // A directory or an unreadable file stops here, before the engine is asked to run it.
    if (!info.isFile() || !info.isReadable())
        return UsageError(QStringLiteral("cannot read the script file ") + file);
    engine.RunFile(file, access, 0);
    return ExitStatus(engine);
}

} // namespace

QString UsageText() {
    return QStringLiteral(
        "usage: kotodama [--console] [/run] SCRIPT.ktd\n"
        "       kotodama --pack SCRIPT [FILE...] -o OUT\n"
        "       kotodama --security on|off\n"
        "       kotodama --help\n"
        "Runs a Kotodama script (code page 932 text). Without a script file the name is asked "
        "for.\n"
        "  --console          run on the console: boxes on stdout, answers and input from stdin\n"
        "  /run SCRIPT        run SCRIPT whatever this program is called\n"
        "  --pack             write a copy of this program that carries SCRIPT and the FILEs\n"
        "  --security on|off  let scripts this program did not start use system commands, or not\n"
        "  --help             show this text");
}

bool IsEngineProgram(const QString& programPath) {
    return QFileInfo(programPath).completeBaseName().toUpper() == QLatin1String("KOTODAMA");
}

int Main(KTD& engine, UserPort& user, const StartUp& start) {
    // One access number, taken from today's date, is passed to every run this call makes.
    const qint32 access = AccessNumber(QDate::currentDate());
    const QString& line = start.commandLine;

    // Compared in lower case on the joined line, so "/RUN x" matches too; a bare "/run" with
    // nothing after it has no fifth character to match the space.
    if (line.left(5).toLower() == QLatin1String("/run ")) {
        // "/run" as a word of its own, or the start of the first word.
        QStringList words = start.arguments;
        // With {"/run", "a.ktd"} the first word is dropped; with the single quoted word {"/run
        // a.ktd"} its first five characters are cut, leaving "a.ktd".
        if (!words.isEmpty() && words.first().toLower() == QLatin1String("/run"))
            words.removeFirst();
        else if (!words.isEmpty())
            words.first() = words.first().mid(5);
        // Falls back to the joined line after its first five characters when the arguments leave
        // no words.
        if (words.isEmpty())
            words << line.mid(5);
        return RunNamedFile(engine, words, access);
    }

    const QFileInfo program(start.programPath);
    const QString name = program.completeBaseName();
    const QString folder = program.absolutePath();
    // Any other program name means a packaged script program: its command line goes to the engine
    // as information before any script runs.
    if (!IsEngineProgram(start.programPath)) {
        engine.GetSetInfo(QStringLiteral("コマンドライン"), line);
        // The lower-case name is the one looked for; the name as written is
        // tried too, since this file system tells the two apart.
        QString beside = QDir(folder).filePath(name.toLower() + QStringLiteral(".ktd"));
        if (!QFileInfo::exists(beside))
            beside = QDir(folder).filePath(name + QStringLiteral(".ktd"));
        if (QFileInfo::exists(beside)) {
            engine.RunFile(beside, access, 0);
            return ExitStatus(engine);
        }
        // With no script file beside the program, the script is read from the program file itself,
        // with start.tempFolder handed on.
        const packaged::LoadResult loaded = packaged::LoadExe(start.programPath, start.tempFolder);
        // A missing image end is reported in an error box but does not stop anything: whatever
        // script was loaded is still run.
        if (!loaded.imageEndFound) {
            MessageBoxRequest box;
            box.text = packaged::ImageEndFailureMessage(start.programPath);
            box.title = QStringLiteral("Kotodama");
            box.icon = BoxIcon::Error;
            user.messageBox(box);
        }
        // The program's folder, with a trailing slash, is passed where a script file name would
        // go.
        engine.Run(loaded.script, access, folder + QLatin1Char('/'), 0);
        const int status = ExitStatus(engine);
        // The status is read before the used files are deleted, so the deletion cannot change what
        // is returned.
        engine.DeleteUsedFiles();
        return status;
    }

    if (line.isEmpty()) {
        // No window to offer a file dialog in: ask in an input box.
        const std::optional<QString> answer =
            user.inputBox(QStringLiteral("コトダマファイル名を入力してください。"),
                          QStringLiteral("コトダマ ファイルを指定して実行"), QString());
        // A cancelled box or an empty answer ends quietly with 0 rather than a usage error.
        if (!answer || answer->isEmpty())
            return 0;
        return RunNamedFile(engine, {*answer}, access);
    }
    // The arguments are the words when there are any; otherwise the whole line stands as a single
    // word.
    return RunNamedFile(engine, start.arguments.isEmpty() ? QStringList{line} : start.arguments,
                        access);
}

// The first word that is neither "-o" nor its value is the script, and every later such word is an
// extra file. For {"a.ktd", "-o", "out", "b.bin"} the script is a.ktd, the files are {b.bin} and
// the output is out.
int PackMain(const QString& enginePath, const QStringList& args) {
    QString script;
    QString out;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-o")) {
            // A trailing -o or a second -o is rejected before any packing starts.
            if (i + 1 >= args.size() || !out.isEmpty()) {
                PrintError(QStringLiteral("kotodama --pack: -o needs one output file"));
                return 2;
            }
            out = args[++i];
        } else if (script.isEmpty()) {
            script = args[i];
        } else {
            files.append(args[i]);
        }
    }
    if (script.isEmpty() || out.isEmpty()) {
        PrintError(QStringLiteral("usage: kotodama --pack SCRIPT [FILE...] -o OUT"));
        return 2;
    }
    const WriteResult w = packaged::PackProgram(enginePath, script, files, out);
    // A failure of the packing itself exits with 1, apart from the 2 used for command-line
    // mistakes.
    if (!w.ok) {
        PrintError(QStringLiteral("kotodama --pack: ") + w.error);
        return 1;
    }
    return 0;
}

int SecurityMain(const QString& programFolder, const QStringList& args) {
    // Exactly one word is accepted. "on"/"true" and "off"/"false" in any letter case map to
    // "True"/"False"; anything else, including no word or two words, is a usage error.
    const QString word = args.size() == 1 ? args[0].toLower() : QString();
    QString value;
    if (word == QLatin1String("on") || word == QLatin1String("true"))
        value = QStringLiteral("True");
    else if (word == QLatin1String("off") || word == QLatin1String("false"))
        value = QStringLiteral("False");
    if (value.isEmpty()) {
        PrintError(QStringLiteral("usage: kotodama --security on|off"));
        return 2;
    }
    const QString file = ZekoSys::FilePathIn(programFolder);
    // Writes the same settings file that SystemPort::engineSetting reads when both get the same
    // folder; a failed write exits with 1.
    if (!ZekoSys(file).SetYSetting(QStringLiteral("Kotodama\\Sec"), value)) {
        PrintError(QStringLiteral("kotodama --security: cannot write ") + file);
        return 1;
    }
    return 0;
}

} // namespace lumi

// The system: starting programs (起動, 起動して待て), DLL calls (呼び出せ),
// reports to a debugging host (報告), the command line, the environment
// and the last error.
#include "common/Cp932.h"
#include "script/core/KTD.h"
#include "script/core/KtdContext.h"
#include "script/core/KtdTables.h"
#include "script/core/KtdText.h"
#include "script/core/families/CoreFamilies.h"

namespace lumi {

using namespace ktdtext;

namespace {

using Args = const KtdArguments&;

// 起動 and 起動して待て: program names are evaluated with MAIN 203.
void start(KtdContext& k, bool wait) {
    // The program name is evaluated with table 203 and then trimmed of spaces.
    const QString name = trimSpaces(k.evaluateWithTable(k.objectArg(), 203));
    // The callback lets messages through and returns false once a stop has been requested.
    const KtdStartedProgram started = k.system().startProgram(name, wait, [&k] {
        k.letMessagesThrough();
        return !k.stopRequested();
    });
    switch (started.status) {
    case KtdStartedProgram::Status::Started:
        // Only a start without waiting puts the process id in LastResult; a waited start leaves
        // LastResult as it was.
        if (!wait)
            k.setLastResult(QString::number(started.processId));
        return;
    case KtdStartedProgram::Status::NotAProgram:
        k.showError(209, 16, name);
        return;
    case KtdStartedProgram::Status::NotFound:
        k.showError(201, 16, name);
        return;
    }
}

// 呼び出せ: the で text names library の function; the arguments are
// LastResult (for a declared word, the text before を).
void callDll(KtdContext& k) {
    // A declared word carries the object as written, so a quoted
    // 「library の function」 reaches this point with its quotes.
    QString spec = trimSpaces(k.particle(QStringLiteral("で")));
    if (spec.size() >= 2 && spec.startsWith(u'「') && spec.endsWith(u'」'))
        spec = spec.mid(1, spec.size() - 2);
    // Only the first の splits the text. Without one, the whole text is the library and the
    // function is empty.
    const qsizetype no = spec.indexOf(u'の');
    const QString library = trimSpaces(no >= 0 ? spec.left(no) : spec);
    const QString function = trimSpaces(no >= 0 ? spec.mid(no + 1) : QString());
    const QString argumentText = k.lastResult();
    // Empty LastResult means no arguments, not one empty argument.
    const QStringList pieces =
        argumentText.isEmpty() ? QStringList() : splitArgumentsRaw(argumentText);
    QList<KtdDllArgument> args;
    QList<QStringList> blockElements;
    // An element that names a variable passes its stored value; anything else is evaluated. A
    // value that rounds into 32 bits goes as a number, and anything else goes as code page 932
    // text.
    auto fieldOf = [&](const QString& element) {
        KtdDllField f;
        const std::optional<QString> stored = k.variable(element);
        const QString v = stored ? *stored : k.evaluate(element);
        qint32 i = 0;
        if (isNumeric(v) && roundToInt32(numericValue(v), i)) {
            f.number = i;
        } else {
            f.isText = true;
            f.text = cp932::encode(v);
        }
        return f;
    };
    for (const QString& piece : pieces) {
        KtdDllArgument a;
        QStringList elements;
        // ＠name is a block. The variable name holds the list, or when no such variable exists the
        // text after ＠ is the list itself.
        if (piece.startsWith(u'＠')) {
            a.kind = KtdDllArgument::Kind::Block;
            const QString list = k.variable(piece.mid(1)).value_or(piece.mid(1));
            elements = splitArgumentsRaw(list);
            for (const QString& e : elements)
                a.fields << fieldOf(e);
        } else {
            const QString v = k.evaluate(piece);
            qint32 i = 0;
            if (isNumeric(v) && roundToInt32(numericValue(v), i)) {
                a.kind = KtdDllArgument::Kind::Number;
                a.number = i;
            } else {
                a.kind = KtdDllArgument::Kind::Text;
                a.text = cp932::encode(v);
            }
        }
        args << a;
        // An empty list is added for every plain piece as well, so blockElements[i] stays aligned
        // with args[i] for the write-back.
        blockElements << elements;
    }
    qint32 result = 0;
    // When the library or function is missing, the code returns at once: nothing is written back
    // and LastResult is unchanged. A failed call is reported, but its arguments are still written
    // back and 0 becomes the result.
    switch (k.system().callDll(library, function, args, result)) {
    case KtdDllStatus::LibraryNotFound:
        k.showError(601, 16, library);
        return;
    case KtdDllStatus::FunctionNotFound:
        k.showError(602, 16, function);
        return;
    case KtdDllStatus::CallFailed:
        k.showError(604, 16);
        result = 0;
        break;
    case KtdDllStatus::Ok:
        break;
    }
    // Plain variables among the arguments get back what the callee left.
    const KtdTable& functions = ktdTable(102);
    for (qsizetype i = 0; i < pieces.size() && i < args.size(); ++i) {
        const QString& piece = pieces[i];
        const KtdDllArgument& a = args[i];
        if (a.kind == KtdDllArgument::Kind::Block) {
            const QStringList& elements = blockElements[i];
            for (qsizetype e = 0; e < elements.size() && e < a.fields.size(); ++e) {
                const KtdDllField& f = a.fields[e];
                // A block element that is not a number or a quoted text gets the field's value,
                // even when no variable of that name exists yet.
                if (!isNumeric(elements[e]) && !elements[e].startsWith(u'「'))
                    k.setVariable(elements[e],
                                  f.isText ? cp932::decode(f.text) : QString::number(f.number));
            }
            continue;
        }
        // A plain piece is written back only when it already names a variable. Quoted texts,
        // numbers, names found in table 102 and empty pieces are skipped.
        if (piece.startsWith(u'「') || isNumeric(piece) || functions.lookup(piece) >= 0 ||
            piece.isEmpty() || !k.variable(piece))
            continue;
        k.setVariable(piece, a.kind == KtdDllArgument::Kind::Text ? cp932::decode(a.text)
                                                                  : QString::number(a.number));
    }
    k.setLastResult(QString::number(result));
}

class SystemFamily final : public KtdFamily {
public:
    void registerRows(KtdRegistry& rows) override {
        rows.command(
            4, [](KtdContext& k) { start(k, false); }, KtdGate::Gated);
        rows.command(
            5, [](KtdContext& k) { start(k, true); }, KtdGate::Gated);
        rows.command(35, callDll, KtdGate::Gated);
        // 報告 does nothing without a debugging host, and also when RunCmd is unset.
        rows.command(37, [](KtdContext& k) {
            if (!k.debugAttached())
                return;
            bool cancel = false;
            const QString v = k.evaluate(k.objectArg());
            if (k.ktd().RunCmd)
                k.ktd().RunCmd(cancel, v, QStringLiteral("報告"));
        });
        rows.function(215, [](KtdContext&, Args a) {
            // The variable name is passed in the local 8-bit encoding.
            return qEnvironmentVariable(a.values(1)[0].toLocal8Bit().constData());
        });
        rows.function(217, [](KtdContext& k, Args) { return k.commandLine(); });
        rows.function(218, [](KtdContext& k, Args) { return k.lastErrorMessage(); });
        rows.function(219,
                      [](KtdContext& k, Args) { return QString::number(k.lastErrorNumber()); });
        // 起動時設定 may be set only while a debugging host is attached.
        rows.setting(33, [](KtdContext& k, const QString& value) {
            if (k.debugAttached())
                k.setCommandLine(k.evaluate(value));
        });
    }
};

} // namespace

std::unique_ptr<KtdFamily> makeSystemFamily() {
    return std::make_unique<SystemFamily>();
}

} // namespace lumi

/*
 * KTD is the engine's public face: it owns a KtdEngine and forwards runs, information requests and
 * callbacks to it. Run, RunComnd, GetSetInfo, xCallBack and DeleteUsedFiles each wrap their work
 * in ktddeep::run, and RunFile goes through Run. RunStatus is the state shared with callers.
 * DoPause toggles it between 2 and 0, DoStop sets it to 1 along with a stop request, and GetStatus
 * reports it.
 */
#include "script/core/KTD.h"

#include "common/TextFile.h"
#include "common/Version.h"
#include "script/core/KtdDeepStack.h"
#include "script/core/KtdEngine.h"

#include <algorithm>

namespace lumi {

using namespace ktdtext;

KTD::KTD(UserPort& user, KtdSystemPort* system)
    : d(std::make_unique<KtdEngine>(*this, user, system)) {}
KTD::~KTD() = default;

void KTD::DoPause() {
    // A call while paused (status 2) resumes by setting 0 and does not call RunCmd. Otherwise the
    // engine pauses and tells the host through RunCmd with the command "中断".
    if (d->RunStatus == 2) {
        d->RunStatus = 0;
        return;
    }
    d->RunStatus = 2;
    bool cancel = false;
    if (RunCmd)
        RunCmd(cancel, QString(), QStringLiteral("中断"));
}

void KTD::DoStop() {
    // Only sets two fields and runs no script code, which lets main.cpp call it from its interrupt
    // handler.
    d->StopRequested = true;
    d->RunStatus = 1;
}

int KTD::GetErrLine() const {
    return d->currentLine();
}
QString KTD::GetErrWord() const {
    return d->LastErrorWord;
}
int KTD::GetStatus() const {
    return d->RunStatus;
}
QString KTD::GetObjName(quintptr windowHandle) const {
    KtdObjectHost* objects = d->rows.objects();
    return objects ? toWide(objects->nameOf(windowHandle)) : QString();
}

QString KTD::GetForEditor(int kind) const {
    // Only kind 1 gives text. Each variable is written as "◆", its trimmed name and CrLf, then its
    // decoded value and CrLf, sorted by the variables' order field.
    if (kind != 1)
        return {};
    QString out;
    QList<const KtdEngine::Variable*> ordered;
    for (const KtdEngine::Variable& v : d->variables)
        ordered << &v;
    std::sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a->order < b->order; });
    for (const KtdEngine::Variable* v : ordered)
        out += QStringLiteral("◆") + toWide(trimSpaces(v->name)) + CrLf + decodeEscapes(v->value) +
               CrLf;
    return out;
}

// Every way in runs on the deep stack, so a script nests as deeply as the
// engine's bounds allow whoever calls it.
void KTD::Run(const QString& programText, qint32 accessNumber, const QString& fileName,
              int preserve) {
    ktddeep::run([&] { d->Run(programText, accessNumber, fileName, preserve); });
}

void KTD::RunComnd(const QString& line) {
    ktddeep::run([&] { d->RunComnd(line); });
}

void KTD::RunFile(const QString& fileName, qint32 accessNumber, int preserve) {
    std::optional<QByteArray> bytes = readWholeFile(fileName);
    // An unreadable file runs as an empty script under its name rather than failing here.
    Run(bytes ? scriptText(*bytes) : QString(), accessNumber, fileName, preserve);
}

QVariant KTD::GetSetInfo(const QString& kind, const QString& content) {
    QVariant result;
    ktddeep::run([&] { result = InfoOnDeepStack(kind, content); });
    return result;
}

QVariant KTD::InfoOnDeepStack(const QString& kind, const QString& content) {
    KtdEngine& e = *d;
    // Kinds are matched in turn. Kinds not listed return an empty QVariant, as do those that only
    // change the engine.
    if (kind == QStringLiteral("手順")) {
        e.CallProcedure(content, false);
        return {};
    }
    if (kind == QStringLiteral("変数"))
        return e.EvaluateValue(content);
    if (kind == QStringLiteral("エラー")) {
        e.ShowError(content, 48);
        return {};
    }
    if (kind == QStringLiteral("引数")) {
        // The content is a tab-separated list; the particles extracted from it come back joined by
        // tabs.
        QStringList parts = e.ExtractParticles(content.split(QLatin1Char('\t')));
        return parts.join(QLatin1Char('\t'));
    }
    if (kind == QStringLiteral("引数２")) {
        QString o = e.ObjectArg;
        // Everything up to and including the first の is dropped from the object argument: for
        // "AのB" the result is the command word, a tab and "B".
        qsizetype no = o.indexOf(u'の');
        if (no >= 0)
            o = o.mid(no + 1);
        return e.CommandWord + QLatin1Char('\t') + o;
    }
    if (kind == QStringLiteral("分割")) {
        QStringList out;
        BracketMask mask(content, Corner | FullParen);
        qsizetype b = 0;
        // Splits on の outside the masked brackets. The scan starts at index 1, so a leading の
        // never splits. For "AのBのC" the result is "A", "B" and "C" joined by tabs.
        for (qsizetype i = 1; i < content.size(); ++i)
            if (content[i] == u'の' && !mask.inside(i)) {
                out << content.mid(b, i - b);
                b = i + 1;
            }
        out << content.mid(b);
        return out.join(QLatin1Char('\t'));
    }
    if (kind == QStringLiteral("コマンドライン")) {
        QString c = content;
        // One pair of enclosing double quotes is removed. A lone quote character is kept, since
        // the size must be at least 2.
        if (c.size() >= 2 && c.startsWith(u'"') && c.endsWith(u'"'))
            c = c.mid(1, c.size() - 2);
        e.CommandLineText = c;
        return {};
    }
    if (kind == QStringLiteral("プログラム")) {
        e.InstallProgram(KtdEngine::NormaliseProgram(content));
        return {};
    }
    if (kind == QStringLiteral("状態")) {
        e.StopRequested = truthValue(content);
        return {};
    }
    if (kind == QStringLiteral("イベント処理")) {
        e.EventProcessing = toNumber(content) != 0;
        return {};
    }
    if (kind == QStringLiteral("バージョン"))
        return QStringLiteral("0.52.") + QString::number(VersionRevision);
    if (kind == QStringLiteral("チェック"))
        return true;
    if (kind == QStringLiteral("チェック番号")) {
        // Trusted only when the given number, truncated to an integer, equals today's access
        // number.
        e.Trusted = qint64(toNumber(content)) == qint64(AccessNumber());
        return {};
    }
    if (kind == QStringLiteral("高度エラーメッセージ")) {
        e.AdvancedErrors = truthValue(content);
        return {};
    }
    if (kind == QStringLiteral("オブジェクト") || kind == QStringLiteral("オブジェクトの設定") ||
        kind == QStringLiteral("色")) {
        KtdObjectHost* objects = e.rows.objects();
        return objects ? objects->info(e.context, kind, content) : QVariant();
    }
    return {};
}

void KTD::SetObj(QObject* window) {
    d->HostWindow = window;
}
void KTD::SetDebugObj(bool attached) {
    d->DebugAttached = attached;
}
void KTD::SetStopLine(const QList<qint16>& lines) {
    d->StopLines = lines;
}

QString KTD::xCallBack(int kind, const QString& name, const QString& argument) {
    QString result;
    ktddeep::run([&] { result = CallBackOnDeepStack(kind, name, argument); });
    return result;
}

QString KTD::CallBackOnDeepStack(int kind, const QString& name, const QString& argument) {
    if (kind == 0) {
        QString answer;
        if (GetData)
            GetData(answer, name);
        // For kind 0, a host answer of exactly "True" becomes "{no}". Any other answer passes
        // through, and it is empty when GetData is unset.
        return answer == QStringLiteral("True") ? QStringLiteral("{no}") : answer;
    }
    if (kind == 1) {
        const QString value = d->EvaluateValue(argument);
        const double number = toNumber(value);
        bool cancel = false;
        if (SetData)
            SetData(cancel, argument, number, value, name);
        // "False" only when SetData set cancel; without a SetData handler the answer is "True".
        return cancel ? QStringLiteral("False") : QStringLiteral("True");
    }
    // Every kind other than 0 and 1 goes to RunCmd with the argument and the name.
    bool cancel = false;
    if (RunCmd)
        RunCmd(cancel, argument, name);
    return cancel ? QStringLiteral("False") : QStringLiteral("True");
}

QStringList KTD::UsedFiles() const {
    QStringList out;
    static const QString markers[] = {QStringLiteral("使うファイルは　"),
                                      QStringLiteral("使うファイルは "),
                                      QStringLiteral("使うファイルは、")};
    for (const QString& line : d->ProgramLines)
        for (const QString& m : markers) {
            qsizetype p = line.indexOf(m);
            if (p >= 0) {
                // 8 is each marker's length: seven letters plus its separator. The rest of the
                // line after the first marker found is kept as the file part.
                out << line.mid(p + 8);
                break;
            }
        }
    return out;
}

void KTD::DeleteUsedFiles() {
    ktddeep::run([&] {
        // Each name is evaluated as a script value before removal, so a line may name its file
        // through a variable.
        for (const QString& name : UsedFiles())
            d->system.removeFile(d->EvaluateValue(name));
    });
}

qint32 KTD::AccessNumber() const {
    return d->todaysAccessNumber();
}

void KTD::install(std::unique_ptr<KtdFamily> family) {
    d->install(std::move(family));
}

KtdRegistry& KTD::registry() {
    return d->rows;
}

} // namespace lumi

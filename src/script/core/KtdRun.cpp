// Run framing: tables, the run-state reset, normalisation, the main loop,
// errors and the security gate.
#include "script/core/KtdDeepStack.h"
#include "script/core/KtdEngine.h"
#include "script/core/families/CoreFamilies.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

// Loads the engine's word=value tables from embedded resources once, translates message-box styles
// and answers, and frames each run of a script. Run reads the security setting, decides trust from
// the access number, then either resets or keeps the run state, normalises the text and installs
// it (block depths, procedure registry) before RunLines walks the lines until StopRequested is
// set. Every error passes through ShowErrorText, which calls the script's error handler in
// ErrorMode 1 and otherwise asks an attached debugger or shows a box; a Cancel answer stops the
// run. The caches outlive nested runs, so ResetRunState and trimCaches clear some of them only
// when nestingDepth and evaluating are zero.
static void initKotodamaTables() {
    Q_INIT_RESOURCE(tables);
}

namespace lumi {

using namespace ktdtext;

int KtdTable::lookup(const QString& word) const {
    auto it = exact.find(word);
    // Returns -1 for a word that has no row, including any word looked up in an empty table.
    return it == exact.end() ? -1 : it->second;
}

int KtdTable::number(const QString& word) const {
    int row = lookup(word);
    // numbers holds -1 for a value that did not parse, so this returns -1 both for a missing word
    // and for a non-numeric value.
    return row < 0 ? -1 : numbers[row];
}

const KtdTable& ktdTable(int number) {
    // Built on the first call only; every later call reads the same map. Only the numbers in this
    // list get a table.
    static QHash<int, KtdTable> tables = [] {
        initKotodamaTables();
        QHash<int, KtdTable> t;
        for (int n : {101, 102, 103, 106, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210}) {
            QFile f(QStringLiteral(":/kotodama/main%1.txt").arg(n));
            KtdTable table;
            // A resource that fails to open still inserts an empty table under its number, so
            // lookups there return -1.
            if (f.open(QIODevice::ReadOnly)) {
                const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
                for (QString line : lines) {
                    // Strips the CR of CRLF files so it does not end up in the value.
                    if (line.endsWith(QLatin1Char('\r')))
                        line.chop(1);
                    qsizetype eq = line.indexOf(QLatin1Char('='));
                    // Lines without '=' are skipped; the split is at the first '=', so a value may
                    // itself contain '='.
                    if (eq < 0)
                        continue;
                    QString word = line.left(eq);
                    // A later duplicate still appends its own row to words, values and numbers,
                    // which keeps the three lists at the same row indices.
                    table.exact.emplace(word, int(table.words.size())); // the first row stays
                    table.words << word;
                    table.values << line.mid(eq + 1);
                    QString v = table.values.last();
                    // Thousands commas are dropped before parsing, so "1,000" gives 1000, while
                    // "abc" gives -1.
                    v.remove(QLatin1Char(','));
                    bool ok = false;
                    int number = v.trimmed().toInt(&ok);
                    table.numbers << (ok ? number : -1);
                }
            }
            t.insert(n, table);
        }
        return t;
    }();
    // Unknown numbers get this shared empty table, so the returned reference stays valid.
    static const KtdTable empty;
    auto it = tables.constFind(number);
    return it == tables.constEnd() ? empty : *it;
}

namespace ktdbox {
// The low three bits of style choose the buttons, bits 0x70 the icon and bits 8–9 the default
// button; e.g. 0x234 gives button bits 4, icon bits 0x30 and default button 2. Unmatched values
// fall back to OK and no icon.
MessageBoxRequest toRequest(const QString& text, const QString& title, int style) {
    MessageBoxRequest r;
    r.text = text;
    r.title = title;
    switch (style & 7) {
    case OKCancel:
        r.buttons = BoxButtons::OKCancel;
        break;
    case AbortRetryIgnore:
        r.buttons = BoxButtons::AbortRetryIgnore;
        break;
    case YesNoCancel:
        r.buttons = BoxButtons::YesNoCancel;
        break;
    case YesNo:
        r.buttons = BoxButtons::YesNo;
        break;
    case RetryCancel:
        r.buttons = BoxButtons::RetryCancel;
        break;
    default:
        r.buttons = BoxButtons::OK;
        break;
    }
    switch (style & 0x70) {
    case IconStop:
        r.icon = BoxIcon::Error;
        break;
    case IconQuestion:
        r.icon = BoxIcon::Question;
        break;
    case IconWarning:
        r.icon = BoxIcon::Warning;
        break;
    case IconInformation:
        r.icon = BoxIcon::Information;
        break;
    default:
        r.icon = BoxIcon::None;
        break;
    }
    r.defaultButton = (style >> 8) & 3;
    return r;
}

int toAnswer(BoxResult result) {
    switch (result) {
    case BoxResult::OK:
        return AnswerOK;
    case BoxResult::Cancel:
        return AnswerCancel;
    case BoxResult::Abort:
        return AnswerAbort;
    case BoxResult::Retry:
        return AnswerRetry;
    case BoxResult::Ignore:
        return AnswerIgnore;
    case BoxResult::Yes:
        return AnswerYes;
    case BoxResult::No:
        return AnswerNo;
    }
    // Reached only for a result the switch does not name.
    return AnswerOK;
}
} // namespace ktdbox

namespace {
// With no port given, a default one is created and owned by fallback, so the returned reference
// lives as long as that pointer.
KtdSystemPort& portOrDefault(KtdSystemPort* given, std::unique_ptr<KtdSystemPort>& fallback) {
    if (given)
        return *given;
    fallback = std::make_unique<KtdSystemPort>();
    return *fallback;
}
} // namespace

KtdEngine::KtdEngine(KTD& o, UserPort& u, KtdSystemPort* s)
    : owner(o), user(u), system(portOrDefault(s, defaultSystem)) {
    // Forces the tables to load now rather than on the first lookup during a run.
    ktdTable(101);
    random = system.newRandomSource();
    RegisterOwnRows();
    // Each family object is moved out of the list coreFamilies() returns and is owned by the
    // engine from here on.
    for (std::unique_ptr<KtdFamily>& family : coreFamilies())
        install(std::move(family));
}

KtdEngine::~KtdEngine() = default;

qint32 KtdEngine::todaysAccessNumber() const {
    // Run compares the number it was given with this one to decide Trusted.
    return system.accessNumber(system.now().date());
}

void KtdEngine::letMessagesThrough() {
    // Without an application object there is no event loop, so headless use skips processing
    // events.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void KtdEngine::trimCaches() {
    // Does nothing while an evaluation is in progress; otherwise clears each cache whole once it
    // passes its size bound.
    if (evaluating > 0)
        return;
    if (planCache.size() > 200000)
        planCache.clear();
    // Split and analysis caches are dropped only at the top nesting level, the same rule
    // ResetRunState follows.
    if (nestingDepth == 0 && (splitCache.size() > 100000 || analysisCache.size() > 100000)) {
        splitCache.clear();
        analysisCache.clear();
    }
    if (calcCache.size() > 100000)
        calcCache.clear();
    if (conditionCache.size() > 50000)
        conditionCache.clear();
    if (compareCache.size() > 50000)
        compareCache.clear();
}

void KtdEngine::letMessagesThroughSometimes() {
    // One clock shared by every engine; lastMessagesAt is the engine's own mark in that clock's
    // milliseconds.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    const qint64 now = clock.elapsed();
    // Often enough for windows to repaint and answer; rarely enough that
    // a tight loop spends next to nothing in the event loop.
    if (now - lastMessagesAt >= 10) {
        lastMessagesAt = now;
        letMessagesThrough();
    }
}

void KtdEngine::ResetRunState() {
    WindowTitle = QStringLiteral("Kotodama");
    ErrorMode = 0;
    commandCache.clear();
    functionCache.clear();
    calcCache.clear();
    if (nestingDepth == 0 && evaluating == 0) {
        // Pure functions of a text; a run started from inside a sentence
        // keeps them, since the outer sentence still refers to them.
        planCache.clear();
        conditionCache.clear();
        compareCache.clear();
    }
    // Analyses depend on the procedures of the run.
    if (nestingDepth == 0) {
        splitCache.clear();
        analysisCache.clear();
    }
    proceduresChanged();
    declaredAliases.clear();
    declaredDllWords.clear();
    loopEnds.clear();
    procedures.clear();
    notProcedures.clear();
    localNames.clear();
    variables.clear();
    variableCounter = 0;
    keyCache.clear();
    LineCounter[0] = LineCounter[1] = 0;
    BlockDepth.clear();
    CounterMoved = Jumped = ConditionResult = ExitProcedure = ExitLoop = ExitBlock = false;
    procedureDepth = executeDepth = 0;
    // Every fresh run gets a new random source from the port, so a test port can fix the dice per
    // run.
    random = system.newRandomSource();
    for (const std::unique_ptr<KtdFamily>& family : families)
        family->reset(context);
    // Cleared last, after the families have reset, so a new run can start.
    StopRequested = false;
    RunStatus = 0;
}

// Tabs are removed and ASCII apostrophes become U+2019, the comment mark ComputeBlockDepths cuts
// at. The appended CrLf makes the text end with CrLf, and any line that is exactly おわり becomes
// 終わり.
QString KtdEngine::NormaliseProgram(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char('\t'));
    t.replace(QLatin1Char('\''), QChar(0x2019));
    t += CrLf;
    QStringList lines = t.split(CrLf);
    for (QString& l : lines)
        if (l == QStringLiteral("おわり"))
            l = QStringLiteral("終わり");
    return lines.join(CrLf);
}

// Order matters: the lines must be split before block depths and procedures are computed from
// them.
void KtdEngine::InstallProgram(const QString& normalisedText) {
    ProgramText = normalisedText;
    ProgramLines = ProgramText.split(CrLf);
    procedures.clear();
    notProcedures.clear();
    proceduresChanged();
    loopEnds.clear();
    ComputeBlockDepths();
    RegisterProcedures();
}

// An opening もし…なら line gets the depth outside its block and もし終わり the depth inside it: for もしXなら,
// a body line, もし終わり the depths are 0, 1, 1. The depth never goes below 0. Text from U+2019 on is
// ignored.
void KtdEngine::ComputeBlockDepths() {
    BlockDepth.resize(ProgramLines.size());
    int d = 0;
    for (qsizetype i = 0; i < ProgramLines.size(); ++i) {
        QString l = ProgramLines[i];
        qsizetype c = l.indexOf(QChar(0x2019));
        if (c >= 0)
            l.truncate(c);
        l = trimSpaces(l);
        if (l.startsWith(QStringLiteral("もし")) && l.endsWith(QStringLiteral("なら"))) {
            BlockDepth[i] = d;
            ++d;
        } else if (l == QStringLiteral("もし終わり")) {
            BlockDepth[i] = d;
            if (d > 0)
                --d;
        } else
            BlockDepth[i] = d;
    }
}

// A line starting with 手順は and a full-width space defines a procedure whose body starts on the
// next line. Parameters run from the first （ to the last ）, or to the end of the line when no ）
// follows.
void KtdEngine::RegisterProcedures() {
    proceduresChanged();
    const QString head = QStringLiteral("手順は　");
    for (qsizetype i = 0; i < ProgramLines.size(); ++i) {
        const QString& l = ProgramLines[i];
        if (!l.startsWith(head))
            continue;
        QString rest = l.mid(head.size());
        Procedure p;
        p.bodyStart = int(i + 1);
        qsizetype open = rest.indexOf(u'（');
        if (open >= 0) {
            qsizetype close = rest.lastIndexOf(u'）');
            p.params = close > open ? rest.mid(open + 1, close - open - 1) : rest.mid(open + 1);
            p.hasParams = true;
            rest = rest.left(open);
        }
        p.name = trimSpaces(rest);
        QString key = toWide(p.name);
        // Keys are the full-width form of the name, and the first definition of a name wins.
        if (!procedures.contains(key))
            procedures.insert(key, p);
    }
}

void KtdEngine::Run(const QString& programText, qint32 accessNumber, const QString& fileName,
                    int preserve, bool forceUntrusted) {
    // A missing setting counts as "True", which SecurityGate treats as allowing untrusted runs.
    std::optional<QString> sec = system.engineSetting(QStringLiteral("Kotodama\\Sec"));
    SecuritySetting = sec ? *sec : QStringLiteral("True");
    Trusted = !forceUntrusted && accessNumber == todaysAccessNumber();
    if (!fileName.isEmpty()) {
        ScriptFileName = fileName;
        qsizetype slash =
            qMax(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char('/')));
        if (slash >= 0) {
            QString folder = fileName.left(slash + 1);
            // Folders starting with two backslashes (network paths) are not made the current
            // folder.
            if (!folder.startsWith(QStringLiteral("\\\\")))
                system.setCurrentFolder(folder);
        }
    }
    // A preserve value other than 0 keeps variables, procedures and caches from the previous run
    // and only clears the stop flag and status.
    if (preserve == 0)
        ResetRunState();
    else {
        StopRequested = false;
        RunStatus = 0;
    }
    letMessagesThrough();
    InstallProgram(NormaliseProgram(programText));
    RunLines();
    for (const std::unique_ptr<KtdFamily>& family : families)
        family->endRun(context);
    // Marks the run as finished for any caller that checks the flag afterwards.
    StopRequested = true;
}

void KtdEngine::RunLines() {
    const qsizetype last = ProgramLines.size() - 1;
    bool skipping = false;
    // The next index comes from LineCounter[0], so a command that sets it makes the loop continue
    // after the line it names.
    for (qsizetype a = 0; a <= last && a < ProgramLines.size();) {
        if (StopRequested)
            break;
        LineCounter[0] = qint32(a);
        const QString line = ProgramLines[a];
        const QStringView head = QStringView(line).left(3);
        // Procedure bodies are skipped at top level, from a 手順は line until a line whose first
        // three characters are 終わり.
        if (head == QStringLiteral("手順は"))
            skipping = true;
        // Lines ending in a full-width colon are never passed to RunComnd.
        if (!skipping && !line.endsWith(u'：'))
            RunComnd(line);
        else if (skipping && head == QStringLiteral("終わり"))
            skipping = false;
        // Cleared for every line so a jump flag never carries over to the next one.
        CounterMoved = Jumped = false;
        a = qsizetype(LineCounter[0]) + 1;
    }
}

// ---------------------------------------------------------------- depth

bool KtdEngine::StackLow() const {
    // True when the remaining stack is below kStackReserve.
    return ktddeep::left() < kStackReserve;
}

void KtdEngine::TooDeep(const QString& message, const QString& detail) {
    // Unwinding a stopped run may pass the bound again: one report is enough.
    if (StopRequested)
        return;
    ShowError(message, 16, detail);
    StopRequested = true;
    // Status 1 marks a run stopped for being too deep.
    RunStatus = 1;
}

// ---------------------------------------------------------------- errors

int KtdEngine::MessageBox(const QString& text, const QString& title, int style) {
    // The style goes through ktdbox::toRequest, and the box's answer comes back as an Answer
    // constant.
    return ktdbox::toAnswer(user.messageBox(ktdbox::toRequest(text, title, style)));
}

int KtdEngine::ShowError(int code, int icon, const QString& detail, const QString& word) {
    const KtdTable& messages = ktdTable(106);
    // A code missing from table 106 shows the text of row 999; if that row is missing too,
    // values.value(-1) yields an empty text.
    int row = messages.lookup(QString::number(code));
    QString text = row >= 0 ? messages.values[row]
                            : ktdTable(106).values.value(messages.lookup(QStringLiteral("999")));
    return ShowErrorText(text, code, icon, detail, word);
}

int KtdEngine::ShowError(const QString& message, int icon, const QString& detail,
                         const QString& word) {
    return ShowErrorText(message, 0, icon, detail, word);
}

int KtdEngine::ShowErrorText(QString message, int number, int icon, const QString& detail,
                             const QString& word) {
    // %1 in the message takes the detail and {ch} becomes a line break.
    message.replace(QStringLiteral("%1"), detail);
    message.replace(QStringLiteral("{ch}"), CrLf);
    LastErrorMessage = message;
    LastErrorNumber = number;
    // In ErrorMode 1 no box is shown: the handler procedure runs with ErrorMode 3, which keeps
    // errors inside it out of this branch, and the call returns 0.
    if (ErrorMode == 1) {
        ErrorMode = 3;
        if (!ErrorHandler.isEmpty())
            CallProcedure(ErrorHandler, false);
        ErrorMode = 1;
        return 0;
    }
    int style = icon;
    if (ErrorMode == 0) {
        // Adding 1 changes the button bits, e.g. icon 16 gives style 17, with button bits 1 and
        // icon bits 0x10.
        style = icon + 1;
        LastErrorWord = word.isEmpty() ? detail : word;
    }
    message += CrLf + QStringLiteral("［%1行目　エラー番号%2］").arg(currentLine()).arg(number);
    // 99 means no answer yet; only an attached debugger with advanced errors can replace it, and a
    // reply of 99 still falls through to the box.
    int answer = 99;
    if (DebugAttached && AdvancedErrors) {
        bool cancel = false;
        if (owner.RunCmd)
            owner.RunCmd(cancel, message, QStringLiteral("エラー"));
        QString reply;
        if (owner.GetData)
            owner.GetData(reply, QStringLiteral("エラー"));
        answer = int(toNumber(reply));
    }
    if (answer == 99)
        answer = MessageBox(message, WindowTitle, style);
    // Cancel stops the run with status 3.
    if (answer == ktdbox::AnswerCancel) {
        StopRequested = true;
        RunStatus = 3;
    }
    return answer;
}

QString KtdEngine::SentenceText() const {
    // The marked sentence is used when there is one, with the Separator characters removed.
    QString s = MarkedSentence.isEmpty() ? Sentence : MarkedSentence;
    s.remove(Separator);
    return s;
}

bool KtdEngine::SecurityGate() {
    if (Trusted)
        return true;
    // An untrusted run passes only when the security setting reads as true.
    if (truthValue(SecuritySetting))
        return true;
    ShowError(99, 16, SentenceText());
    return false;
}

} // namespace lumi

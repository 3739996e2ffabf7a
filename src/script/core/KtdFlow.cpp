// Control flow: conditions and their blocks, loops, leaving, jumps,
// procedures, and running other script files.
#include "common/TextFile.h"
#include "script/core/KtdEngine.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>

namespace lumi {

using namespace ktdtext;

namespace {

// Nesting limit for ExecuteFile: reaching it reports an error and stops the whole run, not just
// the file being started.
constexpr int kMaxExecuteDepth = 16;

// Cuts the line at the first occurrence of that one character, if any, and trims it, so block
// words such as もし終わり are recognised with trailing text after that character removed.
QString classified(const QString& line) {
    QString l = line;
    qsizetype c = l.indexOf(QChar(0x2019));
    if (c >= 0)
        l.truncate(c);
    return trimSpaces(l);
}

// A loop ends either at a line holding both 繰り返 and 終わり or at a bare 終わり line.
bool isLoopEnd(const QString& t) {
    return (t.contains(QStringLiteral("繰り返")) && t.contains(QStringLiteral("終わり"))) ||
           t == QStringLiteral("終わり");
}

// Only multi-line loop headers count for nesting: a line with 「 holds its body inline, and a line
// with ぬける or 抜ける leaves a loop rather than starting one, so neither gets a matching end line.
bool isBlockLoopStart(const QString& t) {
    return t.contains(QStringLiteral("繰り返")) && !t.contains(QStringLiteral("終わり")) &&
           !t.contains(u'「') && !t.contains(QStringLiteral("ぬける")) &&
           !t.contains(QStringLiteral("抜ける"));
}

} // namespace

// ---------------------------------------------------------------- procedures

const KtdEngine::Procedure* KtdEngine::FindProcedure(const QString& name) {
    // Both hits and misses are memoised: a miss is stored as an empty optional, so later calls
    // with the same name skip the text search entirely.
    auto known = procedureLookup.find(name);
    if (known != procedureLookup.end())
        return known->second ? &*known->second : nullptr;
    // The Procedure is copied into procedureLookup, so the returned pointer refers to that copy
    // and not to the procedures map entry.
    const Procedure* found = FindProcedureByText(name);
    known = procedureLookup.emplace(name, found ? std::optional<Procedure>(*found) : std::nullopt)
                .first;
    return known->second ? &*known->second : nullptr;
}

const KtdEngine::Procedure* KtdEngine::FindProcedureByText(const QString& name) {
    // Looks the name up in wide form, so full-width and narrow spellings of one name share a
    // single entry.
    const QString trimmed = trimSpaces(name);
    if (trimmed.isEmpty())
        return nullptr;
    const QString key = toWide(trimmed);
    auto it = procedures.constFind(key);
    if (it != procedures.constEnd())
        return &*it;
    // notProcedures remembers names already searched for in vain; without it every failed call
    // would rescan every program line.
    if (notProcedures.contains(key))
        return nullptr;
    // A procedure header is a whole line of 手順は, a full-width space and the name, and both the
    // written and the wide form of the name are tried; the body starts on the next line.
    const QString a = QStringLiteral("手順は　") + trimmed;
    const QString b = QStringLiteral("手順は　") + key;
    for (qsizetype i = 0; i < ProgramLines.size(); ++i) {
        if (ProgramLines[i] == a || ProgramLines[i] == b) {
            Procedure p;
            p.name = trimmed;
            p.bodyStart = int(i + 1);
            return &*procedures.insert(key, p);
        }
    }
    notProcedures.insert(key, true);
    return nullptr;
}

// A procedure's parameter list is read once; every call binds from it.
QList<KtdEngine::ParameterSpec> KtdEngine::ParametersOf(const QString& params) {
    // Keyed by the raw parameter text, so procedures with identical parameter lists share one
    // entry.
    auto known = parameterCache.find(params);
    if (known != parameterCache.end())
        return *known;
    QList<ParameterSpec> specs;
    for (const QString& param : splitArgumentsRaw(params)) {
        ParameterSpec spec;
        // A parameter is written ［name］particle; text without ］ stays not well formed, with an
        // empty name, and CallProcedure reports it.
        const qsizetype close = param.indexOf(u'］');
        if (close >= 0) {
            const qsizetype open = param.indexOf(u'［');
            spec.wellFormed = true;
            spec.name = param.mid(open + 1, close - open - 1);
            spec.particle = trimSpaces(param.mid(close + 1));
            // に is stored as へ, so a parameter declared with に is filled from an argument marked
            // with へ.
            if (spec.particle == QStringLiteral("に"))
                spec.particle = QStringLiteral("へ");
        }
        specs.append(spec);
    }
    // The cache is simply emptied once it grows past 10000 entries, bounding memory for programs
    // that build parameter texts dynamically.
    if (parameterCache.size() > 10000)
        parameterCache.clear();
    parameterCache.insert(params, specs);
    return specs;
}

// Returns false only when no procedure has that name, so the caller can try other meanings of the
// word; a call refused for depth still returns true after reporting.
bool KtdEngine::CallProcedure(const QString& name, bool fromSentence) {
    const Procedure* found = FindProcedure(name);
    if (!found)
        return false;
    const Procedure p = *found;
    // Refused both at the fixed depth limit and when StackLow reports the native stack running
    // short, whichever comes first.
    if (procedureDepth >= kMaxProcedureDepth || StackLow()) {
        TooDeep(
            QStringLiteral("手順の呼び出しが深すぎます。{ch}"
                           "手順が自分自身を終わりなく呼び出していないか確認してください。{ch}%1"),
            p.name);
        return true;
    }
    // The slots belong to the calling sentence; evaluating arguments may
    // run other sentences, so every text is taken first.
    const QString callWord = CommandWord;
    const QString callObject = ObjectArg;
    // Parameters replace the caller's for the body; without any, the body
    // sees the caller's and leaves them as they were.
    KtdTextMap<QString> savedLocals;
    // Arguments are evaluated while the caller's localNames are still in place, so an argument
    // naming a variable reads the caller's value before the swap.
    if (p.hasParams) {
        QList<QPair<QString, QString>> bound;
        const QList<ParameterSpec> specs = ParametersOf(p.params);
        const bool wellFormed = std::all_of(specs.begin(), specs.end(),
                                            [](const ParameterSpec& s) { return s.wellFormed; });
        QStringList taken;
        // When every parameter is well formed and the call is a sentence, all particles are taken
        // in one pass in declared order; otherwise each parameter takes its own particle
        // separately.
        if (wellFormed && fromSentence) {
            QStringList particles;
            particles.reserve(specs.size());
            for (const ParameterSpec& spec : specs)
                particles << spec.particle;
            taken = ExtractParticlesInTurn(particles);
        }
        for (qsizetype i = 0; i < specs.size(); ++i) {
            const ParameterSpec& spec = specs[i];
            if (!spec.wellFormed) {
                ShowError(QStringLiteral("引数指定に間違いがあります"), 48);
                continue;
            }
            QString text;
            // A parameter with no matching argument is bound to empty text, which is then
            // evaluated like any other argument.
            if (i < taken.size())
                text = taken[i];
            else if (fromSentence && !spec.particle.isEmpty())
                text = ExtractParticle(spec.particle);
            bound.append({spec.name, text});
        }
        KtdTextMap<QString> locals;
        for (const auto& b : bound)
            locals.insert(variableKey(b.first), EvaluateValue(b.second));
        savedLocals = std::move(localNames);
        localNames = std::move(locals);
    }
    bool setOwnVariable = false;
    bool hadOwnVariable = false;
    QString ownValue;
    // Calling a procedure by its own name with an object, as in a sentence whose command word is
    // the procedure's name, sets a variable of that name to the evaluated object for the body;
    // afterwards it is restored, or deleted if it did not exist before.
    if (fromSentence && !callObject.isEmpty() &&
        (callWord == p.name || toWide(trimSpaces(callWord)) == toWide(p.name))) {
        setOwnVariable = true;
        hadOwnVariable = HasVariable(p.name);
        ownValue = LookupVariable(p.name);
        SetVariable(p.name, EvaluateArgumentList(callObject));
    }
    // LineCounter[1] is the cursor used inside the body; its value is restored afterwards so the
    // caller continues from its own line.
    const qint32 savedCell = LineCounter[1];
    ++procedureDepth;
    // The next line comes from LineCounter[1] plus one rather than i plus one, so a jump or block
    // inside the body moves execution; the body ends at the first line that trims to 終わり, or when
    // leaving or stopping.
    for (qsizetype i = p.bodyStart; i >= 0 && i < ProgramLines.size();) {
        const QString line = trimSpaces(ProgramLines[i]);
        if (line == QStringLiteral("終わり"))
            break;
        LineCounter[1] = qint32(i);
        RunComnd(line);
        CounterMoved = Jumped = false;
        if (StopRequested || ExitProcedure)
            break;
        i = qsizetype(LineCounter[1]) + 1;
    }
    --procedureDepth;
    // A 抜ける aimed at the procedure ends here and is not seen by the caller.
    ExitProcedure = false;
    // After a stop the counter is left where execution ended instead of being put back.
    if (!StopRequested)
        LineCounter[1] = savedCell;
    if (p.hasParams)
        localNames = std::move(savedLocals);
    if (setOwnVariable) {
        if (hadOwnVariable)
            SetVariable(p.name, ownValue);
        else
            DeleteVariable(p.name);
    }
    return true;
}

// ---------------------------------------------------------------- conditions

void KtdEngine::RunCondition() {
    // Uses the current line as the header, and a forced depth of -1 makes RunConditionText work
    // out the body depth itself.
    RunConditionText(ObjectArg, counterInUse(), -1);
}

void KtdEngine::RunConditionText(const QString& input, int headerLine, int forcedDepth) {
    // The parse of a condition text is cached by the exact input, so a line inside a loop is split
    // only once.
    auto cached = conditionCache.find(input);
    if (cached == conditionCache.end()) {
        ConditionPlan c;
        const QString text = trimSpaces(input);
        qsizetype p = text.indexOf(QStringLiteral("なら"));
        const QString nd = QStringLiteral("でないなら");
        if (p < 0)
            c.missingNara = true;
        else {
            qsizetype dn = text.indexOf(nd);
            // なら found three characters after でない is the tail of でないなら itself; a later なら is the
            // real one, otherwise the sentence has only an else branch.
            if (dn >= 0 && p == dn + 3) {
                qsizetype q = text.indexOf(QStringLiteral("なら"), p + 2);
                if (q >= 0)
                    p = q;
                else
                    c.elseOnly = true;
            }
            if (c.elseOnly) {
                // With only でないなら, the condition is the text before the space ahead of it and the
                // else part starts after the space following it.
                c.cond = text.left(qMax<qsizetype>(0, dn - 1));
                c.elsePart = text.mid(dn + nd.size() + 1);
            } else {
                // The comparison word, or なら itself, ends the condition one
                // character early: a space normally stands there.
                qsizetype cpos = p;
                const QStringView v(text);
                if (p >= 3 && (v.mid(p - 3, 3) == QStringLiteral("より上") ||
                               v.mid(p - 3, 3) == QStringLiteral("より下"))) {
                    c.word = text.mid(p - 3, 3);
                    cpos = p - 3;
                } else if (p >= 2 && (v.mid(p - 2, 2) == QStringLiteral("以上") ||
                                      v.mid(p - 2, 2) == QStringLiteral("以下"))) {
                    c.word = text.mid(p - 2, 2);
                    cpos = p - 2;
                } else if (p >= 4 && v.mid(p - 4, 4) == QStringLiteral("のどれか")) {
                    c.anyOf = true;
                    cpos = p - 4;
                }
                // For example, in "A=1 なら B" なら is at 4, so cond is the first three characters
                // "A=1" and thenPart starts at 7, giving "B".
                c.cond = text.left(qMax<qsizetype>(0, cpos - 1));
                qsizetype dn2 = text.indexOf(nd, p + 2);
                if (dn2 >= 0) {
                    // The then part begins three characters after なら, past なら and one space, and
                    // stops one character before a later でないなら.
                    qsizetype b = p + 3;
                    c.thenPart = b < dn2 - 1 ? text.mid(b, dn2 - 1 - b) : QString();
                    c.elsePart = text.mid(dn2 + nd.size() + 1);
                } else
                    c.thenPart = text.mid(p + 3);
            }
            c.thenPart = trimSpaces(c.thenPart);
            c.elsePart = trimSpaces(c.elsePart);
            // A sentence that ends in でないなら, or has only an else branch, runs its block when the
            // condition is false.
            c.inverted = c.elseOnly || text.endsWith(nd);
        }
        cached = conditionCache.emplace(input, std::move(c)).first;
    }
    const ConditionPlan& c = cached->second;
    if (c.missingNara) {
        ShowError(2, 48);
        return;
    }
    bool result = EvaluateCondition(c.cond, c.anyOf, c.word);
    // ConditionResult keeps the raw comparison outcome, before any inversion for でないなら.
    ConditionResult = result;
    // A one-line form runs the chosen part as a command and returns; only a bare header opens a
    // multi-line block.
    if (!c.thenPart.isEmpty() || !c.elsePart.isEmpty()) {
        const QString chosen = result ? c.thenPart : c.elsePart;
        if (!chosen.isEmpty())
            RunComnd(chosen);
        return;
    }
    if (c.inverted)
        result = !result;
    const int body = headerLine + 1;
    int depth = forcedDepth;
    if (depth < 0) {
        // If the body line has the header's depth, that depth is used; otherwise the block is
        // taken to be one level deeper than the header.
        int hd = BlockDepth.value(headerLine);
        int bd = BlockDepth.value(body);
        depth = bd == hd ? bd : hd + 1;
    }
    RunBlock(body, depth, result);
}

bool KtdEngine::EvaluateCondition(const QString& cond, bool anyOf, const QString& word) {
    qsizetype sq = cond.indexOf(u'［');
    // A ［ outside any parentheses splits the condition into several bracketed comparisons; one
    // inside parentheses belongs to a value instead.
    if (sq >= 0 && !BracketMask(cond, FullParen | AsciiParen).inside(sq)) {
        bool all = true, any = false;
        qsizetype pos = 0, o;
        while ((o = cond.indexOf(u'［', pos)) >= 0) {
            qsizetype c = cond.indexOf(u'］', o + 1);
            if (c < 0)
                break;
            bool r = Compare(cond.mid(o + 1, c - o - 1), word);
            all = all && r;
            any = any || r;
            pos = c + 1;
        }
        // With のどれか any single match suffices; otherwise every bracketed comparison must hold, and
        // a condition whose first ［ has no closing ］ is true.
        return anyOf ? any : all;
    }
    return Compare(cond, word);
}

bool KtdEngine::Compare(const QString& conditionText, const QString& word) {
    // The word is joined to the text with a control character so the same text under different
    // comparison words gets separate cached plans.
    const QString cacheKey = word.isEmpty() ? conditionText : word + QChar(1) + conditionText;
    auto cached = compareCache.find(cacheKey);
    if (cached == compareCache.end()) {
        ComparePlan c;
        const QString& text = conditionText;
        qsizetype pos = -1;
        if (word.isEmpty()) {
            // Operators are tried in list order, two-character ones first, so ＞＝ is never mistaken
            // for ＞; the first listed operator present wins, not the leftmost in the text.
            static const QStringList ops = {
                QStringLiteral("＞＝"), QStringLiteral("＜＝"), QStringLiteral("＜＞"),
                QStringLiteral("＞"),   QStringLiteral("＜"),   QStringLiteral("＝"),
                QStringLiteral(">="),   QStringLiteral("<="),   QStringLiteral("<>"),
                QStringLiteral(">"),    QStringLiteral("<"),    QStringLiteral("=")};
            for (const QString& o : ops) {
                pos = text.indexOf(o);
                if (pos >= 0) {
                    c.op = o;
                    break;
                }
            }
        }
        if (c.op.isEmpty()) {
            // With no operator, or when a comparison word was given, the subject ends at は
            // followed by a full-width space or a comma, and the operator defaults to ＝.
            pos = text.indexOf(QStringLiteral("は　"));
            if (pos < 0)
                pos = text.indexOf(QStringLiteral("は、"));
            if (pos < 0)
                c.failed = true;
            else {
                c.op = word.isEmpty() ? QStringLiteral("＝") : word;
                c.left = text.left(pos);
                c.right = trimSpaces(text.mid(pos + 2));
            }
        } else {
            c.left = text.left(pos);
            c.right = trimSpaces(text.mid(pos + c.op.size()));
        }
        // Full-width operators are narrowed so both spellings share one code; the comparison words
        // are matched on the unnarrowed op.
        c.nop = toNarrow(c.op);
        if (c.nop == QStringLiteral("="))
            c.code = ComparePlan::Eq;
        else if (c.nop == QStringLiteral("<>"))
            c.code = ComparePlan::Ne;
        else if (c.nop == QStringLiteral(">=") || c.op == QStringLiteral("以上"))
            c.code = ComparePlan::Ge;
        else if (c.nop == QStringLiteral("<=") || c.op == QStringLiteral("以下"))
            c.code = ComparePlan::Le;
        else if (c.nop == QStringLiteral(">") || c.op == QStringLiteral("より上"))
            c.code = ComparePlan::Gt;
        else if (c.nop == QStringLiteral("<") || c.op == QStringLiteral("より下"))
            c.code = ComparePlan::Lt;
        const QString& r = c.right;
        // A right side in double quotes is a type test or a pattern, never a value.
        if (r.size() >= 2 && r.front() == u'"' && r.back() == u'"' && r.count(u'"') >= 2)
            c.mode = ComparePlan::TypeTest;
        else {
            // "X は 1 から 10" becomes a range test, inclusive at both ends; only the first marker
            // found is used.
            for (const QString& from : {QStringLiteral("　から　"), QStringLiteral(" から ")}) {
                qsizetype k = r.indexOf(from);
                if (k >= 0 && c.mode == ComparePlan::Plain) {
                    c.mode = ComparePlan::Range;
                    c.sideA = r.left(k);
                    c.sideB = r.mid(k + from.size());
                }
            }
            for (const QString& either :
                 {QStringLiteral("　または　"), QStringLiteral(" または ")}) {
                qsizetype k = r.indexOf(either);
                if (k >= 0 && c.mode == ComparePlan::Plain) {
                    c.mode = ComparePlan::Either;
                    c.sideA = r.left(k);
                    c.sideB = r.mid(k + either.size());
                }
            }
            // A numeric literal on the right is converted once here, so later evaluations skip
            // evaluating it.
            if (c.mode == ComparePlan::Plain && !r.isEmpty() && isNumeric(r)) {
                c.rightLiteral = true;
                c.rightNarrow = trimSpaces(toNarrow(r));
                c.rightNumber = toNumber(c.rightNarrow);
            }
        }
        cached = compareCache.emplace(cacheKey, std::move(c)).first;
    }
    const ComparePlan& plan = cached->second;
    if (plan.failed) {
        ShowError(3, 48);
        return false;
    }
    const QString& left = plan.left;
    const QString& right = plan.right;
    const QString& nop = plan.nop;
    const QString leftValue = EvaluateValue(left);

    // Type tests and patterns in double quotes.
    if (right.size() >= 2 && right.front() == u'"' && right.back() == u'"' &&
        right.count(u'"') >= 2) {
        const QString kind = right.mid(1, right.size() - 2);
        const bool numeric = isNumeric(leftValue);
        bool r = false;
        // 存在する, unlike ファイル, is false for hidden files.
        if (kind == QStringLiteral("存在する")) {
            QFileInfo fi(leftValue);
            r = !leftValue.isEmpty() && fi.isFile() && !fi.isHidden();
        } else if (kind == QStringLiteral("ファイル"))
            r = !leftValue.isEmpty() && QFileInfo(leftValue).isFile();
        else if (kind == QStringLiteral("フォルダ"))
            r = !leftValue.isEmpty() && QFileInfo(leftValue).isDir();
        else if (kind == QStringLiteral("大文字"))
            r = !leftValue.isEmpty() && !numeric && leftValue == leftValue.toUpper() &&
                leftValue != toWide(leftValue);
        else if (kind == QStringLiteral("小文字"))
            r = !leftValue.isEmpty() && !numeric && leftValue == leftValue.toLower() &&
                leftValue != toWide(leftValue);
        else if (kind == QStringLiteral("ひらがな"))
            r = !leftValue.isEmpty() && !numeric && leftValue == toHiragana(leftValue) &&
                leftValue == toWide(leftValue);
        else if (kind == QStringLiteral("カタカナ"))
            r = !leftValue.isEmpty() && !numeric && leftValue == toKatakana(leftValue) &&
                leftValue == toWide(leftValue);
        else if (kind == QStringLiteral("半角"))
            r = !leftValue.isEmpty() && leftValue == toNarrow(leftValue);
        else if (kind == QStringLiteral("全角"))
            r = !leftValue.isEmpty() && leftValue == toWide(leftValue);
        else if (kind == QStringLiteral("数字"))
            r = !leftValue.isEmpty() && numeric;
        else if (kind == QStringLiteral("文字"))
            r = !numeric;
        else if (kind == QStringLiteral("オブジェクト")) {
            KtdObjectHost* objects = rows.objects();
            r = objects && objects->exists(context, leftValue);
        } else {
            // Any other quoted text is a case-insensitive regular expression matched anywhere in
            // the value; an invalid pattern reports an error and counts as false.
            QRegularExpression re(kind, QRegularExpression::CaseInsensitiveOption);
            if (!re.isValid()) {
                ShowError(38, 48, QStringLiteral("5017"));
                return false;
            }
            r = re.match(leftValue).hasMatch();
        }
        // With <> every type test and pattern result is inverted.
        return (nop == QStringLiteral("<>")) ? !r : r;
    }

    auto equalValues = [](const QString& a, const QString& b) {
        if (a == b)
            return true;
        // Identical texts are equal; otherwise two texts are compared numerically only if each is
        // empty or numeric, so "1.0" and "1" are equal while "a" and "A" are not.
        bool an = a.isEmpty() || isNumeric(a), bn = b.isEmpty() || isNumeric(b);
        if (an && bn)
            return numericValue(a) == numericValue(b);
        return false;
    };

    if (plan.mode == ComparePlan::Range) {
        double a = toNumber(EvaluateValue(plan.sideA));
        double b = toNumber(EvaluateValue(plan.sideB));
        double v = toNumber(leftValue);
        // For example, with 1 から 10 a value of 10 is inside; a ＜＞ comparison inverts the range
        // result.
        bool r = a <= v && v <= b;
        return plan.code == ComparePlan::Ne ? !r : r;
    }
    if (plan.mode == ComparePlan::Either) {
        bool r = equalValues(leftValue, EvaluateValue(plan.sideA)) ||
                 equalValues(leftValue, EvaluateValue(plan.sideB));
        return plan.code == ComparePlan::Ne ? !r : r;
    }
    QString rightValue;
    double rn = 0;
    if (plan.rightLiteral) {
        rightValue = plan.rightNarrow;
        rn = plan.rightNumber;
    } else {
        rightValue = EvaluateValue(right);
        // An evaluated right side that looks numeric is narrowed and trimmed so full-width digits
        // compare equal to narrow ones.
        if (!rightValue.isEmpty() && isNumeric(rightValue))
            rightValue = trimSpaces(toNarrow(rightValue));
        rn = toNumber(rightValue);
    }
    // Ordering comparisons are always numeric, converting both sides with toNumber even when they
    // are not numeric texts.
    const double ln = toNumber(leftValue);
    switch (plan.code) {
    case ComparePlan::Eq:
        return equalValues(leftValue, rightValue);
    case ComparePlan::Ne:
        return !equalValues(leftValue, rightValue);
    case ComparePlan::Ge:
        return ln >= rn;
    case ComparePlan::Le:
        return ln <= rn;
    case ComparePlan::Gt:
        return ln > rn;
    case ComparePlan::Lt:
        return ln < rn;
    case ComparePlan::Bad:
        break;
    }
    ShowError(3, 48);
    return false;
}

// The first line after a block body of depth q: the block's lines are
// those from its body start on whose depth is at least q.
qsizetype KtdEngine::BlockEnd(qsizetype bodyStart, int q) const {
    qsizetype j = bodyStart;
    while (j < ProgramLines.size() && BlockDepth.value(j) >= q)
        ++j;
    return j;
}

// Lines at depth q are the block's own level, where 他なら, 他でもし and もし終わり are recognised; deeper
// lines belong to nested blocks and are run only while the current branch is active.
void KtdEngine::RunBlock(int bodyStart, int q, bool condition) {
    qsizetype i = bodyStart;
    for (;;) {
        if (StopRequested || ExitProcedure || ExitBlock)
            break;
        // Reaching the end of the program, or a procedure's 終わり, before もし終わり is reported and ends
        // the block.
        if (i < 0 || i >= ProgramLines.size() ||
            trimSpaces(ProgramLines[i]) == QStringLiteral("終わり")) {
            ShowError(QStringLiteral("「もし終わり」がありません。"), 64);
            break;
        }
        const QString t = classified(ProgramLines[i]);
        const int d = BlockDepth.value(i);
        bool run = condition;
        if (d == q) {
            if (t == QStringLiteral("もし終わり"))
                break;
            if (t == QStringLiteral("他なら") || t == QStringLiteral("でないなら")) {
                // Reaching 他なら after the taken branch ends the block; reaching it after a skipped
                // branch makes the rest run.
                if (condition)
                    break;
                condition = true;
                ++i;
                continue;
            }
            if (t.startsWith(QStringLiteral("他でもし"))) {
                if (condition)
                    break;
                // 他でもし hands over to a fresh condition at the same depth q; that inner block
                // places the counter itself, so this block only returns.
                counterInUse() = qint32(i);
                CounterMoved = false;
                RunConditionText(t.mid(4), int(i), q);
                if (CounterMoved || StopRequested)
                    return;
                break;
            }
        }
        if (!run) {
            ++i;
            continue;
        }
        counterInUse() = qint32(i);
        RunComnd(ProgramLines[i]);
        CounterMoved = false;
        if (Jumped) {
            // A jump to a label outside the block leaves it where it landed.
            const qsizetype target = counterInUse();
            // A jump within the block just continues from the label's line; only landing outside
            // it ends the block.
            if (target < bodyStart || target >= BlockEnd(bodyStart, q)) {
                CounterMoved = true;
                return;
            }
            Jumped = false;
        }
        i = qsizetype(counterInUse()) + 1;
    }
    if (StopRequested)
        return;
    ExitBlock = false;
    // The scan stops at the first line back at depth q-1 and the counter is set one line before
    // it, so the caller's plus one resumes on that line.
    qsizetype j = qMax<qsizetype>(i, bodyStart);
    while (j < ProgramLines.size() && BlockDepth.value(j) != q - 1)
        ++j;
    counterInUse() = qint32(qMin<qsizetype>(j, ProgramLines.size()) - 1);
    CounterMoved = true;
}

// ---------------------------------------------------------------- loops

int KtdEngine::LoopEndLine(int header) {
    // Loop ends are cached by header line; the cache is emptied whenever the program text changes.
    auto it = loopEnds.constFind(header);
    if (it != loopEnds.constEnd())
        return *it;
    int depth = 0;
    // With no matching end the loop body runs to the end of the program.
    int end = int(ProgramLines.size());
    for (qsizetype i = header + 1; i < ProgramLines.size(); ++i) {
        const QString t = classified(ProgramLines[i]);
        if (isLoopEnd(t)) {
            if (depth == 0) {
                end = int(i);
                break;
            }
            --depth;
        } else if (isBlockLoopStart(t))
            ++depth;
    }
    loopEnds.insert(header, end);
    return end;
}

void KtdEngine::RunLoop() {
    ExitProcedure = false;
    ExitLoop = false;
    const QStringList ex = ExtractParticles({QStringLiteral("回"), QStringLiteral("に"),
                                             QStringLiteral("まで"), QStringLiteral("から")});
    // 回 gives a count, まで a bound, から a start value, and に or the target names a counter variable
    // or 永遠.
    QString countText = ex[0], niText = ex[1], untilText = ex[2], fromText = ex[3];
    QString target = TargetArg;
    const QString body = ObjectArg;
    const QString forever = QStringLiteral("永遠");
    bool endless =
        niText == forever || target == forever || trimSpaces(Sentence).startsWith(forever);
    // When the target is 永遠, the に text is tried as the counter variable instead; if that is also
    // 永遠 there is no counter variable.
    if (target == forever)
        std::swap(target, niText);
    if (target == forever)
        target.clear();
    const bool bounded = !untilText.isEmpty();
    const double bound = bounded ? EvaluateNumber(untilText) : 0;
    const bool counted = !countText.isEmpty();
    const double count = counted ? EvaluateNumber(countText) : 0;
    const QString counterVar = trimSpaces(target);
    double counter = 0;
    if (!counterVar.isEmpty()) {
        // Without から the counter starts from the variable's current value.
        counter = !fromText.isEmpty() ? EvaluateNumber(fromText) : EvaluateNumber(counterVar);
        SetVariable(counterVar, numberText(counter));
    } else if (!fromText.isEmpty())
        counter = EvaluateNumber(fromText);
    const bool repeated = endless || bounded;
    auto stopped = [&] { return StopRequested || ExitProcedure || ExitLoop; };
    // Adds 1 to the counter; returns the value before adding.
    auto advance = [&]() -> double {
        // The variable is read back on every pass, so the body may change the counter and the next
        // pass continues from the new value.
        double before = counter;
        if (!counterVar.isEmpty()) {
            before = toNumber(LookupVariable(counterVar));
            SetVariable(counterVar, numberText(before + 1));
        }
        counter = before + 1;
        return before;
    };

    if (!body.isEmpty()) {
        qsizetype a = body.indexOf(u'「');
        qsizetype b = body.lastIndexOf(u'」');
        if (a < 0 || b < 0 || b < a) {
            ShowError(22, 48);
            ExitLoop = false;
            return;
        }
        const QString inner = body.mid(a + 1, b - a - 1);
        // Example with an inline body: counter from 1 until 3 runs passes with 1, 2 and 3; after
        // the third, before is 3 and the loop ends.
        if (repeated) {
            for (;;) {
                RunComnd(inner);
                letMessagesThroughSometimes();
                // A jump leaves the loop where it landed.
                if (stopped() || Jumped)
                    break;
                double before = advance();
                if (bounded && !endless && before >= bound)
                    break;
            }
        } else if (counted) {
            // The counted inline form runs exactly count passes, advancing the counter variable
            // only when one is named.
            for (double k = 1; k <= count; ++k) {
                RunComnd(inner);
                if (stopped() || Jumped)
                    break;
                if (!counterVar.isEmpty())
                    advance();
            }
        }
    } else {
        const int header = counterInUse();
        const int end = LoopEndLine(header);
        bool leftElsewhere = false;
        // A counted loop with a count below one never runs its body; counterInUse is still moved
        // to the loop's end line below.
        if (repeated || (counted && count >= 1)) {
            double passes = 0;
            for (;;) {
                for (qsizetype i = header + 1; i < end;) {
                    if (stopped())
                        break;
                    counterInUse() = qint32(i);
                    RunComnd(ProgramLines[i]);
                    CounterMoved = false;
                    qsizetype next = qsizetype(counterInUse()) + 1;
                    // Landing on the end line itself still counts as inside the body; only a
                    // target at or before the header or past the end leaves the loop.
                    if (next <= header || next > end) {
                        // A jump out of the body leaves the loop where it landed.
                        leftElsewhere = !StopRequested;
                        break;
                    }
                    Jumped = false;
                    i = next;
                }
                if (leftElsewhere || stopped())
                    break;
                // Messages are let through once per pass so an endless loop keeps the interface
                // responsive.
                letMessagesThroughSometimes();
                ++passes;
                double before = advance();
                if (repeated) {
                    if (bounded && !endless && before + 1 >= bound)
                        break;
                } else if (passes >= count)
                    break;
            }
        }
        if (!StopRequested) {
            if (!leftElsewhere)
                counterInUse() = qint32(qMin<qsizetype>(end, ProgramLines.size() - 1));
            CounterMoved = true;
        }
    }
    ExitLoop = false;
    // Inside a procedure ExitProcedure is kept so 抜ける in a loop still leaves the procedure; at top
    // level it is cleared.
    if (procedureDepth == 0)
        ExitProcedure = false;
}

void KtdEngine::LeaveCommand() {
    QString target = ObjectArg;
    if (target.isEmpty())
        target = ExtractParticle(QStringLiteral("から"));
    if (target == QStringLiteral("もし"))
        ExitBlock = true;
    else if (target == QStringLiteral("繰り返し") || target == QStringLiteral("繰り返"))
        ExitLoop = true;
    else
        ExitProcedure = true;
}

void KtdEngine::JumpToLabel() {
    QString label = trimSpaces(TargetArg);
    // Labels are lines ending in a full-width colon, and the whole trimmed line must match
    // exactly; the colon is added when not written.
    if (!label.endsWith(u'：'))
        label += u'：';
    qsizetype found = ProgramLines.indexOf(label);
    if (found < 0) {
        ShowError(29, 48, label);
        return;
    }
    counterInUse() = qint32(found);
    Jumped = true;
    // CounterMoved is set only when LineCounter[1] is non-zero.
    if (LineCounter[1] != 0)
        CounterMoved = true;
    // A loop written with a label and 飛べ never passes a loop's end, where
    // messages are let through; its jumps are that point instead.
    letMessagesThroughSometimes();
}

// ---------------------------------------------------------------- other files

namespace {
std::optional<QString> readScript(const QString& name) {
    std::optional<QByteArray> bytes = readWholeFile(name);
    if (!bytes)
        return std::nullopt;
    return scriptText(*bytes);
}
} // namespace

void KtdEngine::ExecuteFile() {
    const QString name = EvaluateValue(ObjectArg);
    std::optional<QString> text = readScript(name);
    if (!text) {
        ShowError(201, 16, name);
        return;
    }
    QString t = *text;
    if (t.contains(QChar(5))) {
        std::reverse(t.begin(), t.end());
        t.replace(QChar(5), CrLf);
        system.removeFile(name);
    }
    if (executeDepth >= kMaxExecuteDepth) {
        ShowError(QStringLiteral("実行の入れ子が深すぎます。{ch}%1"), 16, name);
        StopRequested = true;
        RunStatus = 1;
        return;
    }
    // The whole program state is copied before the nested file replaces it and put back
    // afterwards, so the caller continues on its own line with its own procedures.
    const QString savedText = ProgramText;
    const QStringList savedLines = ProgramLines;
    const QVector<int> savedDepth = BlockDepth;
    const qint32 c0 = LineCounter[0], c1 = LineCounter[1];
    const auto savedProcedures = procedures;
    const auto savedNot = notProcedures;
    const auto savedEnds = loopEnds;
    ++executeDepth;
    // Procedure and loop-end caches hold line numbers of the current program, so they are emptied
    // before the other file is installed.
    procedures.clear();
    notProcedures.clear();
    proceduresChanged();
    loopEnds.clear();
    LineCounter[0] = LineCounter[1] = 0;
    InstallProgram(NormaliseProgram(t));
    // The stop flag is reset before running the nested file.
    StopRequested = false;
    RunLines();
    --executeDepth;
    ProgramText = savedText;
    ProgramLines = savedLines;
    BlockDepth = savedDepth;
    procedures = savedProcedures;
    notProcedures = savedNot;
    proceduresChanged();
    loopEnds = savedEnds;
    LineCounter[0] = c0;
    LineCounter[1] = c1;
}

void KtdEngine::AppendReferenceFile() {
    const QString name = EvaluateValue(ObjectArg);
    std::optional<QString> text = readScript(name);
    if (!text) {
        ShowError(201, 16, name);
        return;
    }
    QString extra = NormaliseProgram(*text);
    // A 終了 line is put between the program and the appended text, so running off the end of the
    // program stops instead of entering the added lines, which are reached only as procedures.
    ProgramText += QStringLiteral("終了") + CrLf + extra;
    // Lines and depths are rebuilt and procedures registered again; cached misses and loop ends
    // are dropped since the program now has more lines.
    ProgramLines = ProgramText.split(CrLf);
    ComputeBlockDepths();
    RegisterProcedures();
    notProcedures.clear();
    loopEnds.clear();
}

// ---------------------------------------------------------------- own rows

void KtdEngine::RegisterOwnRows() {
    rows.command(2, [this](KtdContext&) { RunLoop(); });
    // 待て: seconds (fractions allowed), letting messages through.
    rows.command(6, [this](KtdContext&) {
        if (trimSpaces(ObjectArg).isEmpty()) {
            ShowError(36, 48);
            return;
        }
        // Seconds are converted to milliseconds, so 1.5 waits 1500 ms; the wait polls every 10 ms
        // and ends early on a stop.
        const qint64 ms = qint64(EvaluateNumber(ObjectArg) * 1000);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && !StopRequested) {
            letMessagesThrough();
            QThread::msleep(10);
        }
    });
    rows.command(7, [this](KtdContext&) { letMessagesThrough(); });
    // 終了: without an object the run ends; ending Windows belongs to the
    // system family, which adds it as a form; other objects do nothing.
    rows.command(
        10,
        [this](KtdContext&) {
            const QString o = trimSpaces(ObjectArg);
            if (o.isEmpty()) {
                StopRequested = true;
                RunStatus = 1;
            } else if (o == QStringLiteral("ウィンドウズ"))
                NotBuilt(KtdTableKind::Command, CommandWord);
        },
        KtdGate::ByForm);
    // Waits until a stop is requested, letting messages through every 20 ms.
    rows.command(11, [this](KtdContext&) {
        while (!StopRequested) {
            letMessagesThrough();
            QThread::msleep(20);
        }
    });
    rows.command(12, [this](KtdContext&) { JumpToLabel(); });
    rows.command(17, [this](KtdContext&) { LeaveCommand(); });
    // 命令: the KTD target runs the evaluated object as a line; the MCI
    // target belongs to the media family, which adds it as a form.
    rows.command(27, [this](KtdContext&) {
        // The target is narrowed and upper-cased before matching, so full-width or lower-case
        // spellings also match.
        const QString target = toNarrow(trimSpaces(TargetArg)).toUpper();
        if (target == QStringLiteral("KTD"))
            RunComnd(EvaluateValue(ObjectArg));
        else if (target == QStringLiteral("MCI"))
            NotBuilt(KtdTableKind::Command, CommandWord);
    });
    // 日本語処理: the evaluated object as a fresh run, never trusted.
    rows.command(31, [this](KtdContext&) {
        const QString program = EvaluateValue(ObjectArg);
        Run(program, 0, QString(), 0, true);
    });
    rows.command(32, [this](KtdContext&) { DeclareCommand(); });
    rows.command(33, [this](KtdContext&) { ExecuteFile(); });
    rows.command(34, [this](KtdContext&) { AppendReferenceFile(); });

    // 使うファイル only lists a used file; the line has no effect when run.
    rows.setting(0, [](KtdContext&, const QString&) {});
    // エラー: 表示, 続ける, 無視, or the name of a handler procedure.
    rows.setting(9, [this](KtdContext&, const QString& value) {
        // 表示 sets ErrorMode to 0 and 続ける to 2; anything else sets 1 and, unless it is 無視, names
        // the handler procedure.
        const QString v = trimSpaces(value);
        if (v == QStringLiteral("表示"))
            ErrorMode = 0;
        else if (v == QStringLiteral("続ける"))
            ErrorMode = 2;
        else {
            ErrorMode = 1;
            if (v != QStringLiteral("無視"))
                ErrorHandler = v;
        }
    });
}

// 宣言: a new word for a DLL function (library の function) becomes a
// procedure appended to the program; any other object makes an alias.
void KtdEngine::DeclareCommand() {
    // The new word is taken from として, or from と when that is absent.
    QString word = ExtractParticle(QStringLiteral("として"));
    if (word.isEmpty())
        word = ExtractParticle(QStringLiteral("と"));
    word = trimSpaces(word);
    const KtdTable& functions = ktdTable(102);
    // A word already known as a command or a function, in written or wide form, cannot be declared
    // again.
    if (LookupCommand(word) >= 0 || functions.lookup(word) >= 0 ||
        functions.lookup(toWide(word)) >= 0) {
        ShowError(605, 48, word);
        return;
    }
    if (word.isEmpty())
        return;
    if (ObjectArg.contains(u'の')) {
        // The appended procedure calls the function and returns its result in a variable named
        // after the word; the leading 終了 keeps a run from falling through into it.
        const QStringList extra = {QStringLiteral("終了"), QStringLiteral("手順は　") + word,
                                   ObjectArg + QStringLiteral("で") + word +
                                       QStringLiteral("を呼び出せ"),
                                   word + QStringLiteral("は　それ"), QStringLiteral("終わり")};
        if (!ProgramText.endsWith(CrLf))
            ProgramText += CrLf;
        ProgramText += extra.join(CrLf) + CrLf;
        ProgramLines = ProgramText.split(CrLf);
        ComputeBlockDepths();
        RegisterProcedures();
        notProcedures.clear();
        loopEnds.clear();
        // StopLines is padded with zeros so it has an entry for every added line.
        while (StopLines.size() < ProgramLines.size())
            StopLines << 0;
        declaredDllWords.insert(toWide(word));
        return;
    }
    // Any other object must name an existing command; the word then resolves to that command's
    // number through commandCache.
    const int n = LookupCommand(trimSpaces(ObjectArg));
    if (n >= 0) {
        commandCache.insert(word, n);
        declaredAliases.insert(word, ObjectArg);
    }
}

} // namespace lumi

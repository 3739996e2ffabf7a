// Values: EvaluateValue with joining, embedded expressions, quoting and
// name resolution; arithmetic through Calculate; argument lists.
#include "script/core/KtdEngine.h"

#include <cmath>

namespace lumi {

using namespace ktdtext;

namespace {

// Recognises the full-width and ASCII forms of the arithmetic operators, with ￥ and backslash as
// the same operator; IsArithmetic uses it as a cheap test before building a bracket mask.
bool isOperatorChar(char16_t c) {
    switch (c) {
    case u'＋':
    case u'－':
    case u'＊':
    case u'／':
    case u'＾':
    case u'％':
    case u'￥':
    case u'+':
    case u'-':
    case u'*':
    case u'/':
    case u'^':
    case u'%':
    case u'\\':
        return true;
    default:
        return false;
    }
}

// Removes one pair of enclosing brackets when the opening one closes at
// the last character (so （１）＋（２） keeps its brackets).
bool stripEnclosing(QString& t, char16_t open, char16_t close) {
    // Returns false and leaves t unchanged unless the text both starts with open and ends with
    // close. Only one pair is removed, so "((1))" becomes "(1)".
    if (t.size() < 2 || t.front() != open || t.back() != close)
        return false;
    int depth = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == open)
            ++depth;
        else if (t[i] == close && --depth == 0)
            if (i != t.size() - 1)
                return false;
    }
    // Reached only when the first opening bracket's partner is the final character.
    t = t.mid(1, t.size() - 2);
    return true;
}

// Plain ASCII integers, the common case of a stored number.
bool fastInteger(const QString& s, double& out) {
    // At most 15 digits, so v cannot overflow qint64 and the result is exact in a double. Signs
    // other than a leading '-', spaces and decimals are rejected, and the caller then falls back
    // to isNumeric.
    const qsizetype n = s.size();
    if (n == 0 || n > 15)
        return false;
    qsizetype i = 0;
    bool negative = false;
    if (s[0] == u'-') {
        negative = true;
        i = 1;
        if (n == 1)
            return false;
    }
    qint64 v = 0;
    for (; i < n; ++i) {
        char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    // "-0" gives 0.
    out = double(negative ? -v : v);
    return true;
}

// A higher number binds tighter. '(' and ')' get 0, but BuildPostfix handles them before it
// compares precedences.
int precedence(char op) {
    switch (op) {
    case '+':
    case '-':
        return 1;
    case '*':
    case '/':
    case '\\':
    case '%':
        return 2;
    case '^':
        return 3;
    default:
        return 0;
    }
}

} // namespace

// An operator counts only if it comes before the last character and lies outside parentheses of
// either width. For example, "a-1" is arithmetic, while "左(a-1)" and "a-" are not, so they go on
// as names.
bool KtdEngine::IsArithmetic(QStringView text) {
    const qsizetype n = text.size();
    if (n < 2)
        return false;
    // This first pass avoids building a BracketMask for the common text that has no operator at
    // all.
    bool found = false;
    for (qsizetype i = 0; i + 1 < n; ++i)
        if (isOperatorChar(text[i].unicode())) {
            found = true;
            break;
        }
    if (!found)
        return false;
    BracketMask mask(text, FullParen | AsciiParen);
    for (qsizetype i = 0; i + 1 < n; ++i)
        if (isOperatorChar(text[i].unicode()) && !mask.inside(i))
            return true;
    return false;
}

// Busy counts this call in evaluating and undoes the count on every return, so nested and
// recursive calls add to one depth.
QString KtdEngine::EvaluateValue(const QString& text) {
    struct Busy {
        int& n;
        explicit Busy(int& x) : n(x) { ++n; }
        ~Busy() { --n; }
    } busy(evaluating);
    // Past the depth limit, or when StackLow reports little stack left, the term is reported
    // through TooDeep and yields an empty string instead of recursing further.
    if (evaluating > kMaxEvaluationDepth || StackLow()) {
        TooDeep(QStringLiteral("値の入れ子が深すぎます。{ch}%1"), trimSpaces(text));
        return QString();
    }
    QString out;
    QString rest = text;
    // Plans are cached under the untrimmed text, so the same term with different spacing gets its
    // own entry. Kinds are tried in a fixed order: empty or numeric literal, join on ＆, embedded
    // ［］, quoted 「」, arithmetic, then name.
    for (;;) {
        auto it = planCache.find(rest);
        if (it == planCache.end()) {
            KtdEvalPlan plan;
            const QString t = trimSpaces(rest);
            // Only the first ＆ is tested. If it lies inside a bracket region of BracketMask's
            // Corner kind, the term is not split at all.
            qsizetype amp = t.indexOf(u'＆');
            if (t.isEmpty() || isNumeric(t)) {
                plan.kind = KtdEvalPlan::Literal;
                plan.a = t;
            } else if (amp >= 0 && !BracketMask(t, Corner).inside(amp)) {
                // The left part is evaluated recursively. The right part becomes rest and is
                // re-planned by the loop, so "a＆b＆c" needs one loop turn per ＆.
                plan.kind = KtdEvalPlan::Join;
                plan.a = t.left(amp);
                plan.b = t.mid(amp + 1);
            } else {
                const bool quoted = t.size() >= 2 && t.front() == u'「' && t.back() == u'」';
                qsizetype sq = t.indexOf(u'［');
                // Only the first ［ is examined, and it needs a later ］. In an unquoted term it
                // must also lie outside parentheses; in a quoted term any position counts.
                if (sq >= 0 && (quoted || !BracketMask(t, FullParen | AsciiParen).inside(sq)) &&
                    t.indexOf(u'］', sq + 1) > sq) {
                    plan.kind = KtdEvalPlan::Embedded;
                    plan.a = t;
                } else if (quoted) {
                    plan.kind = KtdEvalPlan::Quoted;
                    plan.a = t.mid(1, t.size() - 2);
                } else {
                    // One layer of full-width brackets, then one of ASCII, is removed, so
                    // "（(1+2)）" unwraps fully while "((1+2))" keeps one layer.
                    QString u = t;
                    stripEnclosing(u, u'（', u'）');
                    stripEnclosing(u, u'(', u')');
                    if (IsArithmetic(u)) {
                        plan.kind = KtdEvalPlan::Arithmetic;
                        plan.a = u;
                        // The postfix form is built once here; its operands are still evaluated on
                        // every use, so changed variables are seen.
                        plan.postfix = BuildPostfix(u);
                    } else {
                        plan.kind = KtdEvalPlan::Name;
                        plan.b = u; // the whole term, for the fall-back value
                        QString name = u;
                        // For example, "左（a,2）" gives the name 左 with hasArgs set. The arguments
                        // are recut from plan.b on each evaluation rather than stored in the plan.
                        if (!u.isEmpty() && (u.back() == u'）' || u.back() == u')')) {
                            qsizetype a = u.indexOf(u'（');
                            qsizetype b = u.indexOf(u'(');
                            qsizetype open = a < 0 ? b : (b < 0 ? a : qMin(a, b));
                            if (open >= 0) {
                                name = u.left(open);
                                plan.hasArgs = true;
                            }
                        }
                        plan.a = trimSpaces(name);
                        // The key is computed once so each resolution skips case folding.
                        plan.key = variableKey(plan.a);
                    }
                }
            }
            it = planCache.emplace(rest, std::move(plan)).first;
        }
        const KtdEvalPlan& plan = it->second;
        if (plan.kind == KtdEvalPlan::Join) {
            // The right part is copied before the recursive call, which can add entries to
            // planCache, so nothing is read through plan afterwards.
            QString right = plan.b;
            out += EvaluateValue(plan.a);
            rest = right;
            continue;
        }
        // Skips the concatenation when no join came before.
        if (out.isEmpty())
            return EvaluatePlan(plan, QString());
        return out + EvaluatePlan(plan, QString());
    }
}

// The second parameter is not read. Join never reaches here, because EvaluateValue consumes it;
// Embedded falls through to the substitution below.
QString KtdEngine::EvaluatePlan(const KtdEvalPlan& plan, const QString&) {
    switch (plan.kind) {
    case KtdEvalPlan::Literal:
    case KtdEvalPlan::Quoted:
        return plan.a;
    case KtdEvalPlan::Arithmetic:
        return EvaluatePostfix(plan.postfix);
    case KtdEvalPlan::Name: {
        QString args;
        if (plan.hasArgs) {
            const QString& u = plan.b;
            qsizetype a = u.indexOf(u'（');
            qsizetype b = u.indexOf(u'(');
            qsizetype open = a < 0 ? b : (b < 0 ? a : qMin(a, b));
            // Takes the text between the first opening bracket and the final character. For
            // example, "左(a,2)" has open=1 and size 6, giving mid(2, 3) = "a,2".
            args = u.mid(open + 1, u.size() - open - 2);
        }
        return ResolveName(plan.b, plan.a, plan.key, args, plan.hasArgs);
    }
    case KtdEvalPlan::Join:
    case KtdEvalPlan::Embedded:
        break;
    }
    // Embedded expressions: each ［…］ from left to right is replaced by
    // the value of its inside (no nesting); a quoted term then yields its
    // inside, an unquoted one the changed text.
    QString t = plan.a;
    // Quoting is judged on the text before substitution.
    const bool quoted = t.size() >= 2 && t.front() == u'「' && t.back() == u'」';
    qsizetype pos = 0;
    qsizetype o;
    while ((o = t.indexOf(u'［', pos)) >= 0) {
        qsizetype c = t.indexOf(u'］', o + 1);
        if (c < 0)
            break;
        QString inner = t.mid(o + 1, c - o - 1);
        QString v = EvaluateValue(inner);
        // An inside that evaluates to itself, such as an unresolved name that ResolveName returns
        // unchanged, is replaced by nothing.
        if (v == inner)
            v.clear();
        t.replace(o, c - o + 1, v);
        // Scanning resumes after the inserted value, so a ［ produced by the substitution is not
        // evaluated again. For example, "「a［1+2］b」" yields "a3b".
        pos = o + v.size();
    }
    if (quoted)
        return t.mid(1, t.size() - 2);
    return t;
}

// Splits a raw term into name and arguments the same way EvaluateValue's Name plan does, for
// callers that have no cached plan.
QString KtdEngine::ResolveName(const QString& term) {
    QString name = term;
    QString args;
    bool hasArgs = false;
    if (!term.isEmpty() && (term.back() == u'）' || term.back() == u')')) {
        qsizetype a = term.indexOf(u'（');
        qsizetype b = term.indexOf(u'(');
        qsizetype open = a < 0 ? b : (b < 0 ? a : qMin(a, b));
        if (open >= 0) {
            name = term.left(open);
            args = term.mid(open + 1, term.size() - open - 2);
            hasArgs = true;
        }
    }
    name = trimSpaces(name);
    return ResolveName(term, name, variableKey(name), args, hasArgs);
}

// Resolution order: variables, then localNames, then CallFunction, then the object host's property
// for the whole term, then a procedure. A variable found with arguments is read as an array
// element using up to three evaluated indices.
QString KtdEngine::ResolveName(const QString& term, const QString& name, const QString& key,
                               const QString& args, bool hasArgs) {
    if (!variables.isEmpty()) {
        auto it = variables.constFind(key);
        if (it != variables.constEnd()) {
            if (!hasArgs)
                return it->value;
            const QString v = it->value;
            return ReadElement(v, SplitArguments(args, 3, true));
        }
    }
    QString v;
    if (!localNames.isEmpty()) {
        auto it = localNames.constFind(key);
        if (it != localNames.constEnd())
            return *it;
    }
    FunctionArgs = args;
    // CallFunction takes its arguments from FunctionArgs, which must be set first. The result
    // "{no}" means no function of that name exists.
    v = CallFunction(name, false);
    if (v != QStringLiteral("{no}"))
        return v;
    if (KtdObjectHost* objects = rows.objects()) {
        if (std::optional<QString> property = objects->property(context, term))
            return *property;
    }
    // A procedure receives its evaluated arguments in a variable carrying its own name, and its
    // result is read back from that same variable, which is then deleted. If the result is "{no}",
    // an empty string is returned instead.
    if (!name.isEmpty() && FindProcedure(name)) {
        if (hasArgs)
            SetVariable(name, EvaluateArgumentList(args));
        if (hasArgs && declaredDllWords.contains(toWide(name)))
            LastResult = args;
        CallProcedure(name, false);
        QString result = LookupVariable(name);
        DeleteVariable(name);
        return result == QStringLiteral("{no}") ? QString() : result;
    }
    // An unresolved name is returned as the original term; with arguments it is also reported as
    // an error.
    if (hasArgs)
        ShowError(6, 48, name);
    return term;
}

QVector<KtdCalcToken> KtdEngine::BuildPostfix(const QString& text) {
    {
        // Full-width operators and brackets, × and ÷ are mapped to ASCII so tokenizing deals with
        // a single form of each.
        QString s = text;
        for (QChar& c : s) {
            switch (c.unicode()) {
            case u'＋':
                c = u'+';
                break;
            case u'－':
                c = u'-';
                break;
            case u'＊':
            case u'×':
                c = u'*';
                break;
            case u'／':
            case u'÷':
                c = u'/';
                break;
            case u'＾':
                c = u'^';
                break;
            case u'（':
                c = u'(';
                break;
            case u'）':
                c = u')';
                break;
            case u'￥':
                c = u'\\';
                break;
            case u'％':
                c = u'%';
                break;
            default:
                break;
            }
        }
        QVector<KtdCalcToken> infix;
        QString cur;
        auto flush = [&] {
            // An empty or whitespace-only piece makes no token. A numeric piece is converted now,
            // so it costs nothing at evaluation; any other piece stays as untrimmed operand text.
            if (trimSpaces(cur).isEmpty()) {
                cur.clear();
                return;
            }
            KtdCalcToken t;
            t.kind = KtdCalcToken::Operand;
            if (isNumeric(cur)) {
                t.kind = KtdCalcToken::Number;
                t.number = numericValue(cur);
            } else
                t.operand = cur;
            infix << t;
            cur.clear();
        };
        auto op = [](char o) {
            KtdCalcToken t;
            t.kind = KtdCalcToken::Operator;
            t.op = o;
            return t;
        };
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            char16_t c = s[i].unicode();
            bool isOp = c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'^' ||
                        c == u'%' || c == u'(' || c == u')' || c == u'\\';
            if (!isOp) {
                cur += s[i];
                continue;
            }
            // An opening bracket right after operand text starts a call. The scan runs to the
            // matching ')'; the call keeps its inside with （） around it, an unclosed call gets no
            // closing bracket, and i lands on the ')' so the loop resumes after it.
            if (c == u'(' && !trimSpaces(cur).isEmpty()) {
                // A function call such as 左(a,2) stays one operand.
                int depth = 1;
                qsizetype j = i + 1;
                for (; j < n && depth > 0; ++j) {
                    if (s[j] == u'(')
                        ++depth;
                    else if (s[j] == u')')
                        --depth;
                }
                cur += u'（';
                cur += s.mid(i + 1, (depth == 0 ? j - 1 : j) - i - 1);
                if (depth == 0)
                    cur += u'）';
                i = j - 1;
                continue;
            }
            // A minus at the start, or after any operator except ')', is unary and becomes "-1 *".
            // For example, "5--2" becomes 5 - (-1*2), which is 7.
            if (c == u'-' && trimSpaces(cur).isEmpty() &&
                (infix.isEmpty() ||
                 (infix.last().kind == KtdCalcToken::Operator && infix.last().op != ')'))) {
                KtdCalcToken m;
                m.number = -1;
                infix << m << op('*');
                cur.clear();
                continue;
            }
            flush();
            infix << op(char(c));
        }
        flush();
        // An operand that is the whole text again (an unclosed call such as
        // 左（a＋b) would only evaluate itself: it counts as 0.
        const QString whole = trimSpaces(s);
        // Call operands were written with （）while whole is ASCII, so the brackets are mapped back
        // before the two texts are compared.
        for (KtdCalcToken& t : infix)
            if (t.kind == KtdCalcToken::Operand &&
                trimSpaces(QString(t.operand).replace(u'（', u'(').replace(u'）', u')')) == whole) {
                t.kind = KtdCalcToken::Number;
                t.number = 0;
                t.operand.clear();
            }
        // Postfix by precedence; every operator is left-associative.
        QVector<KtdCalcToken> postfix;
        QVector<KtdCalcToken> stack;
        for (const KtdCalcToken& t : infix) {
            if (t.kind != KtdCalcToken::Operator) {
                postfix << t;
            } else if (t.op == '(') {
                stack << t;
            } else if (t.op == ')') {
                // A ')' with no matching '(' just empties the stack into the output.
                while (!stack.isEmpty() && stack.last().op != '(')
                    postfix << stack.takeLast();
                if (!stack.isEmpty())
                    stack.removeLast();
            } else {
                // Using >= pops equal precedence first, so "2^3^2" is (2^3)^2 = 64.
                while (!stack.isEmpty() && stack.last().op != '(' &&
                       precedence(stack.last().op) >= precedence(t.op))
                    postfix << stack.takeLast();
                stack << t;
            }
        }
        // Unclosed '(' entries are dropped at the end.
        while (!stack.isEmpty()) {
            KtdCalcToken t = stack.takeLast();
            if (t.op != '(')
                postfix << t;
        }
        return postfix;
    }
}

QString KtdEngine::Calculate(const QString& text) {
    auto cached = calcCache.find(text);
    if (cached == calcCache.end())
        cached = calcCache.insert(text, BuildPostfix(text));
    // A copy is walked because operand evaluation can call back into Calculate and add to
    // calcCache.
    const QVector<KtdCalcToken> postfix = *cached;
    return EvaluatePostfix(postfix);
}

QString KtdEngine::EvaluatePostfix(const QVector<KtdCalcToken>& postfix) {
    QVarLengthArray<double, 16> st;
    for (const KtdCalcToken& t : postfix) {
        if (t.kind == KtdCalcToken::Number) {
            st.append(t.number);
            continue;
        }
        if (t.kind == KtdCalcToken::Operand) {
            // An operand is evaluated as a full value. A result that is not numeric, even after
            // toNarrow and trimming, counts as 0.
            const QString raw = EvaluateValue(t.operand);
            double d = 0;
            if (!fastInteger(raw, d)) {
                QString v = trimSpaces(toNarrow(raw));
                d = isNumeric(v) ? numericValue(v) : 0.0;
            }
            st.append(d);
            continue;
        }
        // An operator with fewer than two values on the stack is skipped.
        if (st.size() < 2)
            continue;
        double b = st.back();
        st.pop_back();
        double a = st.back();
        double r = a;
        switch (t.op) {
        case '+':
            r = a + b;
            break;
        case '-':
            r = a - b;
            break;
        case '*':
            r = a * b;
            break;
        case '/':
            // Division by zero leaves the left operand, so 7/0 gives 7.
            r = b == 0 ? a : a / b;
            break;
        case '^':
            r = std::pow(a, b);
            break;
        case '\\':
        case '%': {
            qint32 ia = 0, ib = 0;
            // ￥ and % work on the operands rounded to int32 and truncate toward zero, so 7￥2 = 3
            // and -7%2 = -1. Operands that do not fit, a zero divisor, and INT32_MIN by -1 (an
            // overflow in C++) all leave a unchanged.
            if (roundToInt32(a, ia) && roundToInt32(b, ib) && ib != 0 &&
                !(ia == INT32_MIN && ib == -1))
                r = t.op == '\\' ? double(ia / ib) : double(ia % ib);
            break;
        }
        default:
            break;
        }
        // A NaN or infinite result keeps the left operand; for example, (-8)^0.5 gives -8.
        if (std::isnan(r) || std::isinf(r))
            r = a;
        st.back() = r;
    }
    // An empty postfix, for example from an empty text, gives 0.
    return decimalText(st.isEmpty() ? 0.0 : st.back());
}

QStringList KtdEngine::SplitArguments(const QString& text, int count, bool evaluate) {
    QStringList raw = splitArgumentsRaw(text);
    QStringList out;
    // Always returns exactly count entries: missing arguments become empty strings and extra ones
    // are dropped.
    for (int i = 0; i < count; ++i) {
        QString piece = raw.value(i);
        out << (evaluate ? EvaluateValue(piece) : piece);
    }
    return out;
}

QString KtdEngine::EvaluateArgumentList(const QString& text) {
    // With no separator in any of its three widths, the text is one argument.
    if (!text.contains(u'、') && !text.contains(u'，') && !text.contains(u',')) {
        QString v = EvaluateValue(text);
        if (v.contains(u','))
            v.replace(QLatin1Char(','), QStringLiteral("{**}"));
        return v;
    }
    QStringList pieces = splitArgumentsRaw(text);
    for (QString& p : pieces) {
        p = EvaluateValue(p);
        // Commas inside an argument's value become "{**}", so joining with ',' keeps exactly one
        // element per argument.
        p.replace(QLatin1Char(','), QStringLiteral("{**}"));
    }
    return pieces.join(QLatin1Char(','));
}

QString KtdEngine::EvaluateWithTable(const QString& text, int table) {
    const KtdTable& t = ktdTable(table);
    // The table's words are bound for this one evaluation only. The whole map is restored
    // afterwards, including any keys the table overwrote.
    KtdTextMap<QString> saved = localNames;
    for (qsizetype i = 0; i < t.words.size(); ++i)
        localNames.insert(variableKey(t.words[i]), t.values[i]);
    QString v = EvaluateValue(text);
    localNames = saved;
    return v;
}

// ---------------------------------------------------------------- variables

QString KtdEngine::variableKey(const QString& name) {
    // Keys are the trimmed name in toWide's form, case folded, so differing widths and letter
    // cases name the same variable.
    auto it = keyCache.constFind(name);
    if (it != keyCache.constEnd())
        return *it;
    QString key = toWide(trimSpaces(name)).toCaseFolded();
    // The cache is cleared wholesale rather than pruned, which bounds its memory.
    if (keyCache.size() > 100000)
        keyCache.clear();
    keyCache.insert(name, key);
    return key;
}

QString KtdEngine::LookupVariable(const QString& name) {
    // "{no}" marks an absent variable, as distinct from one holding an empty value.
    if (variables.isEmpty())
        return QStringLiteral("{no}");
    auto it = variables.constFind(variableKey(name));
    return it == variables.constEnd() ? QStringLiteral("{no}") : it->value;
}

bool KtdEngine::HasVariable(const QString& name) {
    return variables.contains(variableKey(name));
}

QString KtdEngine::LookupLocal(const QString& name) {
    auto it = localNames.constFind(variableKey(name));
    return it == localNames.constEnd() ? QStringLiteral("{no}") : *it;
}

void KtdEngine::SetVariable(const QString& name, const QString& value) {
    const QString key = variableKey(name);
    auto it = variables.find(key);
    // An existing variable keeps its stored name and counter; only a new one takes the next
    // counter value.
    if (it != variables.end()) {
        it->value = value;
        return;
    }
    variables.insert(key, Variable{name, value, ++variableCounter});
}

void KtdEngine::DeleteVariable(const QString& name) {
    const QString key = variableKey(name);
    variables.remove(key);
}

void KtdEngine::AssignVariable(const QString& name, const QString& value) {
    // "a(2)" assigns an element. Index text runs from the earliest opening bracket of either width
    // to the last closing bracket of either width.
    qsizetype a = name.indexOf(u'（');
    qsizetype b = name.indexOf(u'(');
    qsizetype open = a < 0 ? b : (b < 0 ? a : qMin(a, b));
    if (open < 0) {
        SetVariable(name, value);
        return;
    }
    qsizetype close = qMax(name.lastIndexOf(u'）'), name.lastIndexOf(u')'));
    const QString base = trimSpaces(name.left(open));
    if (close < open) {
        ShowError(23, 48, base);
        return;
    }
    QStringList idxText = SplitArguments(name.mid(open + 1, close - open - 1), 3, true);
    // The number of levels comes from the raw pieces, clamped to 1..3, while their values come
    // from the evaluated pieces. Each index must round to a non-negative int32 and is capped at
    // 1000000.
    int count = int(splitArgumentsRaw(name.mid(open + 1, close - open - 1)).size());
    count = qBound(1, count, 3);
    QList<int> idx;
    for (int i = 0; i < count; ++i) {
        double d = toNumber(idxText[i]);
        qint32 v = 0;
        if (!roundToInt32(d, v) || v < 0) {
            ShowError(37, 48, base);
            return;
        }
        idx << qMin<qint32>(v, 1000000);
    }
    QString text = LookupVariable(base);
    // A missing variable is treated as an empty array.
    if (text == QStringLiteral("{no}"))
        text.clear();
    // Skipping the rewrite when the cached index shows only ASCII commas avoids two scans of a
    // long text that would change nothing.
    if (!(count == 1 && commasOf(text) && elementIndex.plain)) {
        text.replace(u'、', u',');
        text.replace(u'，', u',');
    }
    // Levels run outermost first: the page separator with three indices, CrLf with two or more,
    // then ','.
    QList<QString> seps;
    if (count == 3)
        seps << QString(PageSeparator);
    if (count >= 2)
        seps << CrLf;
    seps << QStringLiteral(",");
    if (count == 1 && idx[0] > 0) {
        // One index: the element is replaced in place, or the array grows
        // by empty elements up to it, as the general path below would do.
        const QString element = encodeEscapes(value);
        if (commasOf(text)) {
            // The element holds no separator (encodeEscapes replaced them),
            // so the separators after it only move by its change in length.
            std::vector<qsizetype> commas = std::move(elementIndex.commas);
            // With n commas the array has n+1 elements, so an index beyond that pads. For example,
            // "a,b" at index 4 becomes "a,b,," plus the element, recording commas at 3 and 4.
            const size_t i = size_t(idx[0]) - 1;
            if (i > commas.size()) {
                const qsizetype add = qsizetype(i - commas.size());
                for (qsizetype n = 0; n < add; ++n)
                    commas.push_back(text.size() + n);
                text += QString(add, u',');
                text += element;
            } else {
                const qsizetype start = i == 0 ? 0 : commas[i - 1] + 1;
                const qsizetype end = i < commas.size() ? commas[i] : text.size();
                text.replace(start, end - start, element);
                if (const qsizetype delta = element.size() - (end - start))
                    for (size_t n = i; n < commas.size(); ++n)
                        commas[n] += delta;
            }
            // The updated index is stored under the new text, so the next commasOf call on this
            // value reuses it.
            SetVariable(base, text);
            elementIndex.text = text;
            elementIndex.commas = std::move(commas);
            elementIndex.plain = true; // written texts have ',' alone
            return;
        }
        qsizetype start = 0;
        int pieces = 1;
        // pieces counts the elements walked. For example, "a" at index 3 finds no comma and
        // becomes "a,,x".
        for (; pieces < idx[0]; ++pieces) {
            const qsizetype at = text.indexOf(u',', start);
            if (at < 0)
                break;
            start = at + 1;
        }
        if (pieces < idx[0]) {
            text += QString(idx[0] - pieces, u',');
            text += element;
        } else {
            const qsizetype end = text.indexOf(u',', start);
            text.replace(start, (end < 0 ? text.size() : end) - start, element);
        }
        SetVariable(base, text);
        return;
    }
    // Each level with a nonzero index is split, padded with empty parts up to that index, and has
    // that part rebuilt from the next level. An index of 0 skips its level, so "a(0)" replaces the
    // whole value.
    std::function<QString(const QString&, int)> put = [&](const QString& t, int k) -> QString {
        if (k == seps.size())
            return encodeEscapes(value);
        if (idx[k] == 0)
            return put(t, k + 1);
        QStringList parts = t.split(seps[k]);
        while (parts.size() < idx[k])
            parts << QString();
        parts[idx[k] - 1] = put(parts[idx[k] - 1], k + 1);
        return parts.join(seps[k]);
    };
    SetVariable(base, put(text, 0));
}

namespace {
// The next element separator of an array row: the comma in any of the
// three widths scripts write it in.
qsizetype nextComma(QStringView text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u',' || c == u'、' || c == u'，')
            return i;
    }
    return -1;
}
} // namespace

const std::vector<qsizetype>* KtdEngine::commasOf(const QString& text) {
    // Short arrays are walked as they are: indexing them gains nothing. Very
    // long texts too, so that the index stays within about 32 MiB however
    // large a text a script reads in.
    if (text.size() < 256 || text.size() > 4 * 1024 * 1024)
        return nullptr;
    // A text is recognised by its data pointer and size rather than its content, so an equal but
    // separate string rebuilds the index. The returned pointer refers to elementIndex and stays
    // valid only until a different text is indexed.
    if (text.constData() == elementIndex.text.constData() && text.size() == elementIndex.text.size())
        return &elementIndex.commas;
    elementIndex.text = text;
    elementIndex.commas.clear();
    elementIndex.plain = true;
    for (qsizetype at = nextComma(text, 0); at >= 0; at = nextComma(text, at + 1)) {
        elementIndex.commas.push_back(at);
        // plain records whether every separator found was an ASCII ','.
        elementIndex.plain = elementIndex.plain && text[at] == u',';
    }
    return &elementIndex.commas;
}

QString KtdEngine::ReadElement(const QString& value, const QStringList& indices) {
    qsizetype count = 0;
    // The index count is the position of the last non-empty index, clamped to 1..3, so ("2","","")
    // reads with a single index.
    for (qsizetype i = 0; i < indices.size(); ++i)
        if (!indices[i].isEmpty())
            count = i + 1;
    count = qBound(qsizetype(1), count, qsizetype(3));
    QList<int> idx;
    for (qsizetype i = 0; i < count; ++i) {
        double d = toNumber(indices[i]);
        qint32 v = 0;
        // An index that does not fit int32 becomes INT32_MAX, which reads past the end and gives
        // an empty result.
        if (!roundToInt32(d, v))
            v = INT32_MAX;
        if (v < 0) {
            ShowError(37, 48);
            return {};
        }
        idx << v;
    }
    // The element is found in place: splitting a long array into a list of
    // texts for every read made each read cost the whole array.
    QList<QStringView> seps;
    if (count == 3)
        seps << QStringView(&PageSeparator, 1);
    if (count >= 2)
        seps << QStringView(CrLf);
    seps << QStringView(u",");
    QStringView text(value);
    const std::vector<qsizetype>* known = count == 1 && idx[0] > 0 ? commasOf(value) : nullptr;
    if (known) {
        const size_t i = size_t(idx[0]) - 1;
        // When the index equals the comma count it selects the last element; only an index beyond
        // that is out of range.
        if (i > known->size())
            return {};
        const qsizetype start = i == 0 ? 0 : (*known)[i - 1] + 1;
        const qsizetype end = i < known->size() ? (*known)[i] : text.size();
        text = text.mid(start, end - start);
    }
    for (qsizetype k = 0; k < seps.size() && !known; ++k) {
        if (idx[k] == 0)
            continue;
        // Only the innermost level accepts commas of all three widths. A missing separator before
        // the wanted piece yields empty, and an index of 0 leaves its level whole.
        const bool commas = k + 1 == seps.size();
        qsizetype start = 0;
        for (int piece = 1; piece < idx[k]; ++piece) {
            const qsizetype at = commas ? nextComma(text, start) : text.indexOf(seps[k], start);
            if (at < 0)
                return {};
            start = at + (commas ? 1 : seps[k].size());
        }
        const qsizetype end = commas ? nextComma(text, start) : text.indexOf(seps[k], start);
        text = text.mid(start, end < 0 ? -1 : end - start);
    }
    QString piece = text.toString();
    // Wide commas are normalised to ',' before the piece is passed through decodeEscapes.
    piece.replace(u'、', u',');
    piece.replace(u'，', u',');
    return decodeEscapes(piece);
}

} // namespace lumi

// The sentence interpreter: line preparation, sentence analysis by
// particles, and the dispatch of a sentence to its implementation.
#include "script/core/KtdEngine.h"

#include <algorithm>

namespace lumi {

using namespace ktdtext;

namespace {

// Splits a prepared line into its sentences. A line whose text before the
// last 。 holds なら stays one sentence: a condition keeps its sentences.
QStringList splitSentences(const QString& text) {
    // Collects the position of each 。 that lies outside every bracket pair, so a 。 inside quotes
    // or brackets does not end a sentence.
    QList<qsizetype> stops;
    // The bracket mask is built only when the line holds a 。 at all, so lines without one skip the
    // scan.
    if (text.contains(u'。')) {
        BracketMask mask(text, AllPairs);
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] == u'。' && !mask.inside(i))
                stops << i;
    }
    if (stops.isEmpty())
        return {text};
    qsizetype nara = text.indexOf(QStringLiteral("なら"));
    if (nara >= 0 && nara < stops.last())
        return {text};
    // Example: "A。B。C" has stops at 1 and 3 and gives "A", "B" and "C". A trailing 。, as in "A。",
    // gives "A" and an empty last piece, which RunComnd drops after trimming.
    QStringList out;
    qsizetype b = 0;
    for (qsizetype p : stops) {
        out << text.mid(b, p - b);
        b = p + 1;
    }
    out << text.mid(b);
    return out;
}

// True when the word contains any non-empty word from the leading rows of table 101. AnalysisOf
// uses it to accept a trailing command word that LookupCommand does not match exactly.
bool containsKanjiCommand(const QString& word) {
    const KtdTable& t = ktdTable(101);
    // The kanji and katakana rows come first, up to the first empty line.
    for (qsizetype i = 0; i < t.words.size() && i < 136; ++i)
        if (!t.words[i].isEmpty() && word.contains(t.words[i]))
            return true;
    return false;
}

} // namespace

// Runs one script line. It checks the sentence budget and the nesting depth, prepares and splits
// each distinct input text once (kept in splitCache), and runs the sentences in order.
void KtdEngine::RunComnd(const QString& input) {
    if (input.isEmpty())
        return;
    // A negative budget never stops anything; otherwise each call spends one. Example: with a
    // budget of 2, the first two calls run, and the third finds 0, requests a stop with RunStatus
    // 1 and leaves the budget at -1.
    if (sentenceBudget >= 0 && sentenceBudget-- == 0) {
        StopRequested = true;
        RunStatus = 1;
        return;
    }
    // The check comes before the guard increments the depth, so a refused line leaves nestingDepth
    // unchanged.
    if (nestingDepth >= kMaxNesting || StackLow()) {
        TooDeep(QStringLiteral("命令の入れ子が深すぎます。{ch}%1"), trimSpaces(input));
        return;
    }
    // Trimming happens only at the outermost level, before this call takes any reference into
    // splitCache below.
    if (nestingDepth == 0)
        trimCaches();
    // The guard lowers the depth again on every way out of the function, including the loop's
    // early break.
    struct Guard {
        int& d;
        explicit Guard(int& x) : d(x) { ++d; }
        ~Guard() { --d; }
    } guard(nestingDepth);

    // splitCache maps the raw input text to its prepared sentences and their analysis slots, so a
    // line that runs many times is prepared once.
    auto cached = splitCache.find(input);
    if (cached == splitCache.end()) {
        LineEntry entry;
        QString line = input;
        if (line.contains(QStringLiteral("｝｛")))
            line.replace(QStringLiteral("｝｛"), QStringLiteral("＆"));
        // Everything from the first U+2019 onward is dropped when that mark lies outside brackets.
        // Only the first occurrence is checked, so a bracketed first one keeps the whole line.
        qsizetype c = line.indexOf(QChar(0x2019));
        if (c >= 0) {
            BracketMask mask(line, AllPairs);
            if (!mask.inside(c))
                line.truncate(c);
        }
        line = trimLeft(line);
        if (!line.isEmpty())
            for (const QString& p : splitSentences(line)) {
                QString s = trimLeft(p);
                if (!s.isEmpty())
                    entry.pieces << s;
            }
        // Each piece gets an analysis slot that starts null and is filled the first time the piece
        // runs. Pieces skipped by an early break are never analysed.
        entry.analyses.assign(size_t(entry.pieces.size()), nullptr);
        cached = splitCache.emplace(input, std::move(entry)).first;
    }
    LineEntry& entry = cached->second;
    for (qsizetype i = 0; i < entry.pieces.size(); ++i) {
        // The first sentence always runs. Later ones are skipped once an earlier sentence has
        // requested a stop or a procedure exit.
        if (i > 0 && (StopRequested || ExitProcedure))
            break;
        // The slot is a reference into the cached entry, so the analysis found here is kept for
        // later runs of the same line.
        const KtdAnalysis*& analysis = entry.analyses[size_t(i)];
        if (!analysis)
            analysis = &AnalysisOf(entry.pieces[i]);
        RunSentence(entry.pieces[i], analysis);
    }
}

// AnalyseSentence fills the engine's sentence slots and returns the kind: -1 when already handled,
// 1 for a は/＝ sentence, 0 for a command. Dispatch then acts on that kind.
void KtdEngine::RunSentence(const QString& sentence, const KtdAnalysis* analysis) {
    int kind = AnalyseSentence(sentence, analysis);
    Dispatch(kind);
}

// Returns the number of the first row of table 101, in table order, whose word occurs anywhere
// inside the given word, or -1. Unlike LookupCommand, it matches substrings.
int KtdEngine::ContainedCommand(const QString& word) {
    const KtdTable& table = ktdTable(101);
    for (qsizetype i = 0; i < table.words.size(); ++i)
        if (!table.words[i].isEmpty() && word.contains(table.words[i]))
            return table.numbers[i];
    return -1;
}

// Looks for an exact match in table 101, then retries with the wide-character form of the word.
// Returns -1 when neither matches.
int KtdEngine::LookupCommand(const QString& word) const {
    const KtdTable& t = ktdTable(101);
    int n = t.number(word);
    if (n < 0)
        n = t.number(toWide(word));
    return n;
}

// Splits a sentence by its particles into a command word and arguments, and caches the result per
// sentence text. Kinds: -2 for a もし condition, 1 for a は/＝ sentence, 0 for a command.
const KtdAnalysis& KtdEngine::AnalysisOf(const QString& s) {
    auto cached = analysisCache.find(s);
    if (cached == analysisCache.end()) {
        KtdAnalysis a;
        BracketMask mask(s, AllPairs);
        // Returns the first occurrence of the mark that is not inside any bracket pair, or -1.
        auto firstOutside = [&](const QString& mark) -> qsizetype {
            qsizetype p = s.indexOf(mark);
            while (p >= 0 && mask.inside(p))
                p = s.indexOf(mark, p + 1);
            return p;
        };
        // は counts as a marker only when an ideographic space, 、 or ASCII space follows it, tried
        // in that order. A は inside a word therefore never splits the sentence.
        qsizetype marker = firstOutside(QStringLiteral("は　"));
        if (marker < 0)
            marker = firstOutside(QStringLiteral("は、"));
        if (marker < 0)
            marker = firstOutside(QStringLiteral("は "));
        qsizetype markerLength = 2;
        // ＝ or = is considered only when no は marker was found and the sentence holds no を at all.
        // The marker length drops to 1 because these marks stand alone.
        if (marker < 0 && !s.contains(u'を')) {
            marker = firstOutside(QStringLiteral("＝"));
            if (marker < 0)
                marker = firstOutside(QStringLiteral("="));
            markerLength = 1;
        }
        if (s.startsWith(QStringLiteral("もし　")) || s.startsWith(QStringLiteral("もし "))) {
            a.kind = -2;
            qsizetype sp = s.indexOf(QChar(0x3000));
            if (sp < 0)
                sp = s.indexOf(QLatin1Char(' '));
            a.commandWord = s.left(sp);
            a.objectArg = s.mid(sp + 1);
        } else if (marker >= 0) {
            a.kind = 1;
            a.commandWord = trimSpaces(s.left(marker));
            // The left side's row number in settings table 103 lets Dispatch choose a setting
            // sentence over a variable assignment.
            a.setting = ktdTable(103).number(a.commandWord);
            a.objectArg = trimSpaces(s.mid(marker + markerLength));
        } else {
            // Marks particles with separators: after the last を, after the last へ, otherwise after
            // the last に (rewritten to へ), otherwise after the last で. Example: "AをBに送る" becomes
            // "Aを|Bへ|送る", giving object A, target B and command 送る.
            QString m = s;
            qsizetype p = findLastOutside(m, u"を");
            if (p >= 0)
                m.insert(p + 1, Separator);
            p = findLastOutside(m, u"へ");
            if (p >= 0)
                m.insert(p + 1, Separator);
            else {
                p = findLastOutside(m, u"に");
                if (p >= 0) {
                    m[p] = u'へ';
                    m.insert(p + 1, Separator);
                } else {
                    p = findLastOutside(m, u"で");
                    // The test is p > 0, so a で at the very start does not split the sentence.
                    if (p > 0)
                        m.insert(p + 1, Separator);
                }
            }
            m.replace(QStringLiteral("、") + Separator, QString(Separator));
            a.marked = m;
            // A part ending in を sets the object argument and one ending in へ sets the target.
            // When several parts do, the last one wins.
            const QStringList parts = m.split(Separator);
            for (const QString& part : parts) {
                if (part.endsWith(u'を'))
                    a.objectArg = trimSpaces(QStringView(part).chopped(1));
                else if (part.endsWith(u'へ'))
                    a.targetArg = trimSpaces(QStringView(part).chopped(1));
            }
            // Without any particle split, the first space-separated word is the command and the
            // rest is the object argument.
            if (parts.size() == 1) {
                qsizetype sp = s.indexOf(QChar(0x3000));
                if (sp < 0)
                    sp = s.indexOf(QLatin1Char(' '));
                if (sp < 0)
                    a.commandWord = trimSpaces(s);
                else {
                    a.commandWord = trimSpaces(s.left(sp));
                    a.objectArg = trimSpaces(s.mid(sp + 1));
                    // Forms such as ３回　繰り返す and 繰り返しから　ぬける carry their
                    // particle on the word before the command: when that word is no
                    // command and the last word is one, the sentence is the command.
                    qsizetype lsp =
                        qMax(s.lastIndexOf(QChar(0x3000)), s.lastIndexOf(QLatin1Char(' ')));
                    QString lastWord = trimSpaces(s.mid(lsp + 1));
                    // A first word that names a known procedure, in wide form, also keeps the
                    // split.
                    if (LookupCommand(a.commandWord) < 0 &&
                        !procedures.contains(toWide(a.commandWord)) && !lastWord.isEmpty() &&
                        (LookupCommand(lastWord) >= 0 || containsKanjiCommand(lastWord))) {
                        a.commandWord = trimSpaces(s);
                        a.objectArg.clear();
                    }
                }
            } else if (parts.size() == 2 && !a.targetArg.isEmpty() &&
                       (s.contains(QStringLiteral("へ　")) || s.contains(QStringLiteral("へ "))) &&
                       LookupCommand(parts[0]) >= 0) {
                a.commandWord = parts[0];
                a.objectArg = trimSpaces(parts[1]);
            } else
                a.commandWord = trimSpaces(parts.last());
        }
        // RunComnd keeps pointers to entries of this cache in its line slots.
        cached = analysisCache.emplace(s, std::move(a)).first;
    }
    return cached->second;
}

// Copies an analysis into the per-sentence slots (Sentence, CommandWord, ObjectArg, TargetArg,
// MarkedSentence, currentSetting) that Dispatch and the handlers read.
int KtdEngine::AnalyseSentence(const QString& s, const KtdAnalysis* analysis) {
    Sentence = s;
    // Clears MeansArg so a value from the previous sentence does not carry over.
    MeansArg.clear();
    // When RunSentence is called without a slot, the analysis is computed and cached here.
    const KtdAnalysis& a = analysis ? *analysis : AnalysisOf(s);
    currentSetting = a.setting;
    CommandWord = a.commandWord;
    ObjectArg = a.objectArg;
    TargetArg = a.targetArg;
    MarkedSentence = a.marked;
    if (a.kind == -2) {
        // A condition runs at once with the whole sentence as its marked text. Dispatch still
        // makes its object-host and 呼び出し元 checks before it returns on -1.
        MarkedSentence = s;
        RunCondition();
        return -1;
    }
    if (a.kind == 1) {
        // An object property on the left (object の property, or a property
        // of the ついて subject) is set here; the host says whether it was one.
        KtdObjectHost* objects = rows.objects();
        if (objects && objects->setProperty(context, CommandWord, ObjectArg))
            return -1;
        return 1;
    }
    return 0;
}

// Replays a cached marking: it restores the marked text and the object and target arguments that
// the original MarkParticles pass set.
QStringList KtdEngine::ApplyMarking(const ParticleMarking& m) {
    MarkedSentence = m.marked;
    if (m.setsObject)
        ObjectArg = m.objectArg;
    if (m.setsTarget)
        TargetArg = m.targetArg;
    return m.results;
}

// Splits the current sentence at all the given particles in one pass. For each particle it returns
// the text before it, or an empty string when the particle is absent.
QStringList KtdEngine::ExtractParticles(const QStringList& particles) {
    // Marking starts from the raw sentence. Later extractions build on the separators already
    // inserted.
    if (MarkedSentence.isEmpty())
        MarkedSentence = Sentence;
    // The same sentence asks for the same particles on every pass: what a
    // marking yields is kept, keyed by the marked text and the particles.
    ParticleKey key{MarkedSentence, particles};
    if (auto known = particleCache.find(key); known != particleCache.end()) {
        return ApplyMarking(known->second);
    }
    ParticleMarking marking;
    marking.results = MarkParticles(particles, marking);
    marking.marked = MarkedSentence;
    // Past 50000 entries the cache is emptied all at once rather than trimmed entry by entry.
    if (particleCache.size() > 50000)
        particleCache.clear();
    particleCache.emplace(std::move(key), marking);
    return marking.results;
}

// Marks and reads the particles one at a time. Each result sees only the separators inserted up to
// its own particle, so later particles cannot shorten an earlier result.
QStringList KtdEngine::ExtractParticlesInTurn(const QStringList& particles) {
    // When every particle is empty, it returns one empty result per particle, with no marking and
    // no caching.
    if (std::all_of(particles.begin(), particles.end(),
                    [](const QString& p) { return p.isEmpty(); }))
        return QStringList(particles.size(), QString());
    if (MarkedSentence.isEmpty())
        MarkedSentence = Sentence;
    ParticleKey key{MarkedSentence, particles};
    if (auto known = inTurnCache.find(key); known != inTurnCache.end()) {
        return ApplyMarking(known->second);
    }
    ParticleMarking all;
    for (const QString& particle : particles) {
        if (particle.isEmpty()) {
            all.results << QString();
            continue;
        }
        if (MarkedSentence.isEmpty())
            MarkedSentence = Sentence;
        ParticleMarking step;
        // A single-particle pass has one result, read with value(0).
        all.results << MarkParticles({particle}, step).value(0);
        // Object and target values accumulate, so a cached replay sets the last values that any
        // step produced.
        if (step.setsObject) {
            all.setsObject = true;
            all.objectArg = step.objectArg;
        }
        if (step.setsTarget) {
            all.setsTarget = true;
            all.targetArg = step.targetArg;
        }
    }
    all.marked = MarkedSentence;
    if (inTurnCache.size() > 50000)
        inTurnCache.clear();
    inTurnCache.emplace(std::move(key), all);
    return all.results;
}

// Example: the particles {"から","まで"} on "1から10まで数える" give "1から|10まで|数える" and the results "1" and
// "10". Parts ending in を or へ also overwrite ObjectArg and TargetArg, and the marking records
// them.
QStringList KtdEngine::MarkParticles(const QStringList& particles, ParticleMarking& marking) {
    QStringList result;
    for (qsizetype i = 0; i < particles.size(); ++i)
        result << QString();
    for (const QString& particle : particles) {
        if (particle.isEmpty())
            continue;
        qsizetype p = findLastOutside(MarkedSentence, particle);
        if (p < 0)
            continue;
        qsizetype at = p + particle.size();
        // A particle already followed by a separator is not marked again, so repeated extraction
        // adds no empty parts.
        if (at < MarkedSentence.size() && MarkedSentence[at] == Separator)
            continue;
        MarkedSentence.insert(at, Separator);
    }
    MarkedSentence.replace(QStringLiteral("、") + Separator, QString(Separator));
    const QStringList parts = MarkedSentence.split(Separator);
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QString& part = parts[k];
        // When several parts end with the same particle, the last one wins.
        for (qsizetype i = 0; i < particles.size(); ++i)
            if (!particles[i].isEmpty() && part.endsWith(particles[i]))
                result[i] = trimSpaces(QStringView(part).chopped(particles[i].size()));
        if (part.endsWith(u'を')) {
            ObjectArg = trimSpaces(QStringView(part).chopped(1));
            marking.setsObject = true;
            marking.objectArg = ObjectArg;
        } else if (part.endsWith(u'へ')) {
            TargetArg = trimSpaces(QStringView(part).chopped(1));
            marking.setsTarget = true;
            marking.targetArg = TargetArg;
        }
    }
    return result;
}

// Tries, in order: the object host, the 呼び出し元 hook, settings or assignment, cached command
// numbers, procedures, substring and wide matches, and the browser object. A word none of these
// takes is reported as an error.
void KtdEngine::Dispatch(int kind) {
    if (KtdObjectHost* objects = rows.objects(); objects && objects->offerSentence(context))
        return;
    {
        qsizetype no = Sentence.indexOf(u'の');
        // The head is the text before the first の, or the object argument when the sentence has no
        // の.
        QStringView head = no >= 0 ? QStringView(Sentence).left(no) : QStringView(ObjectArg);
        if (head == QStringLiteral("呼び出し元")) {
            bool cancel = false;
            if (owner.RunCmd)
                owner.RunCmd(cancel, ObjectArg, CommandWord);
            // The sentence ends here unless RunCmd sets cancel. Without a callback, cancel stays
            // false, so the sentence ends as well.
            if (!cancel)
                return;
        }
    }
    if (kind == -1)
        return;
    if (kind == 1) {
        int setting = currentSetting;
        if (setting >= 0)
            SettingSentence(setting);
        else {
            // The value may run procedures, which overwrite the slots.
            const QString name = CommandWord;
            AssignVariable(name, EvaluateValue(ObjectArg));
        }
        return;
    }
    // A word resolved before runs its number directly, skipping the procedure look-up below.
    auto hit = commandCache.constFind(CommandWord);
    if (hit != commandCache.constEnd()) {
        RunCommandNumber(*hit);
        return;
    }
    const KtdTable& table = ktdTable(101);
    int n = table.number(CommandWord);
    if (n < 0) {
        // The whole trimmed sentence is tried as a procedure name before the command word is.
        QString whole = trimSpaces(Sentence);
        if (FindProcedure(whole)) {
            CallProcedure(whole, true);
            return;
        }
        // Before a procedure named by the command word runs, LastResult is set to the text before
        // the last を (empty when there is none). It is cleared again when no such procedure
        // exists.
        qsizetype wo = Sentence.lastIndexOf(u'を');
        LastResult = wo >= 0 ? Sentence.left(wo) : QString();
        if (FindProcedure(CommandWord)) {
            CallProcedure(CommandWord, true);
            return;
        }
        LastResult.clear();
        n = ContainedCommand(CommandWord);
        if (n < 0)
            n = table.number(toWide(CommandWord));
        if (KtdObjectHost* objects = rows.objects();
            n < 0 && objects && objects->offerToBrowser(context))
            return;
    }
    // A number found by any route is cached under the command word. Past 100000 entries the cache
    // is emptied first.
    if (n >= 0) {
        if (commandCache.size() > 100000)
            commandCache.clear();
        commandCache.insert(CommandWord, n);
        RunCommandNumber(n);
        return;
    }
    if (CommandWord == QStringLiteral("\r"))
        return;
    // Reports message 1 with the command word, or with the whole sentence when the command word is
    // empty.
    ShowError(1, 16, CommandWord.isEmpty() ? Sentence : CommandWord);
}

} // namespace lumi

#pragma once
// What a family's handler sees of the engine: the sentence being run and
// its argument slots, values and variables, procedures, errors, the
// security gate, the run state, the host's events and the ports. One
// context lives as long as its engine, so a family may keep it for events
// that arrive between sentences (a button click runs a procedure).

#include "script/core/KtdRegistry.h"
#include "script/core/KtdSystemPort.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QObject;

namespace lumi {

class KTD;
class KtdEngine;
class KtdFamily;
class RandomSource;
class UserPort;

// The arguments of a function call: the text between its brackets.
class KtdArguments {
public:
    const QString& text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }
    // The pieces as written, split at 、，, outside 「」 and （）, trimmed.
    QStringList raw() const;
    // The first `count` pieces, each evaluated; missing pieces are empty.
    QStringList values(int count) const;

private:
    friend class KtdEngine;
    KtdArguments(KtdContext& context, const QString& text) : context_(context), text_(text) {}
    KtdContext& context_;
    QString text_;
};

class KtdContext {
public:
    KtdContext(const KtdContext&) = delete;
    KtdContext& operator=(const KtdContext&) = delete;

    // ---- the sentence being run (its argument slots)
    const QString& commandWord() const;
    const QString& objectArg() const; // marked by を
    const QString& targetArg() const; // marked by へ or に
    // The text another particle marks (で, と, から, まで, として …), found
    // on demand at its last occurrence outside brackets; empty when absent.
    QString particle(const QString& particle);
    QStringList particles(const QStringList& particles);
    // The sentence as written, for error details and the gate's message.
    QString sentenceText() const;
    const QString& lastResult() const; // それ, 応答
    void setLastResult(const QString& value);

    // ---- values
    QString evaluate(const QString& text);
    double evaluateNumber(const QString& text);
    // Evaluates with the words of a constant table (MAIN 201–210) as names.
    QString evaluateWithTable(const QString& text, int table);
    QString calculate(const QString& arithmetic);
    // A condition text compared as a もし sentence compares it.
    bool condition(const QString& text);
    QStringList splitArguments(const QString& text, int count, bool evaluate);
    QString evaluateArgumentList(const QString& text);

    // ---- variables
    std::optional<QString> variable(const QString& name);
    void setVariable(const QString& name, const QString& value);
    // A name, or a name with indices in brackets that writes one element.
    void assign(const QString& name, const QString& value);
    void deleteVariable(const QString& name);
    // One element of an array value; indices as evaluated texts.
    QString element(const QString& value, const QStringList& indices);

    // ---- procedures and lines
    bool isProcedure(const QString& name);
    // Runs a procedure (an event, an error handler); false when none exists.
    bool callProcedure(const QString& name);
    void runLine(const QString& line);

    // ---- errors, boxes and the gate
    // Reports an error of the message table (MAIN 106) or a literal message
    // by the error mode; returns the box's answer.
    int showError(int code, int icon, const QString& detail = {}, const QString& word = {});
    int showError(const QString& message, int icon, const QString& detail = {},
                  const QString& word = {});
    QString lastErrorMessage() const;
    int lastErrorNumber() const;
    // Forgets the last error (クリア of エラー).
    void clearLastError();
    // The security gate: true when the operation may run; a refusal has
    // been reported.
    bool gate();
    // A box with a style number as scripts write it (buttons + icon).
    int messageBox(const QString& text, const QString& title, int style);

    // ---- the run
    bool stopRequested() const;
    void stop(); // as 終了 does
    // Lets window messages through once (waits and loops call it).
    void letMessagesThrough();
    QString windowTitle() const;
    void setWindowTitle(const QString& title);
    QString commandLine() const;
    void setCommandLine(const QString& text);
    QString scriptFileName() const;
    bool debugAttached() const;
    QObject* hostWindow() const; // given by the host through SetObj, or null

    // ---- the host and the platform
    KTD& ktd(); // the engine object, for its events
    UserPort& user();
    KtdSystemPort& system();
    RandomSource& random();
    // A fresh random source from the system port (クリア of 乱数).
    void reseedRandom();
    QDateTime now() const;

    // Another installed family, for families that work together.
    template <class Family> Family* family() const {
        for (KtdFamily* f : families())
            if (Family* found = dynamic_cast<Family*>(f))
                return found;
        return nullptr;
    }
    QList<KtdFamily*> families() const;

private:
    friend class KtdEngine;
    explicit KtdContext(KtdEngine& engine) : e_(engine) {}
    KtdEngine& e_;
};

} // namespace lumi

// The registry of the families' rows and the dispatch of a table number to
// its handler: commands, functions and settings.
#include "script/core/KtdEngine.h"

namespace lumi {

using namespace ktdtext;

// Grows the vector so the number becomes a valid index, filling the gap with empty rows. The range
// [0, 100000) is checked only by the assertion.
template <class Row> Row& KtdRows::at(std::vector<Row>& rows, int number) {
    Q_ASSERT(number >= 0 && number < 100000);
    if (size_t(number) >= rows.size())
        rows.resize(size_t(number) + 1);
    return rows[size_t(number)];
}

// Replaces the handler and the gate together; forms registered earlier stay.
void KtdRows::command(int number, KtdCommand handler, KtdGate gate) {
    CommandRow& row = at(commands_, number);
    row.handler = std::move(handler);
    row.gate = gate;
}

// Forms are stored in registration order and run from the back. An Open row that has only forms
// becomes ByForm, but a later command() call sets the gate again.
void KtdRows::commandForm(int number, KtdCommandForm form) {
    CommandRow& row = at(commands_, number);
    row.forms.push_back(std::move(form));
    if (row.gate == KtdGate::Open && !row.handler)
        row.gate = KtdGate::ByForm;
}

void KtdRows::function(int number, KtdFunction handler, KtdGate gate) {
    FunctionRow& row = at(functions_, number);
    row.handler = std::move(handler);
    row.gate = gate;
}

void KtdRows::setting(int number, KtdSetting handler) {
    at(settings_, number) = std::move(handler);
}

bool KtdRows::handles(KtdTableKind table, int number) const {
    switch (table) {
    case KtdTableKind::Command: {
        // A row exists for every number below the vector's size. It counts as handled only with a
        // handler or at least one form.
        const CommandRow* row = commandRow(number);
        return row && (row->handler || !row->forms.empty());
    }
    case KtdTableKind::Function: {
        const FunctionRow* row = functionRow(number);
        return row && row->handler;
    }
    case KtdTableKind::Setting:
        return settingRow(number) != nullptr;
    }
    return false;
}

// Numbers without a row, and every setting, report Open.
KtdGate KtdRows::gateOf(KtdTableKind table, int number) const {
    if (table == KtdTableKind::Command) {
        const CommandRow* row = commandRow(number);
        return row ? row->gate : KtdGate::Open;
    }
    if (table == KtdTableKind::Function) {
        const FunctionRow* row = functionRow(number);
        return row ? row->gate : KtdGate::Open;
    }
    return KtdGate::Open;
}

KtdContext& KtdRows::context() {
    return engine_.context;
}

// A later family's command replaces an earlier handler for the same number, while the forms of
// both families remain.
void KtdEngine::install(std::unique_ptr<KtdFamily> family) {
    family->registerRows(rows);
    families.push_back(std::move(family));
}

// A table word whose number no family registered: it fails loudly, with the
// message the look-up would give for a word it does not know at all.
void KtdEngine::NotBuilt(KtdTableKind table, const QString& word) {
    switch (table) {
    case KtdTableKind::Command:
        ShowError(1, 16, word.isEmpty() ? Sentence : word);
        return;
    case KtdTableKind::Function:
        ShowError(6, 48, word);
        return;
    case KtdTableKind::Setting:
        ShowError(102, 48, word);
        return;
    }
}

void KtdEngine::RunCommandNumber(int n) {
    const KtdRows::CommandRow* row = rows.commandRow(n);
    if (row) {
        // Forms are tried newest first; a form may register further rows
        // while it runs, so each is copied before the call.
        for (size_t i = row->forms.size(); i-- > 0;) {
            // The row is fetched again for each form because a form may register rows, and growing
            // the vector can move them.
            const KtdCommandForm form = rows.commandRow(n)->forms[i];
            if (form(context))
                return;
            row = rows.commandRow(n);
        }
        // When every form declines, the handler runs, behind the gate only for Gated rows. A
        // refusal ends the sentence silently; ByForm handlers call the gate themselves.
        if (row->handler) {
            if (row->gate == KtdGate::Gated && !SecurityGate())
                return;
            // The handler is copied because it too may register rows while it runs.
            const KtdCommand handler = row->handler;
            handler(context);
            return;
        }
    }
    NotBuilt(KtdTableKind::Command, CommandWord);
}

QString KtdEngine::RunFunction(int n, const QString& word) {
    const KtdRows::FunctionRow* row = rows.functionRow(n);
    if (!row || !row->handler) {
        NotBuilt(KtdTableKind::Function, word);
        return {};
    }
    if (row->gate == KtdGate::Gated && !SecurityGate())
        return {};
    // Evaluating the arguments may call other functions, which overwrite
    // FunctionArgs: the handler gets its own copy.
    const KtdFunction handler = row->handler;
    const KtdArguments arguments(context, FunctionArgs);
    return handler(context, arguments);
}

void KtdEngine::SettingSentence(int n) {
    const KtdSetting* setting = rows.settingRow(n);
    if (!setting) {
        NotBuilt(KtdTableKind::Setting, CommandWord);
        return;
    }
    // The handler gets the value text as written, and runs from a copy for the same reason as
    // commands.
    const KtdSetting handler = *setting;
    handler(context, ObjectArg);
}

// Caches per spelled word: n ≥ 0 is a row of table 102, -1 is unknown ("{no}"), and n ≤ -2 is
// constant row -n-2. Example: constant row 3 is stored as -5 and read back as values[3].
QString KtdEngine::CallFunction(const QString& word, bool lookupOnly) {
    int n = -1;
    auto hit = functionCache.constFind(word);
    if (hit != functionCache.constEnd()) {
        n = *hit;
        if (n == -1)
            return QStringLiteral("{no}");
        if (n < -1) // a word of the constant table
            return lookupOnly ? QString() : ktdTable(205).values[-n - 2];
    } else {
        // The trailing ＄ or $ is dropped only for the table 102 look-up; the constant table and
        // the cache use the word as spelled.
        QString w = word;
        if (w.endsWith(u'＄') || w.endsWith(u'$'))
            w.chop(1);
        const KtdTable& t = ktdTable(102);
        n = t.number(w);
        if (n < 0)
            n = t.number(toWide(w).toUpper());
        if (n < 0) {
            const KtdTable& c = ktdTable(205);
            int row = c.lookup(word);
            if (functionCache.size() > 100000)
                functionCache.clear();
            functionCache.insert(word, row < 0 ? -1 : -row - 2);
            if (row < 0)
                return QStringLiteral("{no}");
            return lookupOnly ? QString() : c.values[row];
        }
        // In lookup mode a function word returns empty without being cached.
        if (lookupOnly)
            return QString();
        if (functionCache.size() > 100000)
            functionCache.clear();
        functionCache.insert(word, n);
    }
    if (lookupOnly)
        return QString();
    FunctionResult.clear();
    FunctionResult = RunFunction(n, word);
    return FunctionResult;
}

} // namespace lumi

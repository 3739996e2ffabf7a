#pragma once
// The run state and the interpreter behind KTD. One engine per KTD object;
// everything runs on the thread that called Run. Nothing here is part of
// the engine's public face: hosts use KTD, families use KtdContext.

#include "script/core/KTD.h"
#include "script/core/KtdContext.h"
#include "script/core/KtdRegistry.h"
#include "script/core/KtdTables.h"
#include "script/core/KtdText.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace lumi {

// A map keyed by text with the part of QHash's interface the engine uses,
// hashed with StringHash: variables, parameters and the word caches are
// looked up several times for every sentence.
template <typename V> class KtdTextMap {
    using Map = std::unordered_map<QString, V, StringHash>;

public:
    template <typename It, typename Ref> class Iter {
    public:
        Iter() = default;
        explicit Iter(It it) : it_(it) {}
        Ref operator*() const { return it_->second; }
        auto operator->() const { return &it_->second; }
        const QString& key() const { return it_->first; }
        Iter& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const Iter& o) const { return it_ == o.it_; }
        bool operator!=(const Iter& o) const { return it_ != o.it_; }

    private:
        friend class KtdTextMap;
        It it_{};
    };
    using iterator = Iter<typename Map::iterator, V&>;
    using const_iterator = Iter<typename Map::const_iterator, const V&>;

    iterator begin() { return iterator(map_.begin()); }
    iterator end() { return iterator(map_.end()); }
    const_iterator begin() const { return const_iterator(map_.begin()); }
    const_iterator end() const { return const_iterator(map_.end()); }
    const_iterator constFind(const QString& key) const { return const_iterator(map_.find(key)); }
    const_iterator constEnd() const { return const_iterator(map_.end()); }
    iterator find(const QString& key) { return iterator(map_.find(key)); }
    // Replaces the value of a key already there, as QHash::insert does.
    iterator insert(const QString& key, V value) {
        return iterator(map_.insert_or_assign(key, std::move(value)).first);
    }
    V value(const QString& key, const V& fallback = V()) const {
        auto it = map_.find(key);
        return it == map_.end() ? fallback : it->second;
    }
    bool contains(const QString& key) const { return map_.find(key) != map_.end(); }
    void remove(const QString& key) { map_.erase(key); }
    void clear() { map_.clear(); }
    bool isEmpty() const { return map_.empty(); }
    qsizetype size() const { return qsizetype(map_.size()); }

private:
    Map map_;
};

struct KtdCalcToken {
    enum Kind : unsigned char { Number, Operand, Operator };
    Kind kind = Number;
    char op = 0;
    double number = 0;
    QString operand;
};

// The cached shape of one term for EvaluateValue: which step decides its
// value depends on its text only.
struct KtdEvalPlan {
    enum Kind : unsigned char { Literal, Join, Embedded, Quoted, Arithmetic, Name } kind = Literal;
    QString a;   // literal, left of ＆, embedded text, quoted content, arithmetic text, name
    QString b;   // right of ＆, arguments
    QString key; // variable key of a name
    bool hasArgs = false;
    QVector<KtdCalcToken> postfix; // of an arithmetic term
};

// The cached analysis of one sentence text.
struct KtdAnalysis {
    int kind = 0;     // -2 condition, 1 assignment, 0 command
    int setting = -1; // the setting word's number for an assignment
    QString commandWord, objectArg, targetArg, marked;
};

class KtdEngine;

// The rows families registered, by table number.
class KtdRows final : public KtdRegistry {
public:
    explicit KtdRows(KtdEngine& engine) : engine_(engine) {}
    struct CommandRow {
        KtdCommand handler;
        std::vector<KtdCommandForm> forms; // newest last
        KtdGate gate = KtdGate::Open;
    };
    struct FunctionRow {
        KtdFunction handler;
        KtdGate gate = KtdGate::Open;
    };

    void command(int number, KtdCommand handler, KtdGate gate = KtdGate::Open) override;
    void commandForm(int number, KtdCommandForm form) override;
    void function(int number, KtdFunction handler, KtdGate gate = KtdGate::Open) override;
    void setting(int number, KtdSetting handler) override;
    void objects(KtdObjectHost* host) override { objects_ = host; }
    bool handles(KtdTableKind table, int number) const override;
    KtdGate gateOf(KtdTableKind table, int number) const override;
    KtdContext& context() override;

    const CommandRow* commandRow(int number) const {
        return number >= 0 && size_t(number) < commands_.size() ? &commands_[size_t(number)]
                                                                : nullptr;
    }
    const FunctionRow* functionRow(int number) const {
        return number >= 0 && size_t(number) < functions_.size() ? &functions_[size_t(number)]
                                                                 : nullptr;
    }
    const KtdSetting* settingRow(int number) const {
        return number >= 0 && size_t(number) < settings_.size() && settings_[size_t(number)]
                   ? &settings_[size_t(number)]
                   : nullptr;
    }
    KtdObjectHost* objects() const { return objects_; }

private:
    template <class Row> static Row& at(std::vector<Row>& rows, int number);
    KtdEngine& engine_;
    std::vector<CommandRow> commands_;
    std::vector<FunctionRow> functions_;
    std::vector<KtdSetting> settings_;
    KtdObjectHost* objects_ = nullptr;
};

class KtdEngine {
public:
    KtdEngine(KTD& owner, UserPort& user, KtdSystemPort* system);
    ~KtdEngine();

    // Bounds the sentences the next runs may start (negative: no bound);
    // past it the run stops as by DoStop. For hosts that run text nobody
    // checked, such as the fuzz targets.
    void setSentenceBudget(qint64 sentences) { sentenceBudget = sentences; }

    // Exact look-up in the command table, also in the full-width form.
    int LookupCommand(const QString& word) const;
    // The first row of the command table whose word occurs inside `word`.
    static int ContainedCommand(const QString& word);

private:
    friend class KTD;
    friend class KtdContext;
    friend class KtdArguments;
    friend class KtdRows;

    KTD& owner;
    UserPort& user;
    // The host's port, or a port of defaults when the host gave none.
    std::unique_ptr<KtdSystemPort> defaultSystem;
    KtdSystemPort& system;
    KtdContext context{*this};
    KtdRows rows{*this};
    std::vector<std::unique_ptr<KtdFamily>> families;
    void install(std::unique_ptr<KtdFamily> family);

    // ---- run state
    QString ProgramText;
    QStringList ProgramLines;
    qint32 LineCounter[2] = {0, 0};
    std::atomic<bool> StopRequested{false};
    std::atomic<int> RunStatus{0};
    qint64 sentenceBudget = -1; // see setSentenceBudget
    bool Trusted = false;
    QString SecuritySetting = QStringLiteral("True");
    QString ScriptFileName;
    QString CommandLineText;
    QString WindowTitle = QStringLiteral("Kotodama");
    QObject* HostWindow = nullptr;
    bool DebugAttached = false;
    bool AdvancedErrors = false;
    bool EventProcessing = false;
    QList<qint16> StopLines;

    // ---- argument slots
    QString Sentence;
    QString CommandWord, ObjectArg, TargetArg, MeansArg, MarkedSentence, LastResult;
    QString FunctionArgs, FunctionResult;
    int currentSetting = -1;

    // ---- control flow
    bool CounterMoved = false;
    // A jump moved the counter in use: every construct between the jump
    // and its target's runner is left (a block, a loop), and the runner
    // whose lines hold the label goes on after it.
    bool Jumped = false;
    bool ConditionResult = false;
    bool ExitProcedure = false;
    bool ExitLoop = false;
    bool ExitBlock = false;
    QVector<int> BlockDepth;
    struct Procedure {
        QString name; // as written on the header line
        int bodyStart = 0;
        QString params;
        bool hasParams = false;
    };
    struct ParameterSpec {
        bool wellFormed = false; // ［name］ with its particle after it
        QString name;
        QString particle; // に read as へ
    };
    QList<ParameterSpec> ParametersOf(const QString& params);
    KtdTextMap<QList<ParameterSpec>> parameterCache; // key: the text in brackets
    KtdTextMap<Procedure> procedures;                // key: wide form
    KtdTextMap<bool> notProcedures;
    int procedureDepth = 0;
    int nestingDepth = 0;
    int evaluating = 0; // EvaluateValue calls in progress
    int executeDepth = 0;

    // ---- variables
    struct Variable {
        QString name; // as first written
        QString value;
        quint64 order = 0; // when it was created
    };
    KtdTextMap<Variable> variables; // key: wide, case-folded
    quint64 variableCounter = 0;
    KtdTextMap<QString> localNames; // key: wide, case-folded
    KtdTextMap<QString> keyCache;
    // Where the separators of the array text read or written last stand, so
    // that reading or replacing one element of a long array does not walk
    // the text up to it. The text is held: while it is, its buffer cannot
    // change or be reused, so the same buffer means the same text.
    struct ElementIndex {
        QString text;
        std::vector<qsizetype> commas; // ',' '、' '，'
        bool plain = true;             // every one of them is ','
    };
    ElementIndex elementIndex;
    const std::vector<qsizetype>* commasOf(const QString& text);

    // ---- errors
    int ErrorMode = 0;
    QString ErrorHandler;
    QString LastErrorMessage;
    int LastErrorNumber = 0;
    QString LastErrorWord;

    // ---- caches
    KtdTextMap<int> commandCache;
    KtdTextMap<int> functionCache;
    KtdTextMap<QVector<KtdCalcToken>> calcCache;
    struct LineEntry {
        QStringList pieces;
        std::vector<const KtdAnalysis*> analyses; // filled on first use
    };
    // Both node-based: entries stay in place while nested lines insert others.
    std::unordered_map<QString, LineEntry, StringHash> splitCache;
    std::unordered_map<QString, KtdAnalysis, StringHash> analysisCache;
    std::unordered_map<QString, std::optional<Procedure>, StringHash> procedureLookup;
    void proceduresChanged() { procedureLookup.clear(); }
    // Node-based, so a plan stays in place while its evaluation inserts others.
    std::unordered_map<QString, KtdEvalPlan, StringHash> planCache;
    struct ConditionPlan {
        QString cond, thenPart, elsePart, word;
        bool anyOf = false, elseOnly = false, inverted = false, missingNara = false;
    };
    std::unordered_map<QString, ConditionPlan, StringHash> conditionCache;
    struct ComparePlan {
        QString op, nop, left, right;
        bool failed = false;
        enum Mode : unsigned char { Plain, TypeTest, Range, Either } mode = Plain;
        enum Code : unsigned char { Eq, Ne, Ge, Le, Gt, Lt, Bad } code = Bad;
        QString sideA, sideB;      // the two sides of a range or an alternative
        bool rightLiteral = false; // the right side is a number as written
        QString rightNarrow;       // ... narrowed
        double rightNumber = 0;
    };
    std::unordered_map<QString, ComparePlan, StringHash> compareCache;
    void trimCaches(); // drops caches that grew too large, between sentences only
    qint64 lastMessagesAt = 0;
    QHash<QString, QString> declaredAliases; // alias -> target word (for reporting)
    // Words declared for a DLL function: their value form hands its arguments
    // to the call the way the command form does through LastResult.
    QSet<QString> declaredDllWords;
    QHash<int, int> loopEnds; // loop line -> its end line

    std::unique_ptr<RandomSource> random;

    // ---- entry points (KTD.cpp / KtdRun.cpp)
    void Run(const QString& programText, qint32 accessNumber, const QString& fileName, int preserve,
             bool forceUntrusted = false);
    void ResetRunState();
    void InstallProgram(const QString& normalisedText);
    static QString NormaliseProgram(const QString& text);
    void ComputeBlockDepths();
    void RegisterProcedures();
    void RunLines(); // main loop over ProgramLines
    qint32 todaysAccessNumber() const;

    // ---- interpreter (KtdInterpreter.cpp)
    void RunComnd(const QString& line);
    void RunSentence(const QString& sentence, const KtdAnalysis* analysis = nullptr);
    int AnalyseSentence(const QString& sentence, const KtdAnalysis* analysis = nullptr);
    const KtdAnalysis& AnalysisOf(const QString& sentence);
    void Dispatch(int kind);
    QStringList ExtractParticles(const QStringList& particles);
    struct ParticleMarking {
        QStringList results;
        QString marked;
        bool setsObject = false, setsTarget = false;
        QString objectArg, targetArg;
    };
    QStringList MarkParticles(const QStringList& particles, ParticleMarking& marking);
    // Puts a kept marking back into the sentence slots; returns its results.
    QStringList ApplyMarking(const ParticleMarking& marking);
    // Keyed by the marked text and the particles themselves: building a
    // single text of them cost more than the marking saved.
    struct ParticleKey {
        QString marked;
        QStringList particles;
        bool operator==(const ParticleKey& o) const {
            return marked == o.marked && particles == o.particles;
        }
    };
    struct ParticleKeyHash {
        size_t operator()(const ParticleKey& k) const noexcept {
            size_t h = StringHash()(k.marked);
            for (const QString& p : k.particles)
                h = (h ^ StringHash()(p)) * 0x100000001B3ull;
            return h;
        }
    };
    std::unordered_map<ParticleKey, ParticleMarking, ParticleKeyHash> particleCache;
    // The particles of a procedure's parameters taken one after another, as
    // ExtractParticle would in turn (an empty particle takes nothing): a
    // call site marks the same sentence the same way on every pass.
    QStringList ExtractParticlesInTurn(const QStringList& particles);
    std::unordered_map<ParticleKey, ParticleMarking, ParticleKeyHash> inTurnCache;
    QString ExtractParticle(const QString& particle) {
        return ExtractParticles({particle}).value(0);
    }
    void RunCommandNumber(int number);
    int& counterInUse() { return LineCounter[1] != 0 ? LineCounter[1] : LineCounter[0]; }
    int currentLine() const { return (LineCounter[1] != 0 ? LineCounter[1] : LineCounter[0]) + 1; }
    void letMessagesThrough();
    // For loops: lets messages through when some milliseconds have passed.
    void letMessagesThroughSometimes();
    QString EvaluatePlan(const KtdEvalPlan& plan, const QString& trimmed);
    QString ResolveName(const QString& term, const QString& name, const QString& key,
                        const QString& args, bool hasArgs);

    // ---- values (KtdEvaluate.cpp)
    QString EvaluateValue(const QString& text);
    double EvaluateNumber(const QString& text) { return ktdtext::toNumber(EvaluateValue(text)); }
    QString EvaluateWithTable(const QString& text, int table);
    QString Calculate(const QString& text);
    static QVector<KtdCalcToken> BuildPostfix(const QString& text);
    QString EvaluatePostfix(const QVector<KtdCalcToken>& postfix);
    static bool IsArithmetic(QStringView text);
    QStringList SplitArguments(const QString& text, int count, bool evaluate);
    QString EvaluateArgumentList(const QString& text);
    QString ResolveName(const QString& term);

    // ---- variables (KtdVariables.cpp)
    QString variableKey(const QString& name);
    QString LookupVariable(const QString& name); // "{no}" when missing
    bool HasVariable(const QString& name);
    void SetVariable(const QString& name, const QString& value);
    void DeleteVariable(const QString& name);
    void AssignVariable(const QString& name, const QString& value);
    QString ReadElement(const QString& value, const QStringList& indices);
    QString LookupLocal(const QString& name); // "{no}" when missing

    // ---- procedures and flow (KtdFlow.cpp)
    const Procedure* FindProcedure(const QString& name);
    const Procedure* FindProcedureByText(const QString& name);
    bool CallProcedure(const QString& name, bool fromSentence);
    void RunCondition();
    void RunConditionText(const QString& text, int headerLine, int forcedDepth);
    bool EvaluateCondition(const QString& conditionText, bool anyOf, const QString& word);
    bool Compare(const QString& conditionText, const QString& comparisonWord);
    void RunBlock(int bodyStart, int depth, bool condition);
    qsizetype BlockEnd(qsizetype bodyStart, int depth) const;
    void RunLoop();
    int LoopEndLine(int headerLine);
    void JumpToLabel();
    void LeaveCommand();
    void ExecuteFile();
    void AppendReferenceFile();
    void RunProgramLinesFrom(int first);

    // ---- dispatch to the families' rows (KtdRows.cpp)
    QString CallFunction(const QString& word, bool lookupOnly);
    QString RunFunction(int number, const QString& word);
    void SettingSentence(int number);
    void NotBuilt(KtdTableKind table, const QString& word);

    // ---- the engine's own rows: flow, declarations, the error mode (KtdFlow.cpp)
    void RegisterOwnRows();
    void DeclareCommand();

    // ---- depth: procedures, nested lines and nested values may go as deep
    // as their bounds and the deep stack allow (KtdRun.cpp)
    static constexpr int kMaxProcedureDepth = 20000;
    static constexpr int kMaxNesting = 200000;
    static constexpr int kMaxEvaluationDepth = 200000;
    // What a box, a dialog or a library call may still need below the
    // deepest check.
    static constexpr std::size_t kStackReserve = std::size_t(4) << 20;
    bool StackLow() const;
    // Reports a passed bound once and stops the run.
    void TooDeep(const QString& message, const QString& detail);

    // ---- errors and security (KtdErrors.cpp)
    int ShowError(int code, int icon, const QString& detail = {}, const QString& word = {});
    int ShowError(const QString& message, int icon, const QString& detail = {},
                  const QString& word = {});
    int ShowErrorText(QString message, int number, int icon, const QString& detail,
                      const QString& word);
    bool SecurityGate();
    int MessageBox(const QString& text, const QString& title, int style);
    QString SentenceText() const;
};

} // namespace lumi

// The registry of command families and the platform port: every table row
// either runs or fails loudly, families from outside join through one
// interface, and the date, the dice, programs and file changes go through
// the port.
#include "ScriptTestSupport.h"
#include "script/core/KtdContext.h"
#include "script/core/KtdTables.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::test;

namespace {

// Scripts are fed with CRLF line ends, so each \n in a literal becomes \r\n before the engine
// reads it.
QString lines(const char* s) {
    return QString::fromUtf8(s).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}
// EXPECT_EQ compares and prints std::string, so a failing check shows the script text rather than
// a QString object.
std::string text(const QString& s) {
    return s.toStdString();
}

// Commands whose every form passes the security gate.
const int kGatedCommands[] = {4, 5, 13, 14, 16, 35, 304};

} // namespace

// Walks both word tables and checks every word the registry does not handle. Empty words are
// skipped, and handled numbers count as runnable.
TEST(Registry, EveryTableWordRunsOrFailsLoudly) {
    // A word without a handler must say so: a command with message 1, a
    // function with message 6, each naming the word.
    for (KtdTableKind table : {KtdTableKind::Command, KtdTableKind::Function}) {
        const KtdTable& rows = ktdTable(int(table));
        for (qsizetype i = 0; i < rows.words.size(); ++i) {
            const QString word = rows.words[i];
            if (word.isEmpty())
                continue;
            // A fresh run for each word, so the boxes hold only that word's messages.
            ScriptRun r;
            // A negative number means the row has no entry the registry could claim, so the word
            // must fail like any unhandled word.
            if (rows.numbers[i] >= 0 && r.ktd.registry().handles(table, rows.numbers[i]))
                continue;
            if (table == KtdTableKind::Command) {
                r.run(word);
                // (A word holding a particle such as に is cut there first.)
                ASSERT_EQ(r.user.boxes.size(), 1) << text(word);
                EXPECT_TRUE(r.user.boxes[0].text.startsWith(QStringLiteral("知らない命令です。")))
                    << text(word);
                EXPECT_TRUE(r.user.boxes[0].text.endsWith(QStringLiteral("［1行目　エラー番号1］")))
                    << text(word);
            } else {
                // Calls the word as a function with one argument and assigns the result, so the
                // lookup failure is raised in an expression.
                r.run(QStringLiteral("Ｘは　") + word + QStringLiteral("（１）"));
                // At least one box, because later boxes may follow the lookup failure. Only the
                // first box is checked.
                ASSERT_GE(r.user.boxes.size(), 1) << text(word);
                EXPECT_TRUE(r.user.boxes[0].text.startsWith(
                    QStringLiteral("「%1」という関数または配列は、見つかりません。").arg(word)))
                    << text(r.user.boxes[0].text);
            }
        }
    }
}

// For each gated number the registry handles, the registry must mark it Gated. With security
// turned off in the system, a run must stop at the security message as its only box.
TEST(Registry, GatedCommandsAskTheGateBeforeAnything) {
    const KtdTable& commands = ktdTable(101);
    for (int number : kGatedCommands) {
        ScriptRun probe;
        if (!probe.ktd.registry().handles(KtdTableKind::Command, number))
            continue;
        EXPECT_EQ(probe.ktd.registry().gateOf(KtdTableKind::Command, number), KtdGate::Gated)
            << number;
        // The word for a number is found through the parallel numbers and words lists of the
        // command table.
        const QString word = commands.words[commands.numbers.indexOf(number)];
        ScriptRun r;
        r.system.security = QStringLiteral("False");
        r.run(QStringLiteral("「x」を　") + word, false);
        ASSERT_EQ(r.user.boxes.size(), 1) << number;
        EXPECT_TRUE(r.user.boxes[0].text.startsWith(QStringLiteral("セキュリティが有効です。")))
            << number;
    }
}

namespace {

// A family from outside the engine: the turtle's direction commands, a
// function, a setting, and a second form of 作 that handles windows.
class RecordingFamily final : public KtdFamily {
public:
    // Log of every call into the family, in call order, for the test to compare.
    QStringList seen;
    int resets = 0;
    // Starts at 90 and goes back to 90 on each reset. Command 700 lowers it, and setting 7 sets it
    // to 90 minus the value.
    double heading = 90;

    void registerRows(KtdRegistry& rows) override {
        // Logs the command word with its object and subtracts the evaluated object. For example,
        // 右へ ９０ takes heading from 90 to 0.
        rows.command(700, [this](KtdContext& k) {
            seen << k.commandWord() + QLatin1Char('|') + k.objectArg();
            heading -= k.evaluateNumber(k.objectArg());
        });
        // The function returns the current heading as text and logs its argument text, which is
        // empty when the word is used without brackets.
        rows.function(205, [this](KtdContext& k, const KtdArguments& a) {
            seen << QStringLiteral("x(") + a.text() + QLatin1Char(')');
            return QString::number(heading);
        });
        rows.setting(7, [this](KtdContext& k, const QString& value) {
            heading = 90 - k.evaluateNumber(value);
        });
        // A command form returns false to let the engine's own form of the same command run. It
        // returns true to claim the call.
        rows.commandForm(3, [this](KtdContext& k) {
            if (!k.objectArg().contains(QStringLiteral("ウィンドウ")))
                return false;
            seen << QStringLiteral("window ") + k.objectArg();
            return true;
        });
    }
    // Called when a run starts with fresh run state, so heading and the reset count show which
    // runs cleared state.
    void reset(KtdContext&) override {
        ++resets;
        heading = 90;
    }
};

} // namespace

TEST(Registry, AFamilyFromOutsideRegistersItsRows) {
    QTemporaryDir dir;
    ScriptRun r;
    // Ownership passes to install, and the reference stays behind so the test can read the log
    // afterwards.
    auto owned = std::make_unique<RecordingFamily>();
    RecordingFamily& family = *owned;
    r.ktd.install(std::move(owned));
    EXPECT_TRUE(r.ktd.registry().handles(KtdTableKind::Command, 700));
    EXPECT_TRUE(r.ktd.registry().handles(KtdTableKind::Setting, 7));

    // Trace: 右へ ９０ gives 0, and 0 is printed. 向きは ３０ gives 90−30=60, and 60 is printed. The window
    // line is claimed by the family. The folder line is refused and falls to the engine.
    const QString out =
        r.run(lines("右へ　９０\nカメの横を表示\n向きは　３０\nアイコンの横（１）を表示\n"
                    "「ウィンドウ１」を　作る\n") +
              QStringLiteral("フォルダ　「%1」を　作る").arg(dir.filePath(QStringLiteral("new"))));
    // The directional form: the command word keeps its へ.
    EXPECT_EQ(text(family.seen.join(QLatin1Char(';'))),
              text(QStringLiteral("右へ|９０;x();x(１);window 「ウィンドウ１」")));
    EXPECT_EQ(text(out), "0\n60\n");
    // The engine's own form of 作 still takes the folders.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("new"))).exists());
    // The run reset the family once at its start.
    EXPECT_EQ(family.resets, 1);
    EXPECT_EQ(family.heading, 60);

    // A run that keeps the run state does not reset the family.
    r.ktd.Run(lines("右へ　１０"), r.system.number, QString(), 1);
    // A final argument of 1 keeps the run state: no reset, and heading goes from 60 to 50.
    EXPECT_EQ(family.resets, 1);
    EXPECT_EQ(family.heading, 50);
    // An empty run through the helper resets again, which restores heading to 90.
    r.run(QString());
    EXPECT_EQ(family.resets, 2);
    EXPECT_EQ(family.heading, 90);
}

// The family calls back into the engine from inside a command, the way an event would arrive while
// the script waits.
TEST(Registry, AFamilyReachesTheEngineThroughItsContext) {
    // A window family keeps the context for events that arrive while the
    // script waits: here アクティブ stands in for a click during 待機.
    struct EventFamily final : KtdFamily {
        KtdContext* context = nullptr;
        QStringList seen;
        void registerRows(KtdRegistry& rows) override {
            // The context is taken while rows are registered and kept for later calls.
            context = &rows.context();
            rows.command(22, [this](KtdContext&) { click(*context); });
        }
        void click(KtdContext& k) {
            // Expected trace: the procedure exists (1) and runs (1). A missing procedure gives 0.
            // After the procedure adds to Ａ, Ａ＊１０ is 30 and Ａ is 3. Ｂ was never set (0). showError
            // returns 1.
            seen << QString::number(k.isProcedure(QStringLiteral("ボタン１をクリック")));
            seen << QString::number(k.callProcedure(QStringLiteral("ボタン１をクリック")));
            seen << QString::number(k.callProcedure(QStringLiteral("無い手順")));
            seen << k.evaluate(QStringLiteral("Ａ＊１０")) << *k.variable(QStringLiteral("Ａ"));
            seen << QString::number(k.variable(QStringLiteral("Ｂ")).has_value());
            bool cancel = false;
            // Goes out through the engine's RunCmd hook, which the test replaces below.
            k.ktd().RunCmd(cancel, QStringLiteral("x"), QStringLiteral("event"));
            seen << QString::number(k.showError(104, 16, QStringLiteral("ボタン９")));
        }
    };
    ScriptRun r;
    auto owned = std::make_unique<EventFamily>();
    EventFamily& family = *owned;
    r.ktd.install(std::move(owned));
    QStringList raised;
    // Records each hook call as command|target, so the family's call shows up as event|x.
    r.ktd.RunCmd = [&](bool&, const QString& target, const QString& command) {
        raised << command + QLatin1Char('|') + target;
    };
    r.run(lines("Ａは　２\n「窓」を　アクティブ\n「end」を表示\n"
                "手順は　ボタン１をクリック\nＡに　足せ\n「clicked」を表示\n終わり"));
    EXPECT_EQ(text(family.seen.join(QLatin1Char(';'))), "1;1;0;30;3;0;1");
    EXPECT_EQ(text(raised.join(QLatin1Char(';'))), "event|x");
    EXPECT_EQ(
        text(r.user.output),
        "clicked\n「ボタン９」と言うオブジェクトは見つかりません。\n［2行目　エラー番号104］\n"
        "end\n");
}

// An unknown setting gives error 102. A 作る form that nobody claims gives error 1. Neither stops
// the run, so after is still printed.
TEST(Registry, UnbuiltSettingsAndFormsFailLoudly) {
    ScriptRun r;
    EXPECT_EQ(text(r.run(lines("色は　赤\n「ボタン」を　作る\n「after」を表示"))),
              "「色」と言う設定は、ありません。\n［1行目　エラー番号102］\n"
              "知らない命令です。\n命令が正しいか確認してください。\n作る\n［2行目　エラー番号1］\n"
              "after\n");
}

namespace {

// The dice and the clock fixed, programs and file changes recorded.
class FixedSystem final : public MemorySystem {
public:
    // A fixed clock. On this date the engine prints weekday number 1 and 日曜日.
    QDateTime moment{QDate(2004, 2, 29), QTime(13, 5, 9)};
    std::vector<quint32> dice;
    QStringList started;
    QStringList changes;
    KtdStartedProgram::Status startStatus = KtdStartedProgram::Status::Started;

    QDateTime now() const override { return moment; }
    // Each new source copies the current dice and starts at the first face, so every run replays
    // the same sequence.
    std::unique_ptr<RandomSource> newRandomSource() override {
        struct Dice final : RandomSource {
            std::vector<quint32> faces;
            size_t next = 0;
            std::uint32_t below(std::uint32_t bound) override {
                // Faces are used in a cycle and reduced modulo the bound. With no faces the source
                // always yields 0.
                return faces.empty() ? 0 : faces[next++ % faces.size()] % bound;
            }
        };
        auto d = std::make_unique<Dice>();
        d->faces = dice;
        return d;
    }
    KtdStartedProgram startProgram(const QString& commandLine, bool wait,
                                   const std::function<bool()>& keepWaiting) override {
        // Waiting starts are marked with " (wait)". The keepWaiting callback is called once, and
        // the fixed id 4242 is returned with the configured status.
        started << commandLine + (wait ? QStringLiteral(" (wait)") : QString());
        if (wait)
            keepWaiting();
        return {startStatus, 4242};
    }
    // Folder and file changes are only recorded, never applied, and always report success.
    bool makeFolder(const QString& path) override {
        changes << QStringLiteral("mkdir ") + path;
        return true;
    }
    bool removeFile(const QString& path) override {
        changes << QStringLiteral("rm ") + path;
        return true;
    }
};

} // namespace

TEST(Ports, TheDateAndTheDiceComeFromThePort) {
    RecordingUser user;
    FixedSystem system;
    system.dice = {3, 5, 0, 1};
    KTD ktd(user, &system);
    // Dice 3 and 5 give 3%6=3 and 5%6=5. Faces 0 and 1 then drive the shuffle. The timer shows
    // seconds since midnight: 13·3600+5·60+9=47109.
    ktd.Run(lines("今を表示\n日付を表示\n時間を表示\n年を表示。曜日を表示。曜日名を表示\n"
                  "タイマーを表示\n乱数（６）を表示\n乱数（６）を表示\n"
                  "Ａは　「a,b,c」\nＡを　ランダムに　並び替え\nＡを表示"),
            system.number, QString(), 0);
    // Shuffling from the last position down: swap(2, 0) then swap(1, 1).
    EXPECT_EQ(text(user.output), "2004/02/29 13:05:09\n2004/02/29\n13:05:09\n2004\n1\n日曜日\n"
                                 "47109\n3\n5\nc,b,a\n");
    // A fresh run takes a fresh source: the same dice again.
    user.output.clear();
    // A new Run draws a new source, so the first face, 3, comes back.
    ktd.Run(lines("乱数（６）を表示"), system.number, QString(), 0);
    EXPECT_EQ(text(user.output), "3\n");
}

TEST(Ports, ProgramsAndFileChangesGoThroughThePort) {
    struct Row {
        const char* script;
        KtdStartedProgram::Status status;
        const char* started;
        const char* output;
    };
    // A start that succeeds leaves the id 4242 in それ. A waiting start prints nothing. NotFound
    // maps to error 201 and NotAProgram to error 209.
    const Row rows[] = {
        {"メモ帳を　起動\nそれを表示", KtdStartedProgram::Status::Started, "notepad.exe", "4242\n"},
        {"「calc」を　起動して待て", KtdStartedProgram::Status::Started, "calc (wait)", ""},
        {"「nothing」を　起動", KtdStartedProgram::Status::NotFound, "nothing",
         "nothingが見つかりません。\n［1行目　エラー番号201］\n"},
        {"「a.txt」を　起動", KtdStartedProgram::Status::NotAProgram, "a.txt",
         "アプリケーション以外のファイルを\"起動\"できません。\na.txt\n［1行目　エラー番号209］\n"},
    };
    for (const Row& row : rows) {
        RecordingUser user;
        FixedSystem system;
        system.startStatus = row.status;
        KTD ktd(user, &system);
        ktd.Run(lines(row.script), system.number, QString(), 0);
        EXPECT_EQ(text(system.started.join(QLatin1Char(';'))), row.started) << row.script;
        EXPECT_EQ(text(user.output), row.output) << row.script;
    }

    RecordingUser user;
    FixedSystem system;
    KTD ktd(user, &system);
    ktd.Run(lines("フォルダ　「a/b」を　作る\n使うファイルは　「u.tmp」"), system.number, QString(),
            0);
    // Files named through 使うファイルは are removed through the port, after the folder was made through
    // it, giving the two recorded changes in that order.
    ktd.DeleteUsedFiles();
    EXPECT_EQ(text(system.changes.join(QLatin1Char(';'))), "mkdir a/b;rm u.tmp");
    EXPECT_EQ(text(user.output), "");
}

// The replay viewer over the numbered backups, and `lumiplay --replay`:
// both give exactly the pictures `lumiplay --render` gives for each file.

#include "FieldStates.h"
#include "WindowHarness.h"
#include "client/engine/BattleState.h"
#include "client/ui/frmReplay.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>

namespace lumi {
namespace {

// Result of one run of the lumiplay program. exitCode starts at -1, and `err` keeps stderr so that
// a failed expectation can print it.
struct ProgramRun {
    int exitCode = -1;
    QByteArray err;
};

// Runs the lumiplay binary from LUMI_BIN_DIR with the given arguments and waits at most 120000 ms
// (two minutes) for it to finish. Only the exit code and stderr are returned; stdout is not read.
ProgramRun lumiplay(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(LUMI_BIN_DIR "/lumiplay"), args);
    p.waitForFinished(120000);
    return {p.exitCode(), p.readAllStandardError()};
}

// The picture `lumiplay --render` gives for a state file.
QImage rendered(const QString& state, const QString& root) {
    // The picture is written next to the state file with ".render.png" appended, so "a.lms" gives
    // "a.lms.render.png".
    const QString png = state + QStringLiteral(".render.png");
    const ProgramRun r =
        lumiplay({QStringLiteral("--render"), state, png, QStringLiteral("--root"), root});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Both sides of every comparison are converted to Format_RGB32. That way QImage's == compares
    // pixels, and a difference in pixel format alone cannot fail it.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// Writes the serialized state and returns the path, so that calls can sit inline, as in the
// `files` array below. A failed open is recorded as a test failure, but the write is still
// attempted.
QString save(const QString& path, const BattleData& data) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(WriteBattleState(data));
    return path;
}

// Every turn differs in turn number, own stones and memo. For example, turn(2) gives Stone 2 and
// "SecurityLevel:2", because 2 % 3 is 2, while turn(3) gives "SecurityLevel:0".
BattleData turn(int n, const char* enemy = "Bob") {
    BattleData d = test::MidBattle();
    d.TurnNumber = std::int16_t(n);
    d.Enemy.PlayerName = QString::fromUtf8(enemy);
    d.Own.Stone = std::int16_t(n); // each turn draws differently
    d.Memo = QStringLiteral("nowplay:s\r\nSecurityLevel:%1\r\n").arg(n % 3);
    return d;
}

// The file names carry a time, a turn number and first or second move. The three files from 10:00
// to 10:07 are turns 1 to 3 against Bob, and the 11:00 file starts a battle against Cid. The test
// expects two battles, with Cid's listed first.
TEST(ReplayViewer, ListsBattlesNewestFirstAndStepsThroughThem) {
    test::SampleInstallation inst;
    const QString backups = inst.root + QStringLiteral("/StatBkup/");
    QDir().mkpath(backups);
    save(backups + QStringLiteral("26-12-13-10-00-1-先攻.lms"), turn(1));
    save(backups + QStringLiteral("26-12-13-10-03-2-後攻.lms"), turn(2));
    save(backups + QStringLiteral("26-12-13-10-07-3-先攻.lms"), turn(3));
    save(backups + QStringLiteral("26-12-13-11-00-1-先攻.lms"), turn(1, "Cid"));
    // Named like a later turn of the 11:00 battle but not a state file. The viewer must count it
    // as unreadable rather than list it.
    QFile junk(backups + QStringLiteral("26-12-13-11-05-2-後攻.lms"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("broken");
    junk.close();

    test::Window w(inst.root);
    // Reachable without any connection, unlike the battle's own entries.
    EXPECT_TRUE(w.window->mnuBattle->menuAction()->isEnabled());
    EXPECT_TRUE(w.window->mnuBattleReplay->isEnabled());
    // Saving an LMS file needs a running battle, so it stays disabled here.
    EXPECT_FALSE(w.window->mnuBattleSaveLMS->isEnabled());
    w.window->mnuBattleReplay->trigger();
    frmReplay* r = w.window->replayWindow();
    ASSERT_NE(r, nullptr);
    // Loaded() is polled with waitFor instead of being checked once after the trigger.
    ASSERT_TRUE(test::waitFor([&] { return r->Loaded(); }));
    EXPECT_EQ(r->windowTitle(), QStringLiteral("バトルの再生"));
    ASSERT_EQ(r->lstBattles->count(), 2);
    EXPECT_TRUE(r->lstBattles->item(0)->text().contains(QStringLiteral("Ann vs Cid")));
    EXPECT_TRUE(r->lblStatus->text().contains(QStringLiteral("読めないファイル 1 件")));
    EXPECT_EQ(r->CurrentBattle(), 0);

    // Row 1 is the older battle against Bob, with three frames. Choosing it starts at frame 0,
    // which also disables "previous".
    r->lstBattles->setCurrentRow(1);
    EXPECT_EQ(r->CurrentFrame(), 0);
    EXPECT_FALSE(r->cmdPrevious->isEnabled());
    // The label shows the turn number, then the 1-based frame and the frame count.
    EXPECT_EQ(r->lblTurn->text(), QStringLiteral("1 ターン目  (1 / 3)"));
    EXPECT_EQ(r->lblPlayers->text(), QStringLiteral("上：Bob    下：Ann"));
    r->cmdNext->click();
    EXPECT_EQ(r->CurrentFrame(), 1);
    EXPECT_EQ(r->sldTurn->value(), 1);
    // Frame 1 is turn(2), so its memo reads SecurityLevel:2. The stored CR LF pairs appear as
    // plain line feeds in the text box.
    EXPECT_EQ(r->txtMemo->toPlainText(), QStringLiteral("nowplay:s\nSecurityLevel:2\n"));
    r->cmdLast->click();
    EXPECT_EQ(r->CurrentFrame(), 2);
    EXPECT_FALSE(r->cmdNext->isEnabled());
    EXPECT_FALSE(r->cmdLast->isEnabled());
    // The slider and the buttons drive the same frame index.
    r->sldTurn->setValue(0);
    EXPECT_EQ(r->CurrentFrame(), 0);
    // Back to the last frame, the 10:07 file, for the picture comparison below.
    r->cmdLast->click();

    // The frame shown is --render's picture of the same file.
    const QString third = backups + QStringLiteral("26-12-13-10-07-3-先攻.lms");
    EXPECT_TRUE(r->FrameImage().convertToFormat(QImage::Format_RGB32) ==
                rendered(third, inst.root));
    r->close();
}

// A battle on the server with numbered backups, then watched again.
TEST(ReplayViewer, StepsThroughTheServersOwnBackups) {
    // AutoBackup 2 is the combo entry that saves numbered files in StatBkup; the settings test
    // checks that caption.
    test::SampleInstallation inst;
    test::Window w(inst.root);
    w.core->Settings().AutoBackup = 2;
    w.battle(test::MidBattle(), true);
    for (int t = 1; t <= 3; ++t) {
        w.core->Data().TurnNumber = std::int16_t(t);
        w.core->Data().Own.Stone = std::int16_t(t);
        // Each call adds one numbered file. Turn and stones change between calls, so the three
        // frames differ.
        w.core->Engine().BackupBattleState();
    }
    EXPECT_EQ(StateFilesIn(w.startup.Paths().StatBkupPath).size(), 3);
    // Calls the slot directly, where the first test went through the menu action.
    w.window->mnuBattleReplay_Click();
    frmReplay* r = w.window->replayWindow();
    ASSERT_TRUE(test::waitFor([&] { return r->Loaded(); }));
    ASSERT_EQ(r->Battles().size(), 1);
    ASSERT_EQ(r->Battles()[0].frames.size(), 3);
    for (int t = 1; t <= 3; ++t) {
        // The memo is the same on every frame because the loop changes only turn and stones. Each
        // click moves one frame on.
        EXPECT_EQ(r->CurrentFrame(), t - 1);
        EXPECT_EQ(r->lblTurn->text(), QStringLiteral("%1 ターン目  (%1 / 3)").arg(t));
        EXPECT_EQ(r->txtMemo->toPlainText(), QStringLiteral("nowplay:s\nSecurityLevel:0\n"));
        r->cmdNext->click();
    }
    r->close();
}

// Files a, b and c hold turns 7, 2 and 2. Frames must come out by turn number, not by file name.
TEST(ReplayCommand, FramesInTurnOrderEqualToRender) {
    test::SampleInstallation inst;
    QTemporaryDir dir;
    const QString states = dir.filePath(QStringLiteral("states"));
    QDir().mkpath(states);
    // Names against the turn order; one broken file is passed over.
    BattleData second = turn(2, "Cid");
    // Makes c's picture differ from b's, so that the two turn-2 frames can't pass if swapped.
    second.Enemy.Stone = 1;
    const QString files[] = {save(states + QStringLiteral("/a.lms"), turn(7)),
                             save(states + QStringLiteral("/b.lms"), turn(2)),
                             save(states + QStringLiteral("/c.lms"), second)};
    QFile junk(states + QStringLiteral("/d.lms"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("broken");
    junk.close();

    // Frames are written as prefix plus a 4-digit, 1-based index, for example
    // "out/frame-0001.png".
    const QString prefix = dir.filePath(QStringLiteral("out/frame-"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    const ProgramRun r =
        lumiplay({QStringLiteral("--replay"), states, prefix, QStringLiteral("--root"), inst.root});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // b (turn 2), c (turn 2), a (turn 7).
    const QString order[] = {files[1], files[2], files[0]};
    for (int i = 0; i < 3; ++i) {
        // arg(i + 1, 4, 10, '0') pads to four digits, so i = 0 gives "0001".
        const QString frame = prefix + QStringLiteral("%1.png").arg(i + 1, 4, 10, QLatin1Char('0'));
        const QImage got = QImage(frame).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(got.isNull()) << frame.toStdString();
        EXPECT_TRUE(got == rendered(order[i], inst.root)) << frame.toStdString();
    }
    // Only three readable files exist, so the broken d.lms must not produce a fourth frame.
    EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("0004.png")));

    // No readable state file: 1 and a message.
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    // "empty" holds only the broken file, and "missing" is never created; both cases must exit
    // with 1.
    QFile::copy(states + QStringLiteral("/d.lms"), empty + QStringLiteral("/d.lms"));
    for (const QString& folder : {empty, dir.filePath(QStringLiteral("missing"))}) {
        const ProgramRun none = lumiplay({QStringLiteral("--replay"), folder, prefix});
        EXPECT_EQ(none.exitCode, 1) << folder.toStdString();
        EXPECT_TRUE(none.err.contains("no readable battle state file")) << none.err.toStdString();
    }
    // Without an output prefix the command exits with 2, which sets it apart from the "nothing
    // readable" case.
    EXPECT_EQ(lumiplay({QStringLiteral("--replay"), states}).exitCode, 2);
}

} // namespace
} // namespace lumi

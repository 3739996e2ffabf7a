// Replays from state files: the order of a folder's files, the time in a
// numbered backup's name, and backups grouped into battles.
#include "client/engine/BattleReplay.h"

#include "client/engine/BattleState.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lumi {
namespace {

// Builds a battle from the empty template, setting only the two player names, the turn and a rule
// text. Frames built from equal arguments share the template's deck, so grouping treats them as
// the same players with the same deck.
BattleData battle(const char* own, const char* enemy, int turn) {
    BattleData d = EmptyBattleData();
    d.Own.PlayerName = QString::fromUtf8(own);
    d.Enemy.PlayerName = QString::fromUtf8(enemy);
    d.TurnNumber = std::int16_t(turn);
    d.RuleText = QStringLiteral("Name:Sr ルール\r\nClass:Sr\r\nExRule:\r\n");
    return d;
}

// ASSERT_TRUE inside a void helper returns only from this helper when the open fails, so the
// calling test carries on and its later checks report the missing file.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Keeps only the text after the last '/', so expectations stay independent of the temporary
// folder's path.
QStringList names(const QList<ReplayFrame>& frames) {
    QStringList out;
    for (const ReplayFrame& f : frames)
        out.append(f.path.section(u'/', -1));
    return out;
}

TEST(BattleReplay, FolderFilesInTurnOrderThenByName) {
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("b.lms")), WriteBattleState(battle("A", "B", 2)));
    write(dir.filePath(QStringLiteral("a.lms")), WriteBattleState(battle("A", "B", 2)));
    write(dir.filePath(QStringLiteral("c.lms")), WriteBattleState(battle("A", "B", 1)));
    write(dir.filePath(QStringLiteral("UPPER.LMS")), WriteBattleState(battle("A", "B", 3)));
    write(dir.filePath(QStringLiteral("junk.lms")), QByteArray("not a battle"));
    write(dir.filePath(QStringLiteral("notes.txt")), WriteBattleState(battle("A", "B", 0)));

    const QStringList files = StateFilesIn(dir.path());
    // Five files: the four battle files plus junk.lms. notes.txt holds a valid state but is left
    // out, so the choice goes by extension, and UPPER.LMS shows that the match ignores letter
    // case.
    EXPECT_EQ(files.size(), 5);
    QStringList unreadable;
    int calls = 0;
    const QList<ReplayFrame> frames =
        ReadReplayFrames(files, &unreadable, [&](int done, int total) {
            ++calls;
            EXPECT_EQ(done, calls);
            EXPECT_EQ(total, 5);
            return true;
        });
    // c.lms comes first at turn 1, then the two turn-2 files by name (a before b), then UPPER.LMS
    // at turn 3; junk.lms gives no frame.
    EXPECT_EQ(names(frames), (QStringList{"c.lms", "a.lms", "b.lms", "UPPER.LMS"}));
    EXPECT_EQ(unreadable, QStringList{dir.filePath(QStringLiteral("junk.lms"))});
    EXPECT_EQ(calls, 5);
    // Stopping early keeps what was read.
    EXPECT_EQ(ReadReplayFrames(files, nullptr, [](int, int) { return false; }).size(), 1);
    // A folder that does not exist lists no files, so no frames come back; the one-argument call
    // leaves out both the unreadable list and the callback.
    EXPECT_TRUE(ReadReplayFrames(StateFilesIn(dir.filePath(QStringLiteral("none")))).isEmpty());
}

TEST(BattleReplay, TimeInANumberedBackupName) {
    struct Case {
        const char* name;
        QDateTime time;
    };
    // A name is split into two-digit year, month, day, hour and minute, then a number and a move
    // word. A month of 13, an hour of 24, a move word other than 先攻 or 後攻, or a name without these
    // fields gives an invalid QDateTime.
    const Case cases[] = {
        {"26-12-13-10-05-3-後攻.lms", QDateTime(QDate(2026, 12, 13), QTime(10, 5))},
        {"07-01-02-23-59-12-先攻.lms", QDateTime(QDate(2007, 1, 2), QTime(23, 59))},
        {"26-13-13-10-05-3-後攻.lms", QDateTime()}, // no 13th month
        {"26-12-13-24-05-3-後攻.lms", QDateTime()},
        {"26-12-13-10-05-3-中攻.lms", QDateTime()},
        {"backup.lms", QDateTime()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackupNameTime(QString::fromUtf8(c.name)), c.time) << c.name;
    // The names the automatic backup writes.
    const QDateTime written(QDate(2026, 3, 4), QTime(5, 6));
    // A name made by NumberedBackupName parses back to the same minute, so the parser follows the
    // writer's format.
    EXPECT_EQ(BackupNameTime(NumberedBackupName(written, 3, false)), written);
}

TEST(BattleReplay, BackupsGroupedIntoBattlesNewestFirst) {
    const auto at = [](int h, int m) { return QDateTime(QDate(2026, 12, 13), QTime(h, m)); };
    // Every frame lives under "/b/" so names() strips it; the time is given directly, so these
    // names need no backup format.
    const auto frame = [](const char* name, BattleData d, QDateTime when) {
        return ReplayFrame{QStringLiteral("/b/") + QString::fromLatin1(name), std::move(d), when};
    };
    // Same players and turn as the a-frames, differing only in deck name, so only the deck can set
    // it apart.
    BattleData otherDeck = battle("Ann", "Bob", 2);
    otherDeck.Own.DeckDefaultData.DeckName = QStringLiteral("別のデッキ");
    const QList<ReplayFrame> frames{
        // Given out of order: grouping follows the times.
        frame("a3", battle("Ann", "Bob", 3), at(10, 4)),
        frame("a1", battle("Ann", "Bob", 1), at(10, 0)),
        frame("a2", battle("Ann", "Bob", 2), at(10, 0)),  // same minute: by turn
        frame("a2b", battle("Ann", "Bob", 3), at(10, 5)), // a turn saved twice stays
        // The same players again from turn 1: a new battle.
        frame("b1", battle("Ann", "Bob", 1), at(11, 0)),
        frame("b2", battle("Ann", "Bob", 2), at(11, 1)),
        // Another opponent, or another deck: new battles.
        frame("c5", battle("Ann", "Cid", 5), at(12, 0)),
        frame("d2", otherDeck, at(12, 30)),
    };
    // Frames are ordered by time, and by turn within one minute. A repeated turn stays in its
    // battle, while a return to turn 1, another opponent or another deck starts a new one; battles
    // come newest first.
    const QList<ReplayBattle> battles = GroupReplayBattles(frames);
    ASSERT_EQ(battles.size(), 4);
    EXPECT_EQ(names(battles[0].frames), QStringList{"d2"});
    EXPECT_EQ(names(battles[1].frames), QStringList{"c5"});
    EXPECT_EQ(names(battles[2].frames), (QStringList{"b1", "b2"}));
    // a1 precedes a2 because both carry the same minute and a1 has the lower turn. a2b repeats
    // turn 3 at a later minute, so it follows a3 in the same battle.
    EXPECT_EQ(names(battles[3].frames), (QStringList{"a1", "a2", "a3", "a2b"}));
    // The title holds the first frame's time as yy/MM/dd hh:mm, both player names, the turn range
    // from first to last frame and the frame count.
    EXPECT_EQ(battles[2].title(),
              QStringLiteral("26/12/13 11:00  Ann vs Bob  (1～2 ターン, 2 件)"));
    // An empty frame list gives no battles.
    EXPECT_TRUE(GroupReplayBattles({}).isEmpty());
}

} // namespace
} // namespace lumi

/*
 * Lists saved battle state files in a folder, reads each into a replay frame stamped with a time,
 * and splits the frames into battles. The time comes from a backup-style file name when it parses,
 * otherwise from the file's modification time. ReadReplayFrames returns frames ordered by turn.
 * GroupReplayBattles re-sorts them by time and returns the battles newest first.
 */
#include "client/engine/BattleReplay.h"

#include "client/engine/BattleState.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace lumi {

QStringList StateFilesIn(const QString& dir) {
    QStringList files;
    const QDir folder(dir);
    // Only names ending in .lms, in any letter case, are kept, in name order.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        if (name.endsWith(QLatin1String(".lms"), Qt::CaseInsensitive))
            files.append(folder.filePath(name));
    return files;
}

// The two-digit year is read as 2000 plus its value; the signed number and the side marker must be
// present but are not used. An impossible month or hour gives an invalid QDateTime, so the caller
// falls back to the modification time.
QDateTime BackupNameTime(const QString& fileName) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d\\d)-(\\d\\d)-(\\d\\d)-(\\d\\d)-(\\d\\d)-(-?\\d+)-(先攻|後攻)\\.lms$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(2000 + m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

// unreadable may be null, in which case failed files are simply skipped. The sort is stable,
// ordering by turn number and then by file name.
QList<ReplayFrame> ReadReplayFrames(const QStringList& files, QStringList* unreadable,
                                    const ReplayProgress& progress) {
    QList<ReplayFrame> frames;
    for (int i = 0; i < files.size(); ++i) {
        StateReadResult read = ReadBattleStateFile(files[i]);
        if (read.data) {
            const QFileInfo info(files[i]);
            QDateTime written = BackupNameTime(info.fileName());
            if (!written.isValid())
                written = info.lastModified();
            frames.append({files[i], std::move(*read.data), written});
        } else if (unreadable) {
            unreadable->append(files[i]);
        }
        // progress gets the count handled so far and the total. Returning false stops after the
        // current file and keeps the frames already read.
        if (progress && !progress(i + 1, int(files.size())))
            break;
    }
    std::stable_sort(frames.begin(), frames.end(), [](const ReplayFrame& a, const ReplayFrame& b) {
        if (a.data.TurnNumber != b.data.TurnNumber)
            return a.data.TurnNumber < b.data.TurnNumber;
        return QFileInfo(a.path).fileName() < QFileInfo(b.path).fileName();
    });
    return frames;
}

namespace {

// Frames belong to one battle only when both player names, both deck names and the rule text all
// match.
bool sameBattle(const BattleData& a, const BattleData& b) {
    return a.Own.PlayerName == b.Own.PlayerName && a.Enemy.PlayerName == b.Enemy.PlayerName &&
           a.Own.DeckDefaultData.DeckName == b.Own.DeckDefaultData.DeckName &&
           a.Enemy.DeckDefaultData.DeckName == b.Enemy.DeckDefaultData.DeckName &&
           a.RuleText == b.RuleText;
}

} // namespace

QString ReplayBattle::title() const {
    // The turn range in the title comes from the first and last frames, so it relies on them being
    // in turn order.
    if (frames.isEmpty())
        return QString();
    const BattleData& d = frames.first().data;
    return started().toString(QStringLiteral("yy/MM/dd HH:mm")) + QStringLiteral("  ") +
           d.Own.PlayerName + QStringLiteral(" vs ") + d.Enemy.PlayerName + QStringLiteral("  (") +
           QString::number(frames.first().data.TurnNumber) + QStringLiteral("～") +
           QString::number(frames.last().data.TurnNumber) + QStringLiteral(" ターン, ") +
           QString::number(frames.size()) + QStringLiteral(" 件)");
}

QList<ReplayBattle> GroupReplayBattles(QList<ReplayFrame> frames) {
    std::stable_sort(frames.begin(), frames.end(), [](const ReplayFrame& a, const ReplayFrame& b) {
        if (a.written != b.written)
            return a.written < b.written;
        if (a.data.TurnNumber != b.data.TurnNumber)
            return a.data.TurnNumber < b.data.TurnNumber;
        return QFileInfo(a.path).fileName() < QFileInfo(b.path).fileName();
    });
    QList<ReplayBattle> battles;
    for (ReplayFrame& f : frames) {
        // A drop in turn number starts a new battle even when the players and decks match, so a
        // rematch is split from the game before it.
        if (battles.isEmpty() || !sameBattle(battles.last().frames.last().data, f.data) ||
            f.data.TurnNumber < battles.last().frames.last().data.TurnNumber)
            battles.append(ReplayBattle{});
        battles.last().frames.append(std::move(f));
    }
    // The battles were built oldest first, so reversing puts the latest battle first.
    std::reverse(battles.begin(), battles.end());
    return battles;
}

} // namespace lumi

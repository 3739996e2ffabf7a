#pragma once
// Battles replayed from their state files: the files of one folder in the
// order of their turns, and the automatic numbered backups grouped into the
// battles they were written for.

#include "client/engine/BattleData.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumi {

struct ReplayFrame {
    QString path;
    BattleData data;
    // When the file was written: the time in a numbered backup's name, or
    // the file's modification time.
    QDateTime written;
};

// Called after each file read with (files read, files in all); false stops
// the reading (what was read so far is returned).
using ReplayProgress = std::function<bool(int done, int total)>;

// The battle state files ("*.lms", any letter case) of `dir`; not its
// sub-folders.
QStringList StateFilesIn(const QString& dir);

// Reads `files`; the readable ones in the order of the turn number each
// holds, then by file name. Unreadable files go to `unreadable`.
QList<ReplayFrame> ReadReplayFrames(const QStringList& files, QStringList* unreadable = nullptr,
                                    const ReplayProgress& progress = {});

// The time in a numbered backup's name ("yy-mm-dd-hh-nn-" + turn + "-" +
// "先攻" or "後攻" + ".lms"); invalid for any other name.
QDateTime BackupNameTime(const QString& fileName);

struct ReplayBattle {
    QList<ReplayFrame> frames; // in the order of play
    QDateTime started() const { return frames.isEmpty() ? QDateTime() : frames.first().written; }
    QDateTime last() const { return frames.isEmpty() ? QDateTime() : frames.last().written; }
    // "yy/MM/dd hh:mm  自分 vs 相手  (first–last ターン, n 件)"
    QString title() const;
};

// Groups backups into battles: in the order they were written, a file
// belongs to the battle before it when both hold the same two players,
// decks and rule and its turn number is not below the one before; anything
// else starts a new battle. Newest battle first.
QList<ReplayBattle> GroupReplayBattles(QList<ReplayFrame> frames);

} // namespace lumi

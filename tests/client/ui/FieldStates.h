#pragma once
// Prepared battle records for the field tests, over the sample
// installation's cards: one before any battle, one in the middle of a
// battle with every kind of area on both sides.

#include "client/engine/BattleData.h"

namespace lumi::test {

// The record the window holds before any battle: nothing ever filled.
inline BattleData BeforeAnyBattle() {
    return BattleData{};
}

// Own side (moved first): master MASTER002 with a status, HP 7, 3 stones;
// area 1 open AK001 Lv2 HP3 charging, area 2 face down, area 3 open AK003
// acted with a shield, area 4 empty. Opponent: master MASTER004 at full HP,
// 12 stones; area 1 open AK002 (no bitmap: the substitute picture) Lv1 HP4
// poisoned, area 2 open KR006 Lv3 HP5 acted, area 3 face down, area 4 empty.
inline BattleData MidBattle() {
    BattleData d = EmptyBattleData();
    d.TurnNumber = 5;
    d.RuleText = QStringLiteral("Name:Sr ルール\r\nClass:Sr\r\nExRule:\r\n");
    SideData& own = d.Own;
    own.PlayerName = QStringLiteral("Ann");
    own.DeckDefaultData.Master = QStringLiteral("MASTER002");
    own.DeckDefaultData.DeckName = QStringLiteral("霧の陣");
    own.IsFirst = true;
    own.MasterHP = 7;
    own.Stone = 3;
    own.MasterStatus = QStringLiteral("009");
    own.Hand = {QStringLiteral("AK013"), QStringLiteral("AK004"), QStringLiteral("AK006")};
    own.Deck = {QStringLiteral("AK005"), QStringLiteral("AK007"), QStringLiteral("AK008"),
                QStringLiteral("AK009"), QStringLiteral("AK010"), QStringLiteral("AK011"),
                QStringLiteral("AK012"), QStringLiteral("AK014"), QStringLiteral("AK015"),
                QStringLiteral("AK016"), QStringLiteral("AK017")};
    own.Trash = {QStringLiteral("AK018")};
    own.Monster(1) = {QStringLiteral("AK001"), true, 2, 3, QStringLiteral("001")};
    own.Monster(2) = {QStringLiteral("AK006"), false, 1, 0, QString()};
    own.Monster(3) = {QStringLiteral("AK003"), true, 1, 4, QStringLiteral("000/002")};
    SideData& enemy = d.Enemy;
    enemy.PlayerName = QStringLiteral("Bob");
    enemy.DeckDefaultData.Master = QStringLiteral("MASTER004");
    enemy.DeckDefaultData.DeckName = QStringLiteral("暁");
    enemy.MasterHP = 10;
    enemy.Stone = 12;
    enemy.Hand = {QStringLiteral("KR001"), QStringLiteral("KR002")};
    enemy.Deck = {QStringLiteral("KR003"), QStringLiteral("KR004")};
    enemy.Monster(1) = {QStringLiteral("AK002"), true, 1, 4, QStringLiteral("006")};
    enemy.Monster(2) = {QStringLiteral("KR006"), true, 3, 5, QStringLiteral("000")};
    enemy.Monster(3) = {QStringLiteral("KR008"), false, 1, 0, QString()};
    return d;
}

} // namespace lumi::test

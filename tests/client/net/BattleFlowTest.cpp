// A whole battle between sessions on loopback: the offer, janken, the deal,
// turns, every family of operations and the special ones, with the server,
// the opponent and two viewers holding the same table after every step;
// then hand viewing, ending, the opponent leaving and resuming.
#include "CoreHarness.h"
#include "carddata/Rules.h"
#include "common/Cp932.h"

#include <QFile>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::test;

namespace {

// Resolved under the sample installation's deck folder by deckPath; both the offering and the
// accepting dialogs load this one file.
const QString DeckFile = QStringLiteral("kirinami_sr.ini");

QString deckPath() {
    return InstallPaths::fromAppPath(SampleRoot()).DeckPath + DeckFile;
}

// The server's dialog: opponent, rule, deck and first-move choice, confirmed.
std::function<void(frmBattleSetting&)> offerDialog(const QString& opponent, int choice,
                                                   const QString& rule = RuleOfficialSr) {
    return [=](frmBattleSetting& d) {
        // indexOf gives -1 for a name not in the list, which leaves no opponent chosen; the
        // "nobody" offer relies on this.
        d.cboBattlerList.ListIndex = int(d.cboBattlerList.Items.indexOf(opponent));
        // Clicks every rule entry whose Id equals the wanted rule, so the dialog's own click
        // handler applies it.
        for (int i = 0; i < d.RuleChoices.size(); ++i)
            if (d.RuleChoices[i].Id == rule)
                d.cboRule_Click(i);
        if (d.cmdBrowseDeckEnabled)
            d.DeckChosen(deckPath());
        d.SelectJanken(choice);
        // cmdOK_Click returns false when the dialog refuses, as with a deck that fails the rule or
        // no opponent chosen; cancelling then closes the dialog instead of leaving it open.
        if (!d.cmdOK_Click())
            d.cmdCancel_Click();
    };
}

std::function<void(frmBattleSetting&)> acceptDialog(int hand) {
    return [=](frmBattleSetting& d) {
        if (d.cmdBrowseDeckEnabled)
            d.DeckChosen(deckPath());
        // The janken box is set only when enabled, because a fixed first move on the server's side
        // disables it on the client.
        if (d.cboJanken.Enabled)
            d.cboJanken.ListIndex = hand;
        if (!d.cmdOK_Click())
            d.cmdCancel_Click();
    };
}

// Returns the hand position of the first KindF or KindB card, or -1 when the hand holds none;
// callers assert it exists before placing it.
int firstMonsterInHand(const SideData& side) {
    for (int i = 0; i < side.Hand.size(); ++i)
        if (const CardData* c = SampleCards().find(side.Hand[i]))
            if (c->CardType == KindF || c->CardType == KindB)
                return i;
    return -1;
}

// Fixture with one server s, the opponent o and two viewers, all joined in SetUp; each step's
// result is checked on all four tables.
struct Table : ::testing::Test {
    Session s, o, v1, v2;

    void SetUp() override {
        s.serve(QStringLiteral("S"));
        o.join(s, QStringLiteral("O"));
        v1.join(s, QStringLiteral("V1"));
        v2.join(s, QStringLiteral("V2"));
        // Boxes without a scripted answer get Yes, so confirmations raised during a step do not
        // stall it.
        for (Session* x : {&s, &o, &v1, &v2})
            x->ports.fallback = BoxResult::Yes;
        // Unless a case sets its own, the opponent accepts any offer with hand 2.
        o.ports.onBattleSetting = acceptDialog(2);
    }

    // The server's and opponent's tables must be mirror images, and each viewer must hold exactly
    // the opponent's table, so viewers see the battle from the opponent's side.
    bool alike() const {
        return Mirrored(s.core->Data(), o.core->Data()) &&
               SameTable(o.core->Data(), v1.core->Data()) &&
               SameTable(o.core->Data(), v2.core->Data());
    }

    // Runs one step and waits until every copy of the table agrees again.
    void step(const char* what, const std::function<void()>& op,
              const std::function<bool()>& done = {}) {
        op();
        // The optional done predicate names a visible effect of the step. alike() can already hold
        // before the step's message arrives, so waiting on alike() alone could pass too early. The
        // ASSERT returns only from step, and `what` labels the failure.
        ASSERT_TRUE(waitFor([&] { return (!done || done()) && alike(); })) << what;
    }

    // Sets both dialogs, sends the offer and waits until turn 1 has begun: both viewers in view
    // mode, exactly one player with the move, and all tables agreeing.
    void start(int serverChoice, int clientHand) {
        o.ports.onBattleSetting = acceptDialog(clientHand);
        s.ports.onBattleSetting = offerDialog(QStringLiteral("O"), serverChoice);
        s.core->OfferBattle();
        ASSERT_TRUE(waitFor([&] {
            return s.core->Data().TurnNumber == 1 && v1.core->State().ViewMode &&
                   v2.core->State().ViewMode &&
                   (s.core->State().MyTurn || o.core->State().MyTurn) && alike();
        }));
    }
};

} // namespace

TEST_F(Table, WholeBattleKeepsEveryTableAlike) {
    // The server plays チョキ against the client's パー and wins.
    start(1, 2); // チョキ against パー: the server moves first
    EXPECT_TRUE(s.ports.chat.contains(QStringLiteral("S[チョキ]：[パー]O")));
    EXPECT_TRUE(v1.ports.chat.contains(QStringLiteral("S(サーバー)先攻です")));
    EXPECT_TRUE(v1.ports.chat.contains(QStringLiteral("観覧モードです。")));
    EXPECT_FALSE(o.core->State().ViewMode);
    // The hand of five also shows the opponent's copy agreed before any draw.
    EXPECT_EQ(s.core->Data().Own.Hand.size(), 5); // no draw on the first player's first turn
    EXPECT_EQ(s.core->Data().Own.Stone, 3);
    EXPECT_EQ(v1.core->Data().Enemy.DeckDefaultData.DeckName,
              s.core->Data().Own.DeckDefaultData.DeckName);
    // The opponent never receives vwhand.
    for (const QString& line : o.ports.debug)
        EXPECT_FALSE(line.startsWith(QStringLiteral("Receive C> vwhand")));

    BattleEngine& se = s.core->Engine();
    BattleEngine& oe = o.core->Engine();
    step(
        "draw", [&] { se.DrawOneCard(); }, [&] { return o.core->Data().Enemy.Hand.size() == 6; });
    step(
        "stones",
        [&] {
            // ChangeAmount is the count StoneUp adds: 3 + 2 gives the 5 stones v2 then sees on the
            // server's side.
            s.core->State().ChangeAmount = 2;
            se.StoneUp();
        },
        [&] { return v2.core->Data().Enemy.Stone == 5; });
    const int monster = firstMonsterInHand(s.core->Data().Own);
    ASSERT_GE(monster, 0);
    // v1 sees the server as its enemy, so the placed card appears in v1's enemy area 1.
    step(
        "place", [&] { se.PlaceCard(monster, 1); },
        [&] { return !v1.core->Data().Enemy.Monster(1).CardID.isEmpty(); });
    step("level", [&] {
        // SelectedTarget picks the area that SetMonsterLevel, SetMonsterHP and ToggleActed act on,
        // so it is set before each of these steps.
        s.core->State().SelectedTarget = 1;
        se.SetMonsterLevel(2);
    });
    step(
        "hp",
        [&] {
            s.core->State().SelectedTarget = 1;
            se.SetMonsterHP(3);
        },
        [&] { return o.core->Data().Enemy.Monster(1).HP == 3; });
    step("acted", [&] {
        s.core->State().SelectedTarget = 1;
        se.ToggleActed();
    });
    step(
        "master damage",
        [&] {
            // With amount 1, v1 then sees the server's master HP at 4.
            s.core->State().ChangeAmount = 1;
            se.Damage();
        },
        [&] { return v1.core->Data().Enemy.MasterHP == 4; });
    step("dice", [&] { se.RollDice(); });
    // Scripts the reorder dialog opened by SpecialShuffle: own deck, execute, then OK. It is set
    // before the step that opens the dialog.
    s.ports.onCmac = [](frmCmacNarabekae& d) {
        d.optSelf = true;
        d.cmdExecute_Click();
        d.cmdOK_Click();
    };
    const CardList deckBefore = s.core->Data().Own.Deck;
    step("special shuffle", [&] { se.SpecialShuffle(); });
    // The deck order differs from before, so the shuffle really took effect rather than only being
    // announced.
    EXPECT_NE(s.core->Data().Own.Deck, deckBefore);
    step(
        "turn end", [&] { se.TurnEnd(); }, [&] { return o.core->State().MyTurn; });
    EXPECT_FALSE(s.core->State().MyTurn);
    // Ending the first player's turn leaves the number at 1; it becomes 2 only when the second
    // player ends.
    EXPECT_EQ(s.core->Data().TurnNumber, 1);
    // The second player draws at its turn start, going from 5 to 6 cards.
    EXPECT_EQ(o.core->Data().Own.Hand.size(), 6); // the second player draws at its turn start
    EXPECT_TRUE(v2.ports.chat.contains(QStringLiteral("Oの1ターン開始")));

    // The opponent's operations reach the server, which relays them mirrored.
    const int oMonster = firstMonsterInHand(o.core->Data().Own);
    ASSERT_GE(oMonster, 0);
    step(
        "client place", [&] { oe.PlaceCard(oMonster, 2); },
        [&] { return !s.core->Data().Enemy.Monster(2).CardID.isEmpty(); });
    // The opponent's area 2 reaches the viewers as area 7 in the relayed set command, whose fields
    // are NUL-separated.
    EXPECT_TRUE(std::any_of(v1.ports.debug.begin(), v1.ports.debug.end(), [](const QString& l) {
        return l.startsWith(QStringLiteral("Receive C> set") + QChar(0) + QStringLiteral("7") +
                            QChar(0));
    }));
    // Viewers hold the opponent's table, so the rotation shows in v2's own area 4.
    step(
        "client rotate", [&] { oe.RotateRight(); },
        [&] { return !v2.core->Data().Own.Monster(4).CardID.isEmpty(); });
    o.ports.onCmac = [&](frmCmacNarabekae& d) {
        d.optSelf = true;
        d.cmdExecute_Click();
        // Reversing the listed cards after execute puts the last listed card on top.
        std::reverse(d.lstCardIDs.begin(), d.lstCardIDs.end());
        d.cmdOK_Click();
    };
    const CardList oDeck = o.core->Data().Own.Deck;
    step(
        "client reorder", [&] { oe.SpecialReorder(); },
        [&] { return o.core->Data().Own.Deck != oDeck; });
    // oDeck[4] on top is what reversing a list of the deck's first five cards gives.
    EXPECT_EQ(o.core->Data().Own.Deck.first(), oDeck[4]);
    step("client redraw", [&] { oe.RedrawHand(); });
    // join("") is empty both for an empty hand and for one whose entries are all empty, so the
    // check holds however the server records an enemy hand it cannot see.
    step(
        "client hand to deck", [&] { oe.HandToDeck(); },
        [&] { return s.core->Data().Enemy.Hand.join("").isEmpty(); });
    step("client draw", [&] { oe.DrawOneCard(); });
    step(
        "client turn end", [&] { oe.TurnEnd(); }, [&] { return s.core->State().MyTurn; });
    // The second player's turn end advances the number to 2 on every table.
    EXPECT_EQ(s.core->Data().TurnNumber, 2);
    EXPECT_EQ(v1.core->Data().TurnNumber, 2);
    EXPECT_TRUE(o.ports.chat.contains(QStringLiteral("Sの2ターン開始")));

    // A member joining now becomes a viewer of the running battle.
    Session late;
    late.join(s, QStringLiteral("L"));
    // A member joining mid-battle gets the whole table, matching the opponent's as the other
    // viewers' does.
    ASSERT_TRUE(waitFor([&] { return SameTable(late.core->Data(), o.core->Data()); }));
    EXPECT_TRUE(
        late.ports.chat.contains(QStringLiteral("現在、S さんと O さんのバトルが進行中です。")));
    EXPECT_TRUE(late.core->State().ViewMode);
    EXPECT_EQ(late.core->Data().TurnNumber, 2);

    // A watching member ignores an offer.
    const int lateSlot = s.core->Name2ClientIndex(QStringLiteral("L"));
    // Injects requests as if sent from L's slot. The chat line after the offer arrives only once
    // the offer has been handled, so an empty box list afterwards means the offer opened nothing.
    s.core->AnyRequest(QString::number(lateSlot), QStringLiteral("battle<>S<>0<>Name:x\r\n<>0"));
    s.core->AnyRequest(QString::number(lateSlot), QStringLiteral("chat<>marker"));
    ASSERT_TRUE(waitFor([&] { return late.ports.chat.contains(QStringLiteral("marker")); }));
    EXPECT_TRUE(late.ports.boxes.isEmpty());

    // The resend command: area 5 is the opponent's master, sent as "5"; 10 and above beep.
    v1.ports.debug.clear();
    s.core->ResendFieldCommand(QStringLiteral("5"));
    const QString area5 = QStringLiteral("Receive C> set") + QChar(0) + QStringLiteral("5") +
                          QChar(0) + QStringLiteral("O") + QChar(0);
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(v1.ports.debug.begin(), v1.ports.debug.end(),
                           [&](const QString& l) { return l.startsWith(area5); });
    }));
    const int beeps = s.ports.beeps;
    s.core->ResendFieldCommand(QStringLiteral("10"));
    // An area of 10 sends nothing and only beeps once.
    EXPECT_EQ(s.ports.beeps, beeps + 1);
    // A named value's key is matched without regard to letter case.
    s.core->AnyRequest(QStringLiteral("-1"),
                       QStringLiteral("set<>10<>0<>deckdefaultdata.DECKNAME<>別名"));
    // The key deckdefaultdata.DECKNAME differs in case from DeckDefaultData.DeckName, yet it still
    // sets the deck name v2 sees.
    ASSERT_TRUE(waitFor(
        [&] { return v2.core->Data().Enemy.DeckDefaultData.DeckName == QStringLiteral("別名"); }));

    // Hand viewing: viewers are told, the opponent is not.
    s.core->HandViewCommand();
    ASSERT_TRUE(waitFor(
        [&] { return v1.core->State().HandViewAllowed && late.core->State().HandViewAllowed; }));
    // The server allows hand viewing for itself as well as for its viewers.
    EXPECT_TRUE(s.core->State().HandViewAllowed);

    // Ending: everybody leaves the battle, hand viewing is withdrawn.
    s.core->EndBattleCommand();
    ASSERT_TRUE(waitFor([&] {
        return !o.core->State().BattleRunning && !v1.core->State().BattleRunning &&
               !v2.core->State().BattleRunning;
    }));
    // The server leaves the battle too, and hand viewing is withdrawn together with it.
    EXPECT_FALSE(s.core->State().BattleRunning);
    EXPECT_FALSE(v1.core->State().HandViewAllowed);
    EXPECT_TRUE(o.ports.chat.contains(QStringLiteral("バトル終了")));
}

TEST_F(Table, JankenDecidesTheFirstPlayer) {
    struct Case {
        int server, client;
        QString janken; // empty: no janken line
        bool serverFirst;
    };
    // Choices 0 to 2 are グー, チョキ and パー. Choices 3 and 4 fix the server's first move without
    // janken: 3 moves first, 4 second.
    const QList<Case> cases = {
        {1, 2, QStringLiteral("S[チョキ]：[パー]O"), true},
        {0, 2, QStringLiteral("S[グー]：[パー]O"), false},
        {2, 0, QStringLiteral("S[パー]：[グー]O"), true},
        {3, 0, {}, true},
        {4, 0, {}, false},
    };
    for (const Case& c : cases) {
        // Chat is cleared before each battle so lines from earlier cases cannot satisfy this
        // case's checks.
        s.ports.chat.clear();
        start(c.server, c.client);
        EXPECT_EQ(s.core->State().ServerFirst, c.serverFirst) << c.server << " " << c.client;
        EXPECT_EQ(s.core->State().MyTurn, c.serverFirst);
        EXPECT_EQ(o.core->State().MyTurn, !c.serverFirst);
        if (c.janken.isEmpty())
            EXPECT_FALSE(
                std::any_of(s.ports.chat.begin(), s.ports.chat.end(),
                            [](const QString& l) { return l.startsWith(QStringLiteral("S[")); }));
        else
            EXPECT_TRUE(s.ports.chat.contains(c.janken));
        EXPECT_TRUE(s.ports.chat.contains(c.serverFirst
                                              ? QStringLiteral("S(サーバー)先攻です")
                                              : QStringLiteral("O(クライアント)先攻です")));
    }
    // Equal hands: the tie line, then either side.
    s.ports.chat.clear();
    // A tie may let either side start, so only the tie line is checked.
    start(0, 0);
    EXPECT_TRUE(
        s.ports.chat.contains(QStringLiteral("あいこなので先攻後攻はコンピュータが決定します。")));
    // A fixed first move fixes the client's box on the other entry.
    QString fixedEntry;
    bool fixedEnabled = true;
    // Records the client's janken box and then cancels, so this offer ends refused and no battle
    // starts.
    o.ports.onBattleSetting = [&](frmBattleSetting& d) {
        fixedEntry = d.cboJanken.text();
        fixedEnabled = d.cboJanken.Enabled;
        d.cmdCancel_Click();
    };
    s.ports.onBattleSetting = offerDialog(QStringLiteral("O"), 3);
    s.core->OfferBattle();
    ASSERT_TRUE(waitFor([&] {
        return s.ports.chat.contains(QStringLiteral("Oさんへの対戦要求は却下されました。"));
    }));
    // With the server fixed to move first, the client's box shows (後攻) and cannot be changed.
    EXPECT_EQ(fixedEntry, QStringLiteral("(後攻)"));
    EXPECT_FALSE(fixedEnabled);
    EXPECT_FALSE(s.core->State().BattleRunning);
}

TEST_F(Table, OpponentLeavingOffersTheSaveAndResumingExchangesSides) {
    start(1, 2);
    s.core->Engine().StoneUp();
    // Opponent stone 4 is the 3 a battle starts with plus one, so the step has arrived before the
    // snapshot.
    ASSERT_TRUE(waitFor([&] { return alike() && o.core->Data().Enemy.Stone == 4; }));
    const BattleData before = s.core->Data();
    QTemporaryDir dir;
    const QString saved = dir.path() + QStringLiteral("/left.lms");
    // The save taken after the leave box, answered Yes by the fallback, is written here.
    s.ports.savePath = saved;
    o.core->Disconnect();
    ASSERT_TRUE(
        waitFor([&] { return !v1.core->State().BattleRunning && !s.core->State().BattleRunning; }));
    EXPECT_TRUE(s.ports.boxes.contains(
        QStringLiteral("対戦中に切断されました。現在の状況を保存しますか？")));
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_TRUE(v2.ports.chat.contains(QStringLiteral("Oさんが切断されました。")));
    EXPECT_TRUE(std::any_of(v1.ports.chat.begin(), v1.ports.chat.end(), [](const QString& l) {
        return l.startsWith(QStringLiteral("S が戦況の保存をしました。確認ID:"));
    }));

    // The opponent comes back; the server resumes with the sides exchanged once.
    Session back;
    back.join(s, QStringLiteral("O"));
    back.ports.onBattleSetting = acceptDialog(0);
    // Scripted answers for two boxes with the same text: the first gets No, the second Yes.
    s.ports.script = {{QStringLiteral("戦況を確認してください。"), BoxResult::No},
                      {QStringLiteral("戦況を確認してください。"), BoxResult::Yes}};
    // Only the opponent is chosen; the resumed state brings rule and decks, and the checks below
    // confirm that no deck is sent.
    s.ports.onBattleSetting = [](frmBattleSetting& d) {
        d.cboBattlerList.ListIndex = int(d.cboBattlerList.Items.indexOf(QStringLiteral("O")));
        if (!d.cmdOK_Click())
            d.cmdCancel_Click();
    };
    // Cleared so the deck check below sees only lines produced by the resume.
    s.ports.debug.clear();
    s.core->LoadAndResume(saved);
    ASSERT_TRUE(waitFor([&] {
        return back.core->State().MyTurn && Mirrored(s.core->Data(), back.core->Data()) &&
               SameTable(back.core->Data(), v1.core->Data());
    }));
    // The server now plays what the client held, and the client the server's side.
    EXPECT_EQ(s.core->Data().Own.Hand, before.Enemy.Hand);
    // The sides are exchanged: the returning client now holds the hand the server held before it
    // left.
    EXPECT_EQ(back.core->Data().Own.Hand, before.Own.Hand);
    EXPECT_EQ(s.core->Data().Own.PlayerName, QStringLiteral("S"));
    EXPECT_EQ(s.core->Data().TurnNumber, before.TurnNumber);
    EXPECT_FALSE(s.core->State().MyTurn);
    // The server side had moved first; exchanged, the client has.
    EXPECT_FALSE(s.core->State().ServerFirst);
    // No deck was sent for a resumed battle.
    for (const QString& line : s.ports.debug)
        EXPECT_FALSE(line.startsWith(QStringLiteral("Receive 0> deck")) ||
                     line.startsWith(QStringLiteral("Receive 4> deck")));
    EXPECT_TRUE(
        waitFor([&] { return back.ports.chat.contains(QStringLiteral("Oの1ターン開始")); }));
    // The client's turn end now advances the turn, because it moved first after the exchange.
    back.core->Engine().TurnEnd();
    ASSERT_TRUE(waitFor([&] { return s.core->State().MyTurn; }));
    // The client, now first, ends its turn and the number stays the same; the server's turn end
    // then raises it by one, as in an unsaved battle.
    EXPECT_EQ(s.core->Data().TurnNumber, before.TurnNumber);
    // Its turn start drew a sixth card, which must go before the turn can end.
    s.core->Engine().DiscardCard(0);
    s.core->Engine().TurnEnd();
    ASSERT_TRUE(waitFor([&] { return back.core->State().MyTurn; }));
    EXPECT_EQ(back.core->Data().TurnNumber, before.TurnNumber + 1);
}

TEST_F(Table, ADeckThatFailsTheRuleCannotBeOffered) {
    s.ports.onBattleSetting = offerDialog(QStringLiteral("O"), 0, RuleOfficialJr);
    // The Sr deck offered under the Jr rule is refused inside OfferBattle, so the box is checked
    // at once without waiting.
    s.core->OfferBattle();
    EXPECT_TRUE(s.ports.boxes.contains(QStringLiteral("デッキが異常です。")));
    EXPECT_FALSE(s.core->State().BattleRunning);
    // Without an opponent chosen.
    s.ports.onBattleSetting = offerDialog(QStringLiteral("nobody"), 0);
    s.core->OfferBattle();
    EXPECT_TRUE(s.ports.boxes.contains(QStringLiteral("対戦相手を選んでください。")));
    EXPECT_FALSE(s.core->State().BattleRunning);
}

TEST_F(Table, OnlyTheOpponentMovesTheBattle) {
    start(1, 2);
    auto snapshot = [&] {
        return std::array<BattleData, 4>{s.core->Data(), o.core->Data(), v1.core->Data(),
                                         v2.core->Data()};
    };
    // Every table is snapshotted so any change made by a refused request shows up as a difference.
    const auto before = snapshot();
    const qsizetype chatBefore = v1.ports.chat.size();
    // Everything below is sent before a marker chat line from O; once the
    // marker has reached everybody, whatever was to arrive has arrived.
    auto settle = [&](const QString& marker) {
        o.core->SendChat(marker, true);
        ASSERT_TRUE(waitFor([&] {
            return s.ports.chat.contains(marker) && v1.ports.chat.contains(marker) &&
                   v2.ports.chat.contains(marker);
        }));
    };

    // A connection that never joined: nothing it sends reaches anyone.
    QTcpSocket raw;
    // This socket never sends connect, so it is never a member.
    raw.connectToHost(QHostAddress::LocalHost, s.core->ServerPort());
    ASSERT_TRUE(raw.waitForConnected(3000));
    const QChar nul(0);
    // Fields are joined with NUL, encoded as CP932 and ended by 0x01, the form the server reads.
    auto wireText = [&](const QStringList& f) { return cp932::encode(f.join(nul)) + '\x01'; };
    // All requests go in one write; Unknown comes last, so its log line shows that every earlier
    // one has been handled.
    raw.write(wireText({"chat", "stranger"}) + wireText({"set", "6", "AK001", "3", "1", "1", ""}) +
              wireText({"endturn", "1"}) + wireText({"turnnum", "9"}) + wireText({"Unknown"}));
    ASSERT_TRUE(waitFor([&] {
        return !s.ports.debug.filter(QStringLiteral("> Unknown ignored: not joined")).isEmpty();
    }));
    const QString rawSlot = QStringLiteral("Receive %1> ").arg(s.core->TopSlot());
    for (const char* k : {"chat", "set", "endturn", "turnnum"})
        EXPECT_TRUE(s.ports.debug.contains(rawSlot + QLatin1String(k) +
                                           QStringLiteral(" ignored: not joined")))
            << k;
    // A viewer can chat but never move.
    v1.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("set<>1<>AK001<>3<>1<>1<>"));
    v1.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("endturn<>1"));
    v1.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("turnstandby"));
    settle(QStringLiteral("marker 1"));
    const QString viewerSlot =
        QStringLiteral("Receive %1> ").arg(s.core->Name2ClientIndex(QStringLiteral("V1")));
    for (const char* k : {"set", "endturn", "turnstandby"})
        EXPECT_TRUE(s.ports.debug.contains(viewerSlot + QLatin1String(k) +
                                           QStringLiteral(" refused: V1 is not in the battle")))
            << k;
    EXPECT_FALSE(v2.ports.chat.contains(QStringLiteral("stranger")));
    // v1 gains only the one marker line from O; nothing from the stranger arrived.
    EXPECT_EQ(v1.ports.chat.size(), chatBefore + 1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(s.ports.boxes.filter(QStringLiteral("不明なデータ")).isEmpty());

    // Values the engine never produces are refused from the opponent too.
    const QStringList hostile = {
        "set<>11<>AK001<>3<>1<>1<>",
        "set<>-1<>AK001<>3<>1<>1<>",
        "set<>2<>AK001<>3<>5<>1<>",
        "set<>2<>AK001<>3<>-1<>1<>",
        "set<>2<>AK001<>40000<>1<>1<>",
        "set<>2<>AK001/AK002/AK003<>3<>1<>1<>",
        "set<>0<>O<>MASTER000<>0<>5<>99999<><><>",
        "set<>0<>O<>MASTER000<>0<>5<>0<>" + QStringList(31, "AK001").join(u'/') + "<><>",
        "set<>10<>3<>DeckDefaultData.DeckName<>x",
    };
    for (const QString& h : hostile)
        o.core->AnyRequest(QStringLiteral("-1"), h);
    settle(QStringLiteral("marker 2"));
    // Exactly one "set refused: " line per entry, so no entry got through and none was refused
    // twice.
    EXPECT_EQ(std::count_if(s.ports.debug.begin(), s.ports.debug.end(),
                            [](const QString& l) { return l.startsWith(QStringLiteral("set refused: ")); }),
              hostile.size());
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(s.ports.boxes.filter(QStringLiteral("エラー")).isEmpty());

    // A client refuses them from its server as well.
    s.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("set<>7<>AK001<>3<>9<>1<>"));
    ASSERT_TRUE(waitFor([&] {
        return v1.ports.debug.contains(QStringLiteral("set refused: level 9 outside 0-4"));
    }));
    EXPECT_EQ(v1.core->Data(), before[2]);

    // The bounds still take what the engine can produce: level 4, HP below 0.
    o.core->AnyRequest(QStringLiteral("-1"), QStringLiteral("set<>3<>AK001<>-2<>4<>1<>001"));
    ASSERT_TRUE(waitFor([&] { return v1.core->Data().Own.Monster(3).Level == 4; }));
    EXPECT_EQ(s.core->Data().Enemy.Monster(3).HP, -2);
}

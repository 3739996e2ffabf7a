/*
 * Carries out the battle commands of one side and keeps the other side informed. Each command runs
 * inside trap, which turns a HandlerError or std::exception into a ReportError box tagged with the
 * command's place. A typical command goes through the same steps: check a guard, perhaps ask a
 * question, change data_.Own, Announce chat lines through the host, resend the changed areas, then
 * ask for a redraw. Stones, HP, levels and the turn number are 16-bit and pass through
 * checked16/add16, which throw rather than wrap. Turns run from StartFunction through TurnEnd and
 * OnEndturn, and battle state files are saved with a CRC confirmation ID and read back for
 * resuming.
 */
#include "client/engine/BattleEngine.h"

#include "carddata/CardInfo.h"
#include "carddata/ReportError.h"
#include "carddata/Rules.h"
#include "client/engine/BattleState.h"
#include "client/engine/ChangeStatus.h"
#include "client/engine/CmacNarabekae.h"
#include "common/Ports.h"
#include "common/TextFile.h"

#include <limits>
#include <stdexcept>

namespace lumi {

using namespace BattleOperation;

namespace {

// An error inside a handler: stops it and goes to ReportError with the
// handler's place, as the original's error traps did.
struct HandlerError {
    // Handed to ReportError as the error number. trap catches this type in its own clause, ahead
    // of std::exception, so it does not need to derive from it.
    int number;
    QString description;
};

// The text of every overflow HandlerError, which always has number 6. Both checked16 and the
// technique cost parse in DeclareTechnique2 throw it.
const QString kOverflow = QStringLiteral("オーバーフローしました。");

// Narrows an int to qint16 or throws. For example, 32767 passes but 32768 or -32769 throws
// HandlerError{6, kOverflow}. The throw unwinds to the nearest trap and ends the command, and
// whatever the command changed before the throw stays changed.
qint16 checked16(int value) {
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        throw HandlerError{6, kOverflow};
    return static_cast<qint16>(value);
}

// The sum is formed in int, so two 16-bit values cannot overflow while adding. The target is
// assigned only after checked16 returns. With Stone 32760 and delta 10, the sum 32770 throws and
// Stone stays 32760.
void add16(qint16& target, int delta) {
    target = checked16(int(target) + delta);
}

QString num(int n) {
    return QString::number(n);
}

// Status codes kept in a monster's Status text through AddStatus, DelStatus and ReverseStatus.
// Declaring a technique, swapping as an action and the turn-end processing set one of them and
// clear or set the other.
const QString kStatusActed = QStringLiteral("000");
const QString kStatusCharge = QStringLiteral("001");

// A hand may contain empty entries (HandToDeck leaves a single empty one). An index is usable only
// when it is in range and names a non-empty entry.
bool validHandIndex(const CardList& hand, int index) {
    return index >= 0 && index < hand.size() && !hand[index].isEmpty();
}

// Clears the entry, then compacts so the later cards move up. Callers must read the card ID before
// calling, because afterwards the index names the next card.
void removeFromHand(CardList& hand, int index) {
    hand[index].clear();
    CompactionArray(hand);
}

} // namespace

// Keeps at most two of the four boxes ticked. Clicking a ticked box only unticks it, and an index
// outside 0 to 3 is ignored.
void PositionBoxes::Click(int index) {
    if (index < 0 || index > 3)
        return;
    auto& box = chkPosition[static_cast<size_t>(index)];
    if (box) {
        box = false;
        return;
    }
    int ticked = 0;
    for (bool b : chkPosition)
        ticked += b ? 1 : 0;
    // Ticking a third box clears all boxes first. With boxes 0 and 2 ticked, Click(3) leaves only
    // box 3 ticked.
    if (ticked >= 2)
        chkPosition = {};
    box = true;
}

// Stores references to the battle data and the play state, so both must outlive the engine. The
// ports are stored as given.
BattleEngine::BattleEngine(BattleData& data, PlayState& state, Ports ports)
    : data_(data), state_(state), ports_(ports) {}

// ---------------------------------------------------------------------------
// Shared pieces

template <typename F> void trap(UserPort& user, const QString& place, F&& body) {
    // Any exception that is neither HandlerError nor std::exception passes through uncaught. A
    // std::exception is reported with number 5 and its what() text, decoded as local 8-bit.
    try {
        body();
    } catch (const HandlerError& e) {
        ReportError(user, e.number, e.description, place);
    } catch (const std::exception& e) {
        ReportError(user, 5, QString::fromLocal8Bit(e.what()), place);
    }
}

// The precondition of most commands: a battle is running and this side is not only viewing.
bool BattleEngine::StandardGuard() const {
    return state_.BattleRunning && !state_.ViewMode;
}

// Also requires the own turn. Placing cards, using magic, master abilities and the special card
// operations need it.
bool BattleEngine::TurnGuard() const {
    return StandardGuard() && state_.MyTurn;
}

// Refuses with a beep and the text in status pane 1 instead of a box. The lambdas write `return
// Refuse(...)` so the command stops right there.
void BattleEngine::Refuse(const QString& text) {
    ports_.user.beep();
    ports_.user.statusText(1, text);
}

// With noIsDefault the default button index is 1, which is No. The result is true only for Yes, so
// closing the box counts as declining.
bool BattleEngine::Ask(const QString& text, bool noIsDefault) {
    MessageBoxRequest box{text, ClientTitle, BoxButtons::YesNo, BoxIcon::Question,
                          noIsDefault ? 1 : 0};
    return ports_.user.messageBox(box) == BoxResult::Yes;
}

namespace {
bool askPlain(UserPort& user, const QString& text) {
    // A Yes/No question without an icon, No the default.
    MessageBoxRequest box{text, ClientTitle, BoxButtons::YesNo, BoxIcon::None, 1};
    return user.messageBox(box) == BoxResult::Yes;
}
// The title defaults to ClientTitle. UseMagicCard passes the card name and its cost as the title
// instead.
void warn(UserPort& user, const QString& text, const QString& title = ClientTitle) {
    user.messageBox(MessageBoxRequest{text, title, BoxButtons::OK, BoxIcon::Warning, 0});
}
} // namespace

// Gives an empty string unless force is set or the FieldSign setting is on. AreaSign also depends
// on whether the own side went first, so the same area can carry a different sign in each battle.
QString BattleEngine::SignText(int area, bool force) const {
    if (!force && !ports_.settings.FieldSign)
        return QString();
    return AreaSign(area, data_.Own.IsFirst);
}

// Every sentence becomes its own Chat request, all in one batch. In server mode the sentences are
// also joined with CrLf and put into the local chat log.
void BattleEngine::Announce(const QStringList& sentences) {
    RequestBatch batch;
    for (const auto& s : sentences)
        batch.append(Request{wire::kw::Chat, s});
    ports_.host.send(batch);
    if (state_.ServerMode)
        ports_.log.ChatPut(sentences.join(CrLf));
}

// Sends a single-request batch, so calling it for several areas sends several batches.
void BattleEngine::ResendField(int area) {
    ports_.host.send(RequestBatch{ResendFieldRequest(data_, area)});
}

// The name of the card shown in an own area followed by its sign in brackets.
QString BattleEngine::UnitText(int area) const {
    // GetCardID(…, 0) takes the top card of a stacked "super/under" ID, so a stacked monster is
    // named by its super card.
    const auto& m = data_.Own.Monster(area);
    return ports_.cards.CardID2CardName(GetCardID(m.CardID, 0)) + u'(' + SignText(area, true) +
           u')';
}

// ---------------------------------------------------------------------------
// Hand, deck and trash

void BattleEngine::DrawOneCard() {
    // Drawing from an empty deck is ignored silently, and with DrawCheck set the user confirms
    // first. Hand and deck changes always go out with the own master area.
    trap(ports_.user, QStringLiteral("frmMain.cmdDrawCard_Click"), [&] {
        if (!StandardGuard() || CardCount(data_.Own.Deck) == 0)
            return;
        if (ports_.settings.DrawCheck && !Ask(QStringLiteral("ドローしますか？"), false))
            return;
        DrawCard(data_.Own.Deck, data_.Own.Hand);
        Announce(state_.MyName + QStringLiteral(" がカードを1枚ドローしました。"));
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

void BattleEngine::DiscardCard(int handIndex) {
    trap(ports_.user, QStringLiteral("frmMain.cmdTrash_Click"), [&] {
        auto& own = data_.Own;
        if (!StandardGuard() || !validHandIndex(own.Hand, handIndex))
            return;
        // The ID is copied before removeFromHand, which would otherwise shift a different card
        // into this index.
        const QString id = own.Hand[handIndex];
        if (!Ask(ports_.cards.CardID2CardName(id) + QStringLiteral(" を捨てます。よろしいですか？"),
                 false))
            return;
        GoTrash(own.Trash, id);
        removeFromHand(own.Hand, handIndex);
        Announce(state_.MyName + QStringLiteral(" がカードを1枚捨てました。"));
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

void BattleEngine::UseMagicCard(int handIndex) {
    // Only a KindM card found in the card tables can be used, and a card with no data gets an
    // error box.
    trap(ports_.user, QStringLiteral("frmMain.lstHandCard_DblClick"), [&] {
        auto& own = data_.Own;
        if (!TurnGuard() || !validHandIndex(own.Hand, handIndex))
            return;
        const QString id = own.Hand[handIndex];
        const CardData* card = ports_.cards.find(id);
        if (!card) {
            ports_.user.messageBox(MessageBoxRequest{
                QStringLiteral("このカードの情報が見つからないため、使用できません。"), ClientTitle,
                BoxButtons::OK, BoxIcon::Error, 0});
            return;
        }
        CardPosition pos;
        ports_.cards.CardID2Index(id, pos);
        // A negative Series counts as no position, whatever CardID2Index returned.
        if (pos.Series < 0 || card->CardType != KindM)
            return;
        // The cost comes from the card info file under CardsPath, not from the CardData entry.
        const int cost = ReadCardInfo(ports_.paths.CardsPath, id).MagicCost;
        const QString name = card->CardName;
        // Declining the question uses nothing.
        if (!Ask(name + QStringLiteral(" を使います。よろしいですか？"), false))
            return;
        // Stones are checked only after the user agrees. A short pool shows a warning titled with
        // the name and cost, for example "name(3個)", and changes nothing.
        if (own.Stone < cost) {
            warn(ports_.user, QStringLiteral("ストーンが足りません。"),
                 name + u'(' + num(cost) + QStringLiteral("個)"));
            return;
        }
        QString sentence =
            state_.MyName + QStringLiteral(" が") + name + QStringLiteral("を使いました");
        // A free card announces only its use, with no payment line.
        if (cost > 0)
            sentence += CrLf + state_.MyName + QStringLiteral(" が ") + num(cost) +
                        QStringLiteral("ストーン支払いました。");
        // The announcement goes out first, then the card moves to the trash and the stones are
        // paid.
        Announce(sentence);
        GoTrash(own.Trash, id);
        removeFromHand(own.Hand, handIndex);
        add16(own.Stone, -cost);
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

void BattleEngine::StoneUp() {
    // ChangeAmount comes from the play state. Only the 16-bit overflow limits the increase.
    trap(ports_.user, QStringLiteral("frmMain.cmdStoneUp_Click"), [&] {
        if (!StandardGuard())
            return;
        const int n = state_.ChangeAmount;
        add16(data_.Own.Stone, n);
        Announce(state_.MyName + QStringLiteral(" が") + num(n) +
                 QStringLiteral("ストーンを増やしました。"));
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

void BattleEngine::StoneDown() {
    trap(ports_.user, QStringLiteral("frmMain.cmdStoneDown_Click"), [&] {
        if (!StandardGuard())
            return;
        const int n = state_.ChangeAmount;
        // Stones may fall to exactly 0, but never below that here: with Stone 3, an amount of 3
        // passes and an amount of 4 is refused.
        if (n > data_.Own.Stone)
            return Refuse(QStringLiteral("Error: これ以上減らせません。"));
        add16(data_.Own.Stone, -n);
        Announce(state_.MyName + QStringLiteral(" が") + num(n) +
                 QStringLiteral("ストーンを失いました。"));
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

void BattleEngine::HPUp() {
    trap(ports_.user, QStringLiteral("frmMain.cmdHPUp_Click"), [&] {
        if (!StandardGuard())
            return;
        const int n = state_.ChangeAmount;
        // Master HP is capped at 10. With HP 8, an amount of 2 passes and an amount of 3 is
        // refused.
        if (data_.Own.MasterHP + n > 10)
            return Refuse(QStringLiteral("Error: これ以上増やせません。"));
        add16(data_.Own.MasterHP, n);
        Announce(state_.MyName + QStringLiteral(" がＨＰを") + num(n) +
                 QStringLiteral("増やしました。"));
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

void BattleEngine::HPDown() {
    trap(ports_.user, QStringLiteral("frmMain.cmdHPDown_Click"), [&] {
        if (!StandardGuard())
            return;
        const int n = state_.ChangeAmount;
        // Like StoneDown, HP may reach exactly 0. This one resends the area before announcing.
        if (n > data_.Own.MasterHP)
            return Refuse(QStringLiteral("Error: これ以上減らせません。"));
        add16(data_.Own.MasterHP, -n);
        ResendField(AreaOwnMaster);
        Announce(state_.MyName + QStringLiteral(" がＨＰを") + num(n) +
                 QStringLiteral("減らしました。"));
        ports_.host.redraw();
    });
}

void BattleEngine::Damage() {
    trap(ports_.user, QStringLiteral("frmMain.cmdDamage_Click"), [&] {
        if (!StandardGuard())
            return;
        // Damage turns master HP into stones one for one. With HP 5 and Stone 1, a damage of 2
        // leaves HP 3 and Stone 3.
        const int n = state_.ChangeAmount;
        if (n > data_.Own.MasterHP)
            return Refuse(QStringLiteral("Error: マスターのHPが足りません。"));
        // Stones are added before HP is taken, so an overflow of the stones leaves HP untouched.
        add16(data_.Own.Stone, n);
        add16(data_.Own.MasterHP, -n);
        Announce(state_.MyName + QStringLiteral(" が") + num(n) +
                 QStringLiteral("ダメージを受けました。"));
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

void BattleEngine::MakeStone() {
    trap(ports_.user, QStringLiteral("frmMain.cmdMakeStone_Click"), [&] {
        if (!StandardGuard())
            return;
        // Needs at least 2 HP, because 2 are paid for 1 stone. HP 2 becomes 0 and is allowed. The
        // question defaults to No.
        if (data_.Own.MasterHP < 2)
            return Refuse(QStringLiteral("Error: マスターのHPが足りません。"));
        if (!Ask(QStringLiteral(
                     "自マスターの HP を 2 減らし、ストーンを 1 個増やします。よろしいですか？"),
                 true))
            return;
        add16(data_.Own.Stone, 1);
        add16(data_.Own.MasterHP, -2);
        Announce(state_.MyName + QStringLiteral(" がメイクストーンを使いました。"));
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

void BattleEngine::MakeDraw() {
    trap(ports_.user, QStringLiteral("frmMain.cmdMakeDraw_Click"), [&] {
        if (!StandardGuard())
            return;
        // Needs at least 1 HP and at most 5 cards in hand. A hand of 6 is refused before anything
        // is asked.
        if (data_.Own.MasterHP <= 0)
            return Refuse(QStringLiteral("Error: マスターのHPが足りません。"));
        if (CardCount(data_.Own.Hand) > 5)
            return Refuse(QStringLiteral("Error: 手札が多すぎます。"));
        if (!Ask(QStringLiteral(
                     "自マスターの HP を 1 減らし、カードを1枚ドローします。よろしいですか？"),
                 true))
            return;
        add16(data_.Own.MasterHP, -1);
        DrawCard(data_.Own.Deck, data_.Own.Hand);
        Announce(state_.MyName + QStringLiteral(" がメイクドローを使いました。"));
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

void BattleEngine::ShuffleDeck() {
    trap(ports_.user, QStringLiteral("frmMain.mnuBattleShuffle_Click"), [&] {
        // An empty deck is skipped silently, without the question.
        if (!StandardGuard() || CardCount(data_.Own.Deck) == 0)
            return;
        if (!askPlain(ports_.user, QStringLiteral("デッキをシャッフルします。よろしいですか？")))
            return;
        ShuffleArray(data_.Own.Deck, ports_.random);
        Announce(state_.MyName + QStringLiteral(" がデッキをシャッフルしました。"));
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

void BattleEngine::HandToDeck() {
    trap(ports_.user, QStringLiteral("frmMain.mnuBattleHandToDeck_Click"), [&] {
        if (!StandardGuard())
            return;
        if (!askPlain(ports_.user, QStringLiteral("デッキに手札を戻します。よろしいですか？")))
            return;
        // The whole hand goes on top of the deck. The hand becomes a single empty entry, the same
        // empty form StartFunction deals into.
        PutOnTop(data_.Own.Deck, data_.Own.Hand);
        data_.Own.Hand = CardList{QString()};
        ResendField(AreaOwnMaster);
        Announce(state_.MyName + QStringLiteral(" が手札をデッキに戻しました。"));
        ports_.host.redraw();
    });
}

void BattleEngine::RollDice() {
    // No guard: the dice can be rolled with no battle running. The result is only announced, never
    // stored.
    trap(ports_.user, QStringLiteral("frmMain.mnuBattleDice_Click"), [&] {
        const int number = static_cast<int>(ports_.random.below(6)) + 1;
        Announce(state_.MyName + QStringLiteral(" がダイスを振りました。[ダイスの目：") +
                 num(number) + u']');
    });
}

// ---------------------------------------------------------------------------
// Field and monsters

void BattleEngine::PlaceCard(int handIndex, int area) {
    // Outside the own turn, a drop only beeps. Otherwise there are two paths: a KindF or KindB
    // card goes face down onto an empty area, or a KindS card stacks onto a monster already there.
    trap(ports_.user, QStringLiteral("frmMain.picField_DragDrop"), [&] {
        if (!TurnGuard()) {
            ports_.user.beep();
            return;
        }
        auto& own = data_.Own;
        // Only own monster areas 1 to 4 accept a card.
        if (area < 1 || area > 4 || !validHandIndex(own.Hand, handIndex))
            return;
        const QString id = own.Hand[handIndex];
        CardPosition pos;
        if (!ports_.cards.CardID2Index(id, pos) || pos.Series < 0)
            return;
        const CardData* card = ports_.cards.cardAt(pos);
        if (!card)
            return;
        auto& m = own.Monster(area);
        // Setting a monster costs one stone and always starts it closed at level 1, whatever the
        // card data says.
        if (m.CardID.isEmpty() && (card->CardType == KindF || card->CardType == KindB)) {
            // Only an empty stone pool refuses: a count a level payment drove
            // below zero goes on down, as every other payment does.
            if (own.Stone == 0)
                return Refuse(QStringLiteral("Error:ストーンが足りません。"));
            add16(own.Stone, -1);
            m.CardID = id;
            m.IsOpen = false;
            m.Level = 1;
            removeFromHand(own.Hand, handIndex);
            Announce(state_.MyName + QStringLiteral(" がカードをセットしました"));
            ResendField(area);
            ResendField(AreaOwnMaster);
            ports_.host.redraw();
            return;
        }
        // A super card needs an occupied area whose ID is not already stacked; a '/' in the ID
        // means a stack. Stacking costs no stone.
        if (card->CardType != KindS || m.CardID.isEmpty() || m.CardID.contains(u'/'))
            return;
        CardPosition underPos;
        // An under card that is itself KindS refuses the stack. An under card missing from the
        // tables does not.
        if (ports_.cards.CardID2Index(m.CardID, underPos) && underPos.Series >= 0) {
            const CardData* under = ports_.cards.cardAt(underPos);
            if (under && under->CardType == KindS)
                return;
        }
        // BaseCardID "*" fits any monster. For example, a card with BaseCardID "X" onto monster
        // "X" at level 3 gives CardID "S/X", and level 2 refuses.
        const bool fits = card->BaseCardID == m.CardID || card->BaseCardID == QStringLiteral("*");
        if (!fits || m.Level < 3)
            return;
        // The stack format "super/under" is what GetCardID(…, 0) and GetCardID(…, 1) split
        // elsewhere.
        m.CardID = id + u'/' + m.CardID;
        removeFromHand(own.Hand, handIndex);
        Announce(state_.MyName + QStringLiteral(" がスーパーカード ") + card->CardName +
                 QStringLiteral(" をセットしました。"));
        ResendField(area);
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

// The two ticked boxes come from PositionBoxes, where Click keeps at most two ticked. With fewer
// than two ticked nothing happens.
void BattleEngine::SwapPositions() {
    trap(ports_.user, QStringLiteral("frmMain.cmdMovePosition_Click"), [&] {
        if (!StandardGuard())
            return;
        QList<int> areas;
        for (int k = 0; k < 4; ++k)
            if (positions_.chkPosition[static_cast<size_t>(k)])
                areas.append(k + 1);
        if (areas.size() < 2)
            return;
        auto& a = data_.Own.Monster(areas[0]);
        auto& b = data_.Own.Monster(areas[1]);
        // Statuses are set before the swap, so they travel with their monsters.
        if (positions_.chkMoveAsAction) {
            for (auto* m : {&a, &b}) {
                AddStatus(m->Status, kStatusActed);
                DelStatus(m->Status, kStatusCharge);
            }
        }
        // The whole MonsterData is swapped, including level, HP, statuses and open state.
        std::swap(a, b);
        for (int t = 1; t <= 4; ++t)
            ResendField(t);
        ports_.host.redraw();
        // describe runs after the swap, so it names what each area now holds. A closed monster is
        // not named, so the opponent learns nothing from the sentence.
        auto describe = [&](int t) {
            const auto& m = data_.Own.Monster(t);
            QString what;
            if (m.CardID.isEmpty())
                what = QStringLiteral("空きエリア");
            else if (!m.IsOpen)
                what = QStringLiteral("準備中モンスター");
            else
                what = ports_.cards.CardID2CardName(GetCardID(m.CardID, 0));
            return what + u'(' + SignText(t, true) + u')';
        };
        Announce(state_.MyName + QStringLiteral(" が ") + describe(areas[0]) +
                 QStringLiteral(" と ") + describe(areas[1]) +
                 QStringLiteral(" を入れ替えました。"));
        // The boxes are cleared only on success. An early return or a throw keeps the ticks.
        positions_.Clear();
    });
}

void BattleEngine::RotateLeft() {
    trap(ports_.user, QStringLiteral("frmMain.cmdRotateLeft_Click"), [&] {
        if (!StandardGuard())
            return;
        auto& m = data_.Own.Monsters;
        // old is a copy taken first, so each assignment reads unchanged values. With A, B, C, D in
        // areas 1 to 4, the left rotation gives B, D, A, C.
        const auto old = m;
        m[0] = old[1];
        m[1] = old[3];
        m[3] = old[2];
        m[2] = old[0];
        Announce(state_.MyName + QStringLiteral(" が左方向ローテーションを実行しました"));
        for (int t = 1; t <= 4; ++t)
            ResendField(t);
        ports_.host.redraw();
    });
}

void BattleEngine::RotateRight() {
    trap(ports_.user, QStringLiteral("frmMain.cmdRotateRight_Click"), [&] {
        if (!StandardGuard())
            return;
        auto& m = data_.Own.Monsters;
        // The inverse of RotateLeft. A, B, C, D becomes C, A, D, B, and rotating B, D, A, C to the
        // right restores A, B, C, D.
        const auto old = m;
        m[0] = old[2];
        m[2] = old[3];
        m[3] = old[1];
        m[1] = old[0];
        Announce(state_.MyName + QStringLiteral(" が右方向ローテーションを実行しました"));
        for (int t = 1; t <= 4; ++t)
            ResendField(t);
        ports_.host.redraw();
    });
}

// Shared by SetMonsterHP, SetMonsterLevel and TurnStartProcessing. A changed HP removes charge,
// and an equal HP keeps it.
void BattleEngine::RunHPOperation(int t, int n) {
    auto& own = data_.Own;
    auto& m = own.Monster(t);
    if (n != m.HP)
        DelStatus(m.Status, kStatusCharge);
    m.HP = checked16(n);
    QStringList texts;
    // Opening a closed monster clears all its statuses before the HP line is written.
    if (!m.IsOpen) {
        texts.append(state_.MyName + QStringLiteral(" が ") + UnitText(t) +
                     QStringLiteral(" をオープンしました。"));
        m.Status.clear();
        m.IsOpen = true;
    }
    texts.append(state_.MyName + QStringLiteral(" が ") + UnitText(t) +
                 QStringLiteral(" のＨＰを") + num(n) + QStringLiteral("に変更しました"));
    // While TurnStartProcessing batches, the lines are collected in TurnStartOpenText and the
    // resends are skipped. That caller sends every area in its own batch.
    if (TurnStartBatch) {
        for (const auto& text : texts)
            TurnStartOpenText += (TurnStartOpenText.isEmpty() ? QString() : CrLf) + text;
    } else {
        Announce(texts);
    }
    // The question is asked even during the turn-start batch. Both cards of a stack go to the
    // trash.
    if (n == 0 && Ask(QStringLiteral("捨て札に送りますか？"), false)) {
        GoTrash(own.Trash, GetCardID(m.CardID, 0));
        const QString under = GetCardID(m.CardID, 1);
        if (!under.isEmpty())
            GoTrash(own.Trash, under);
        m.CardID.clear();
        m.Status.clear();
        // Level is not reset when the card leaves, so the refund uses it. A level-3 monster
        // returns 3 stones.
        if (Ask(QStringLiteral("レベル分のストーンを手持ちに戻しますか？"), false))
            add16(own.Stone, m.Level);
    }
    if (!TurnStartBatch) {
        ResendField(AreaOwnMaster);
        ResendField(t);
        ports_.host.redraw();
    }
}

namespace {
bool ownMonsterArea(int t) {
    return t >= 1 && t <= 4;
}
} // namespace

void BattleEngine::SetMonsterHP(int n) {
    // The target is the area in SelectedTarget, and the place text carries the chosen HP. An empty
    // area does nothing.
    trap(ports_.user, QStringLiteral("frmMain.mnuPopupMonsterSelfHPHPs_Click:") + num(n), [&] {
        const int t = state_.SelectedTarget;
        if (!StandardGuard() || !ownMonsterArea(t) || data_.Own.Monster(t).CardID.isEmpty())
            return;
        RunHPOperation(t, n);
    });
}

void BattleEngine::ReturnMonster() {
    trap(ports_.user, QStringLiteral("frmMain.mnuPopupMonsterSelfReturn_Click"), [&] {
        const int t = state_.SelectedTarget;
        if (!StandardGuard() || !ownMonsterArea(t))
            return;
        auto& own = data_.Own;
        auto& m = own.Monster(t);
        // Only a closed monster can be returned. It goes to the end of the deck and refunds the
        // one stone PlaceCard charged. Only CardID is cleared.
        if (m.CardID.isEmpty() || m.IsOpen)
            return;
        if (!Ask(QStringLiteral("リターンします。よろしいですか？"), false))
            return;
        own.Deck.append(m.CardID);
        CompactionArray(own.Deck);
        m.CardID.clear();
        add16(own.Stone, 1);
        Announce(state_.MyName + QStringLiteral(" が ") + SignText(t, true) +
                 QStringLiteral(" へリターンを実行しました。"));
        ResendField(AreaOwnMaster);
        ResendField(t);
        ports_.host.redraw();
    });
}

void BattleEngine::SetMonsterLevel(int level) {
    trap(
        ports_.user, QStringLiteral("frmMain.mnuPopupMonsterSelfLevelLv_Click:") + num(level), [&] {
            const int t = state_.SelectedTarget;
            // Levels 1 to 4 only.
            if (!StandardGuard() || !ownMonsterArea(t) || level < 1 || level > 4)
                return;
            auto& own = data_.Own;
            auto& m = own.Monster(t);
            if (m.CardID.isEmpty())
                return;
            const int c = m.Level;
            // HP for the new level, read from the card info file of the top card.
            auto levelHP = [&] {
                return int(
                    ReadCardInfo(ports_.paths.CardsPath, GetCardID(m.CardID, 0)).level(level).HP);
            };
            if (level > c) {
                // Paying the difference is optional and unchecked, so the pool may drop below
                // zero. Going from 2 to 4 with Yes pays 2 stones.
                if (Ask(QStringLiteral("現在、このモンスターのレベルは") + num(c) +
                            QStringLiteral("です。") + CrLf + QStringLiteral("それをレベル") +
                            num(level) + QStringLiteral("に上げようとしています。") + CrLf +
                            QStringLiteral("差額ストーン(") + num(level - c) +
                            QStringLiteral("個)の自動支払いを行いますか？"),
                        false))
                    add16(own.Stone, -(level - c));
                m.Level = checked16(level);
                // RunHPOperation removes charge whenever HP changes, so a charged monster gets
                // charge back after rising a level.
                const bool charging = m.Status.contains(kStatusCharge);
                // The unit text is taken before RunHPOperation, which may trash the monster at HP
                // 0 and clear its ID.
                const QString unit = UnitText(t);
                RunHPOperation(t, levelHP());
                if (charging)
                    AddStatus(m.Status, kStatusCharge);
                Announce(state_.MyName + QStringLiteral(" が ") + unit +
                         QStringLiteral(" のレベルを") + num(level) +
                         QStringLiteral("にアップしました"));
                ResendField(AreaOwnMaster);
                ResendField(t);
                ports_.host.redraw();
                return;
            }
            // Lowering refunds the difference on Yes and does not restore charge. Unlike raising,
            // it falls through to the super-card check below, and so does choosing the current
            // level.
            if (level < c) {
                if (Ask(QStringLiteral("現在、このモンスターのレベルは") + num(c) +
                            QStringLiteral("です。") + CrLf + QStringLiteral("それをレベル") +
                            num(level) + QStringLiteral("に下げようとしています。") + CrLf +
                            QStringLiteral("差額ストーン(") + num(c - level) +
                            QStringLiteral("個)の自動払い戻しを行いますか？"),
                        false))
                    add16(own.Stone, c - level);
                m.Level = checked16(level);
                const QString unit = UnitText(t);
                RunHPOperation(t, levelHP());
                Announce(state_.MyName + QStringLiteral(" が ") + unit +
                         QStringLiteral(" のレベルを") + num(level) +
                         QStringLiteral("にダウンしました"));
                ResendField(AreaOwnMaster);
                ResendField(t);
                ports_.host.redraw();
            }
            // The level now equals the chosen one: a super card on a monster of
            // level 2 or less may go back onto the deck.
            const QString under = GetCardID(m.CardID, 1);
            // Going from 3 down to 2 on "S/X" offers to put S back. Level 3 or 4 keeps the stack,
            // and so does a monster trashed at HP 0, whose ID is now empty.
            if (under.isEmpty() || level > 2)
                return;
            // The monster keeps only its under card. The sentence names the card at the front of
            // the deck, where PutOnTop put the super card.
            if (Ask(QStringLiteral("スーパーカードを山札の一番上に戻しますか？"), false)) {
                const QString super = GetCardID(m.CardID, 0);
                PutOnTop(own.Deck, CardList{super});
                m.CardID = under;
                Announce(state_.MyName + QStringLiteral(" が ") +
                         ports_.cards.CardID2CardName(own.Deck.front()) +
                         QStringLiteral(" を山札に戻しました。") + u'(' + SignText(t, true) + u')');
            }
            ResendField(AreaOwnMaster);
            ResendField(t);
            ports_.host.redraw();
        });
}

void BattleEngine::DeclareTechnique1() {
    // The technique name comes from the card info at the monster's current level. Declaring uses
    // up charge, noted in the sentence, and marks the monster acted.
    trap(ports_.user, QStringLiteral("frmMain.mnuPopupMonsterSelfWaza1_Click"), [&] {
        const int t = state_.SelectedTarget;
        if (!StandardGuard() || !ownMonsterArea(t) || data_.Own.Monster(t).CardID.isEmpty())
            return;
        auto& m = data_.Own.Monster(t);
        const QString technique =
            ReadCardInfo(ports_.paths.CardsPath, GetCardID(m.CardID, 0)).level(m.Level).Technique1;
        QString sentence = state_.MyName + QStringLiteral(" が ") + UnitText(t) +
                           QStringLiteral(" の技 ！") + technique +
                           QStringLiteral(" の使用を宣言しました。");
        if (m.Status.contains(kStatusCharge))
            sentence += QStringLiteral("(きあいだめ付き)");
        Announce(sentence);
        AddStatus(m.Status, kStatusActed);
        DelStatus(m.Status, kStatusCharge);
        ResendField(t);
        ports_.host.redraw();
    });
}

void BattleEngine::DeclareTechnique2() {
    // The technique is still declared when the level info has no cost. It then costs nothing.
    trap(ports_.user, QStringLiteral("frmMain.mnuPopupMonsterSelfWaza2_Click"), [&] {
        const int t = state_.SelectedTarget;
        if (!StandardGuard() || !ownMonsterArea(t) || data_.Own.Monster(t).CardID.isEmpty())
            return;
        auto& own = data_.Own;
        auto& m = own.Monster(t);
        const CardLevelInfo info =
            ReadCardInfo(ports_.paths.CardsPath, GetCardID(m.CardID, 0)).level(m.Level);
        int cost = 0;
        // The cost is the third '/'-part of S, so "a/b/2" costs 2. Fewer than three parts, or text
        // that is not a number, cost 0.
        const QStringList parts = info.S.split(u'/');
        if (parts.size() == 3) {
            if (auto v = ParseInt16(parts[2])) {
                cost = *v;
            } else {
                // A number that does not fit 16 bits is an overflow, not a free technique.
                bool isNumber = false;
                // A part that parses as a number but does not fit 16 bits, such as "40000", throws
                // the overflow error.
                parts[2].trimmed().toDouble(&isNumber);
                if (isNumber)
                    throw HandlerError{6, kOverflow};
            }
        }
        if (own.Stone < cost) {
            warn(ports_.user, QStringLiteral("ストーンが足りません。"));
            return;
        }
        QString sentence = state_.MyName + QStringLiteral(" が ") + UnitText(t) +
                           QStringLiteral(" の技 ●") + info.Technique2 +
                           QStringLiteral(" の使用を宣言しました。");
        // Only a positive cost is paid, and only then is the master area resent.
        if (cost > 0) {
            add16(own.Stone, -cost);
            ResendField(AreaOwnMaster);
            sentence += CrLf + state_.MyName + QStringLiteral(" が技の使用コスト") + num(cost) +
                        QStringLiteral(" を支払いました。");
        }
        Announce(sentence);
        AddStatus(m.Status, kStatusActed);
        DelStatus(m.Status, kStatusCharge);
        ResendField(t);
        ports_.host.redraw();
    });
}

void BattleEngine::Banish() {
    // The question comes before the HP check. The check needs at least 2 master HP while 1 is
    // paid, so HP stays at 1 or more.
    trap(ports_.user, QStringLiteral("frmMain.mnuPopupMonsterSelfBanish_Click"), [&] {
        const int t = state_.SelectedTarget;
        if (!StandardGuard() || !ownMonsterArea(t) || data_.Own.Monster(t).CardID.isEmpty())
            return;
        if (!Ask(QStringLiteral(
                     "マスターのHPを1支払い、このモンスターを場から追放します。よろしいですか？") +
                     CrLf + QStringLiteral("(Jr ルールでの使用はルール違反となります)"),
                 true))
            return;
        auto& own = data_.Own;
        auto& m = own.Monster(t);
        if (own.MasterHP < 2)
            return Refuse(QStringLiteral("Error: マスターのHPが足りません。"));
        Announce(state_.MyName + QStringLiteral(" が ") + UnitText(t) +
                 QStringLiteral(" をついほうしました。"));
        // Both stacked cards go to the trash and the level comes back as stones before CardID is
        // cleared. Level and Status stay in the area's data.
        GoTrash(own.Trash, GetCardID(m.CardID, 0));
        const QString under = GetCardID(m.CardID, 1);
        if (!under.isEmpty())
            GoTrash(own.Trash, under);
        add16(own.Stone, m.Level);
        m.CardID.clear();
        add16(own.MasterHP, -1);
        ResendField(t);
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

void BattleEngine::ToggleActed() {
    // Flips the acted status on an occupied own area. It has no turn check, only StandardGuard.
    trap(ports_.user, QStringLiteral("frmMain.mnuPopupMonsterSelfEnd_Click"), [&] {
        const int t = state_.SelectedTarget;
        if (!StandardGuard() || !ownMonsterArea(t) || data_.Own.Monster(t).CardID.isEmpty())
            return;
        ReverseStatus(data_.Own.Monster(t).Status, kStatusActed);
        ResendField(t);
        ports_.host.redraw();
    });
}

void BattleEngine::ToggleCharge() {
    // Flips charge just as ToggleActed flips acted.
    trap(ports_.user, QStringLiteral("frmMain.mnuPopupMonsterSelfCharge_Click"), [&] {
        const int t = state_.SelectedTarget;
        if (!StandardGuard() || !ownMonsterArea(t) || data_.Own.Monster(t).CardID.isEmpty())
            return;
        ReverseStatus(data_.Own.Monster(t).Status, kStatusCharge);
        ResendField(t);
        ports_.host.redraw();
    });
}

void BattleEngine::ChangeMonsterStatus() {
    // The dialog is modal. Cancel keeps the old statuses, yet the area is still resent and
    // redrawn.
    trap(ports_.user, QStringLiteral("frmMain.mnuPopupMonsterSelfStatus_Click"), [&] {
        const int t = state_.SelectedTarget;
        if (!StandardGuard() || !ownMonsterArea(t) || data_.Own.Monster(t).CardID.isEmpty())
            return;
        auto& m = data_.Own.Monster(t);
        frmChangeStatus dialog;
        dialog.LoadList(0, m.Status, ports_.statuses);
        ports_.dialogs.showChangeStatus(dialog);
        if (!dialog.Canceled)
            m.Status = dialog.GetStateID();
        ResendField(t);
        ports_.host.redraw();
    });
}

void BattleEngine::ChangeMasterStatus() {
    trap(ports_.user, QStringLiteral("frmMain.mnuPopupMasterSelfStatus_Click"), [&] {
        if (!StandardGuard())
            return;
        frmChangeStatus dialog;
        dialog.LoadList(1, data_.Own.MasterStatus, ports_.statuses);
        ports_.dialogs.showChangeStatus(dialog);
        if (!dialog.Canceled)
            data_.Own.MasterStatus = dialog.GetStateID();
        // The master form carries no statuses; the area still goes out.
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

// The entries come from the card info of the deck's master. Nameless entries are skipped. The
// second field is the cost as text, empty for a free ability, and DeclareMasterAbility parses it.
QList<MasterAbilityEntry> BattleEngine::MasterAbilities() const {
    QList<MasterAbilityEntry> entries;
    const CardInfo info = ReadCardInfo(ports_.paths.CardsPath, data_.Own.DeckDefaultData.Master);
    for (const auto& a : info.MasterAbilities) {
        if (a.Name.isEmpty())
            continue;
        entries.append(MasterAbilityEntry{QStringLiteral("●") + a.Name,
                                          a.Free ? QString() : QString::number(a.Cost)});
    }
    return entries;
}

void BattleEngine::DeclareMasterAbility(const MasterAbilityEntry& entry) {
    trap(ports_.user, QStringLiteral("frmMain.mnuPopupMasterSelfDimTech_Click"), [&] {
        if (!TurnGuard())
            return;
        auto& own = data_.Own;
        QString sentence;
        // A tag ParseInt16 accepts is a cost: it is checked against the pool and paid. Any other
        // tag declares with no payment.
        if (auto cost = ParseInt16(entry.Tag)) {
            if (own.Stone < *cost) {
                warn(ports_.user, QStringLiteral("ストーンが足りません。"));
                return;
            }
            add16(own.Stone, -*cost);
            sentence = state_.MyName + QStringLiteral(" が") + entry.Caption + u'(' + num(*cost) +
                       QStringLiteral("個)の使用を宣言しました。");
        } else {
            sentence = state_.MyName + QStringLiteral(" が") + entry.Caption +
                       QStringLiteral("の使用を宣言しました。");
        }
        Announce(sentence);
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

// ---------------------------------------------------------------------------
// Turns

void BattleEngine::TurnStartProcessing() {
    // The first player skips the draw on turn 1, and every turn start adds 3 stones.
    trap(ports_.user, QStringLiteral("frmMain.cmdTurnStart_Click"), [&] {
        if (!StandardGuard())
            return;
        auto& own = data_.Own;
        const QString& name = state_.MyName;
        QStringList lines;
        lines.append(name + QStringLiteral(" の「ターン開始処理」が実行されます。"));
        if (own.IsFirst && data_.TurnNumber == 1) {
            lines.append(QStringLiteral("ルールにより ") + name +
                         QStringLiteral(" のドローはありません。"));
        } else {
            DrawCard(own.Deck, own.Hand);
            lines.append(name + QStringLiteral(" がカードを1枚ドローしました。"));
        }
        add16(own.Stone, 3);
        lines.append(name + QStringLiteral(" が3ストーン増やしました。"));

        // RunHPOperation collects its lines while this flag is set. The catch clears the flag
        // before rethrowing, so a throw cannot leave later HP changes silent.
        TurnStartBatch = true;
        TurnStartOpenText.clear();
        try {
            // Each closed monster opens at its level-1 HP, which may also offer the trash when
            // that HP is 0. SelectedTarget is left on the last monster opened.
            if (ports_.settings.AutoopenOnTurnstart) {
                for (int t = 1; t <= 4; ++t) {
                    auto& m = own.Monster(t);
                    if (m.CardID.isEmpty() || m.IsOpen)
                        continue;
                    m.Status.clear();
                    state_.SelectedTarget = t;
                    RunHPOperation(
                        t,
                        ReadCardInfo(ports_.paths.CardsPath, GetCardID(m.CardID, 0)).level(1).HP);
                }
            }
        } catch (...) {
            TurnStartBatch = false;
            throw;
        }
        TurnStartBatch = false;
        if (!TurnStartOpenText.isEmpty())
            lines.append(TurnStartOpenText);

        // Areas 3 and 4 are behind 1 and 2. An open monster behind an empty front area moves
        // forward, leaving an empty MonsterData behind. A closed one stays.
        for (int front = 1; front <= 2; ++front) {
            auto& f = own.Monster(front);
            auto& b = own.Monster(front + 2);
            if (!f.CardID.isEmpty() || b.CardID.isEmpty() || !b.IsOpen)
                continue;
            f = b;
            b = MonsterData{};
            lines.append(name + QStringLiteral(" の ") +
                         ports_.cards.CardID2CardName(GetCardID(f.CardID, 0)) +
                         QStringLiteral(" がスライドで前に移動しました。"));
        }
        lines.append(name + QStringLiteral(" のターン開始処理、完了。"));

        const QString text = lines.join(CrLf);
        // All lines go as one chat request with TurnStandby as its third field, followed by areas
        // 0 to 4 in the same batch.
        RequestBatch batch{Request{wire::kw::Chat, text, wire::kw::TurnStandby}};
        for (int area = 0; area <= 4; ++area)
            batch.append(ResendFieldRequest(data_, area));
        ports_.host.send(batch);
        if (state_.ServerMode)
            ports_.log.ChatPut(text);
        ports_.host.redraw();
    });
}

void BattleEngine::TurnEnd() {
    trap(ports_.user, QStringLiteral("frmMain.mnuPopupMasterSelfDimTurnend_Click"), [&] {
        // Spelled out, this is the same check as TurnGuard.
        if (!state_.BattleRunning || !state_.MyTurn || state_.ViewMode)
            return;
        auto& own = data_.Own;
        const QString& name = state_.MyName;
        // A hand of 6 or more blocks the turn end with a box, before the question is asked.
        if (CardCount(own.Hand) > 5) {
            warn(
                ports_.user,
                QStringLiteral("手札が6枚あります。捨てるか使うかして5枚以下に減らしてください。"));
            return;
        }
        if (!Ask(QStringLiteral("ターンエンドを宣言します。よろしいですか？"), true))
            return;
        QString text = name + QStringLiteral(" がターンエンドを宣言しました。");
        RequestBatch batch;
        const QString exRule = GetLineValue(data_.RuleText, QStringLiteral("ExRule"));
        // When ExRule contains the tested code, a first player who ends turn 1 holding stones
        // loses them all.
        if (exRule.contains(QStringLiteral("001")) && own.IsFirst && own.Stone > 0 &&
            data_.TurnNumber == 1) {
            own.Stone = 0;
            text += CrLf + QStringLiteral("ルールにより ") + name +
                    QStringLiteral(" のストーンが0個になりました。");
            batch.append(ResendFieldRequest(data_, AreaOwnMaster));
        }
        // With TurnendFunction, each open monster that acted loses the acted mark, and each one
        // that did not act gains charge.
        if (ports_.settings.TurnendFunction) {
            text += CrLf + name + QStringLiteral(" の「ターンエンド追加処理」が実行されます。");
            for (int t = 1; t <= 4; ++t) {
                auto& m = own.Monster(t);
                if (m.CardID.isEmpty() || !m.IsOpen)
                    continue;
                if (m.Status.contains(kStatusActed))
                    DelStatus(m.Status, kStatusActed);
                else
                    AddStatus(m.Status, kStatusCharge);
                batch.append(ResendFieldRequest(data_, t));
            }
            ports_.host.redraw();
        }
        // MyTurn is cleared before anything is sent.
        state_.MyTurn = false;
        batch.append(Request{wire::kw::Chat, text});
        const Request endturn{wire::kw::EndTurn, QStringLiteral("0")};
        // The server sends the batch to everyone but EndTurn to the opponent only. A client adds
        // EndTurn to its own batch to the server.
        if (state_.ServerMode) {
            // The turn number rises once per round, as the first player's turn begins: here when
            // the server went second, and in OnEndturn when it went first. Clients only receive
            // TurnNum.
            if (!state_.ServerFirst) {
                add16(data_.TurnNumber, 1);
                batch.append(Request{wire::kw::TurnNum, num(data_.TurnNumber)});
            }
            ports_.host.send(batch);
            ports_.host.sendToOpponent(RequestBatch{endturn});
            ports_.log.ChatPut(text);
        } else {
            batch.append(endturn);
            ports_.host.send(batch);
        }
        if (ports_.settings.TurnEndReturn)
            ports_.host.showHandPage();
    });
}

void BattleEngine::StartFunction(const QString& opponentName) {
    // Deals both sides with this side's random source: 5 cards each from the shuffled default
    // decks.
    trap(ports_.user, QStringLiteral("frmMain.StartFunction"), [&] {
        auto& own = data_.Own;
        auto& enemy = data_.Enemy;
        own.Deck = own.DeckDefaultData.Cards;
        enemy.Deck = enemy.DeckDefaultData.Cards;
        // Empty slots of a deck are no cards; the list stays compact.
        CompactionArray(own.Deck);
        CompactionArray(enemy.Deck);
        ShuffleArray(own.Deck, ports_.random);
        ShuffleArray(enemy.Deck, ports_.random);
        for (int k = 0; k < 5; ++k) {
            DrawCard(own.Deck, own.Hand);
            DrawCard(enemy.Deck, enemy.Hand);
        }
        data_.TurnNumber = 1;
        own.IsFirst = state_.ServerFirst;
        enemy.IsFirst = !state_.ServerFirst;
        // Master HP is 10 when the rule's Class is "Pro" and 5 otherwise.
        const qint16 hp =
            GetLineValue(data_.RuleText, QStringLiteral("Class")) == QStringLiteral("Pro") ? 10 : 5;
        own.MasterHP = hp;
        enemy.MasterHP = hp;
        own.PlayerName = state_.MyName;
        enemy.PlayerName = opponentName;
        // Areas 0 to 9 are resent so both sides start from the dealt state.
        for (int area = 0; area <= 9; ++area)
            ResendField(area);
        const Request turnnum{wire::kw::TurnNum, QStringLiteral("1")};
        // When the server does not begin, it sends turn 1 and hands the first turn to the opponent
        // with EndTurn. No backup is made then.
        if (!state_.ServerFirst) {
            ports_.host.send(RequestBatch{turnnum});
            ports_.host.sendToOpponent(
                RequestBatch{Request{wire::kw::EndTurn, QStringLiteral("0")}});
            return;
        }
        state_.MyTurn = true;
        ports_.host.send(RequestBatch{turnnum});
        Announce(state_.MyName + QStringLiteral("の1ターン開始"));
        if (!ports_.settings.ManuallyTurnstart)
            TurnStartProcessing();
        BackupBattleState();
    });
}

void BattleEngine::OnEndturn(const QString& flag) {
    // Flag "1", or the ManuallyTurnstart setting, skips the automatic turn-start processing.
    const bool runStart = flag != QStringLiteral("1") && !ports_.settings.ManuallyTurnstart;
    if (state_.ServerMode) {
        // The increment has its own trap, so an overflow there is reported and the turn still
        // starts.
        trap(ports_.user, QStringLiteral("frmMain.ServerTurnBegin"), [&] {
            if (state_.ServerFirst) {
                add16(data_.TurnNumber, 1);
                ports_.host.send(
                    RequestBatch{Request{wire::kw::TurnNum, num(data_.TurnNumber)}});
            }
        });
        // The server starts its turn, then backs up, announces and raises OnTurnStart with "0". A
        // client announces and raises with "1" before turn start, then tells the server
        // TurnStandby.
        state_.MyTurn = true;
        if (runStart)
            TurnStartProcessing();
        BackupBattleState();
        Announce(state_.MyName + QStringLiteral("の") + num(data_.TurnNumber) +
                 QStringLiteral("ターン開始"));
        ports_.host.raiseEvent(QStringLiteral("OnTurnStart"), QStringLiteral("0"));
        return;
    }
    state_.MyTurn = true;
    Announce(state_.MyName + QStringLiteral("の") + num(data_.TurnNumber) +
             QStringLiteral("ターン開始"));
    ports_.host.raiseEvent(QStringLiteral("OnTurnStart"), QStringLiteral("1"));
    if (runStart)
        TurnStartProcessing();
    ports_.host.send(RequestBatch{Request{wire::kw::TurnStandby}});
}

bool BattleEngine::OnTurnnum(const QString& number) {
    // Text that is not a 16-bit number is refused and the turn number stays unchanged.
    const auto v = ParseInt16(number);
    if (!v)
        return false;
    data_.TurnNumber = *v;
    ports_.host.redraw();
    return true;
}

// ---------------------------------------------------------------------------
// Special card operations

void BattleEngine::SpecialShuffle() {
    // The dialog runs in mode 1. If it never opened nothing happens, and if it opened without
    // executing only a sentence goes out.
    trap(ports_.user, QStringLiteral("frmMain.mnuBattleCmacShuffle_Click"), [&] {
        if (!TurnGuard())
            return;
        frmCmacNarabekae dialog(data_, ports_.cards, ports_.user);
        dialog.Caption = QStringLiteral("シャッフル");
        dialog.Mode = 1;
        dialog.cmdOK.Enabled = false;
        dialog.cmdUp.Visible = false;
        dialog.cmdDown.Visible = false;
        dialog.lblStep2 = QStringLiteral("Step2.シャッフルを実行しますか？");
        dialog.Canceled = false;
        ports_.dialogs.showCmacNarabekae(dialog);
        if (!dialog.Opened)
            return;
        if (!dialog.Executed) {
            Announce(
                state_.MyName +
                QStringLiteral(
                    " がマジックの効果により相手のデッキをシャッフルしようとしてやめました。"));
            return;
        }
        // optSelf picks the deck. The opponent's deck is shuffled here as well and sent out as the
        // enemy master area.
        if (dialog.optSelf) {
            ShuffleArray(data_.Own.Deck, ports_.random);
            Announce(state_.MyName +
                     QStringLiteral(" がマジックの効果により自分のデッキをシャッフルしました。"));
            ResendField(AreaOwnMaster);
        } else {
            ShuffleArray(data_.Enemy.Deck, ports_.random);
            Announce(state_.MyName +
                     QStringLiteral(" がマジックの効果により相手のデッキをシャッフルしました。"));
            ResendField(AreaEnemyMaster);
        }
        ports_.host.redraw();
    });
}

void BattleEngine::SpecialReorder() {
    trap(ports_.user, QStringLiteral("frmMain.mnuBattleCmacSort_Click"), [&] {
        if (!TurnGuard())
            return;
        frmCmacNarabekae dialog(data_, ports_.cards, ports_.user);
        dialog.Caption = QStringLiteral("ならべかえ");
        dialog.Mode = 2;
        dialog.cmdOK.Enabled = false;
        dialog.cmdUp.Enabled = false;
        dialog.cmdDown.Enabled = false;
        dialog.lblStep2 = QStringLiteral("Step2.ならべかえてください。");
        dialog.Canceled = false;
        ports_.dialogs.showCmacNarabekae(dialog);
        // The dialog's order is copied over the chosen deck up to the shorter of the two lengths,
        // and later cards keep their places.
        if (dialog.Canceled || !dialog.Opened)
            return;
        CardList& deck = dialog.optSelf ? data_.Own.Deck : data_.Enemy.Deck;
        for (qsizetype k = 0; k < dialog.lstCardIDs.size() && k < deck.size(); ++k)
            deck[k] = dialog.lstCardIDs[k];
        if (dialog.optSelf) {
            Announce(state_.MyName + QStringLiteral(" が自分のデッキのならべかえを行いました。"));
            ResendField(AreaOwnMaster);
        } else {
            Announce(state_.MyName + QStringLiteral(" が相手のデッキのならべかえを行いました。"));
            ResendField(AreaEnemyMaster);
        }
        ports_.host.redraw();
    });
}

void BattleEngine::RedrawHand() {
    trap(ports_.user, QStringLiteral("frmMain.mnuBattleCmacDenaoshi_Click"), [&] {
        if (!StandardGuard())
            return;
        auto& own = data_.Own;
        // The hand goes onto the deck, the deck is shuffled and the same number of cards is drawn
        // again. A hand of 4 draws 4. An empty hand still shuffles the deck but announces nothing.
        const int n = CardCount(own.Hand);
        PutOnTop(own.Deck, own.Hand);
        own.Hand = CardList{QString()};
        ShuffleArray(own.Deck, ports_.random);
        for (int k = 0; k < n; ++k)
            DrawCard(own.Deck, own.Hand);
        if (n >= 1)
            Announce(state_.MyName + QStringLiteral(" が「でなおし」を実行しました。"));
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
    });
}

void BattleEngine::GraveRobbing() {
    // No guard. Candidates are trash entries whose card is KindF or KindB, and entries missing
    // from the tables are passed over.
    trap(ports_.user, QStringLiteral("frmMain.mnuBattleCmacHakaarashi_Click"), [&] {
        auto& own = data_.Own;
        QList<qsizetype> candidates;
        for (qsizetype k = 0; k < own.Trash.size(); ++k) {
            CardPosition pos;
            if (!ports_.cards.CardID2Index(own.Trash[k], pos) || pos.Series < 0)
                continue;
            const CardData* card = ports_.cards.cardAt(pos);
            if (card && (card->CardType == KindF || card->CardType == KindB))
                candidates.append(k);
        }
        if (candidates.isEmpty())
            return Refuse(QStringLiteral("Error: 捨て札にモンスターカードはありません。"));
        if (!Ask(QStringLiteral("墓荒らしを実行します。よろしいですか？"), true))
            return;
        // One candidate is picked at random, put on top of the deck and cleared from the trash
        // before the trash is compacted.
        const qsizetype chosen = candidates[static_cast<qsizetype>(
            ports_.random.below(static_cast<std::uint32_t>(candidates.size())))];
        PutOnTop(own.Deck, CardList{own.Trash[chosen]});
        own.Trash[chosen].clear();
        CompactionArray(own.Trash);
        ResendField(AreaOwnMaster);
        ports_.host.redraw();
        Announce(state_.MyName + QStringLiteral(" が墓荒らしを実行しました。"));
    });
}

// ---------------------------------------------------------------------------
// Battle state files

QString BattleEngine::SaveState(const QString& path, bool serverHoldsTurn, const QString& extra) {
    // The memo records who holds the turn plus the extra text, and goes into the file with the
    // data. A failed write is reported with ErrFileAccess and returns an empty ID. Success
    // notifies the dialogs and returns the CRC of the written file.
    data_.Memo = MakeStateMemo(serverHoldsTurn, extra);
    const WriteResult written = writeWholeFile(path, WriteBattleState(data_));
    if (!written.ok) {
        ReportError(ports_.user, ErrFileAccess, written.error,
                    QStringLiteral("BattleOperation.SaveState"));
        return QString();
    }
    ports_.dialogs.stateSaved(path);
    return GetCRC(path);
}

void BattleEngine::ManualSave() {
    trap(ports_.user, QStringLiteral("frmMain.mnuBattleSaveLMS_Click"), [&] {
        // Server only. The security level is 1 when hand view is allowed and 0 otherwise, and it
        // goes both into the memo and into the announcement with the confirmation ID.
        if (!state_.BattleRunning || !state_.ServerMode)
            return;
        const int level = state_.HandViewAllowed ? 1 : 0;
        ports_.user.statusText(1, QStringLiteral("LMSセキュリティレベル：") + num(level));
        const auto path =
            ports_.dialogs.chooseSaveFile(QStringLiteral("戦況を保存"), StateFileFilter);
        if (!path)
            return;
        const QString crc =
            SaveState(*path, state_.MyTurn, QStringLiteral("SecurityLevel:") + num(level));
        Announce(state_.MyName + QStringLiteral(" が戦況の保存をしました。確認ID:") + crc +
                 QStringLiteral("/SL:") + num(level));
    });
}

void BattleEngine::BackupBattleState() {
    trap(ports_.user, QStringLiteral("frmMain.BackupBattleState"), [&] {
        // Server only. AutoBackup 1 overwrites the one BackupFile, and 2 writes a new name built
        // from the clock, the turn number and whether the turn holder went first. Any other value
        // skips the backup.
        if (!state_.ServerMode)
            return;
        QString path;
        if (ports_.settings.AutoBackup == 1) {
            path = ports_.paths.BackupFile;
        } else if (ports_.settings.AutoBackup == 2) {
            const SideData& holder = state_.MyTurn ? data_.Own : data_.Enemy;
            path = ports_.paths.StatBkupPath +
                   NumberedBackupName(ports_.clock.now(), data_.TurnNumber, holder.IsFirst);
        } else {
            return;
        }
        ports_.log.ChatPut(path + QStringLiteral(" へ戦況をバックアップします。"));
        const QString level = num(ports_.settings.AutoBackupSecurityLevel);
        const QString crc =
            SaveState(path, state_.MyTurn, QStringLiteral("SecurityLevel:") + level);
        // An empty CRC means SaveState failed, and the announcement shows a failure mark in place
        // of the ID.
        Announce(state_.MyName + QStringLiteral(" の戦況自動保存が働きました。確認ID:") +
                 (crc.isEmpty() ? QStringLiteral("[失敗]") : crc) + QStringLiteral("/SL:") + level);
    });
}

std::optional<ResumeChoice> BattleEngine::ReadStateForResume(const QString& path) {
    QByteArray bytes;
    // A failed read is reported with the reader's own number and text and gives nullopt. The CRC
    // comes from the bytes read, and no bytes give an empty ID.
    StateReadResult read = ReadBattleStateFile(path, &bytes);
    if (!read.data) {
        ReportError(ports_.user, read.errorNumber, read.description, StateFileReadPlace);
        return std::nullopt;
    }
    ResumeChoice choice;
    choice.Data = std::move(*read.data);
    choice.Crc = bytes.isEmpty() ? QString() : CrcText(Crc32(bytes));
    choice.ServerTurnAtSave = ServerTurnInMemo(choice.Data.Memo);
    // Yes accepts the orientation shown. No swaps Own and Enemy, flips who held the turn, and asks
    // again, so two Nos bring back the first view. Cancel gives nullopt.
    for (;;) {
        const BoxResult answer = ports_.user.messageBox(
            MessageBoxRequest{ResumeSummaryText(choice.Data, choice.ServerTurnAtSave), ClientTitle,
                              BoxButtons::YesNoCancel, BoxIcon::Question, 0});
        if (answer == BoxResult::Yes)
            return choice;
        if (answer != BoxResult::No)
            return std::nullopt;
        std::swap(choice.Data.Own, choice.Data.Enemy);
        choice.ServerTurnAtSave = !choice.ServerTurnAtSave;
    }
}

void BattleEngine::AdoptResumedState(const ResumeChoice& choice, const QString& opponentName) {
    // The announcement goes out before the data is replaced. The player names from the file are
    // then overwritten with the current players' names.
    Announce(state_.MyName + QStringLiteral(" が戦況の読み込みをしました。確認ID:") + choice.Crc);
    data_ = choice.Data;
    data_.Own.PlayerName = state_.MyName;
    data_.Enemy.PlayerName = opponentName;
    ports_.host.redraw();
}

} // namespace lumi

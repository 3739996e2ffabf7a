/*
 * Keeps the deck being edited and the list the window shows for it. CurrentDeck.Cards is an array
 * of card-ID slots in which an empty string marks a free slot; deckList_ pairs each card name with
 * the slot it came from. AddCard and RemoveEntry change the slots and the list together.
 * Whole-deck changes (class change, load, sort, new deck) rewrite the slots and then rebuild the
 * list with RefreshDeckList. Questions to the user go through the UserPort passed in.
 */
#include "deckbuilder/DeckBuilderModel.h"

#include "carddata/ReportError.h"

namespace lumi {

QString ClassDownQuestionText(int count) {
    return QStringLiteral("ProクラスからJr/Srクラスに下げようとしています。") + CrLf +
           QStringLiteral("クラスを下げると一部データが損なわれる可能性があります。") + CrLf +
           QStringLiteral(
               "・レシピに含まれるカードが20枚以下ならデータは整理されて保持されます。") +
           CrLf + QStringLiteral("・21枚以上のカードが含まれる場合、一部のデータは失われます。") +
           CrLf + QStringLiteral("現在このデッキに含まれるデータは") + QString::number(count) +
           QStringLiteral("枚です。") + CrLf + QStringLiteral("操作を実行してもよろしいですか？");
}

DeckBuilderModel::DeckBuilderModel(const CardDatabase& cards, QString defaultAuthorName)
    : Cards(cards), DefaultAuthorName(std::move(defaultAuthorName)) {
    // A fresh model already holds Jr slots, the default author and the first master.
    StartDeck();
}

QString DeckBuilderModel::MaisuuText() const {
    return QStringLiteral("現在の枚数：") + QString::number(cardCount()) + QStringLiteral("枚");
}

void DeckBuilderModel::StartDeck() {
    CurrentDeck = DeckData{};
    CurrentDeck.Cards = QStringList(DeckSlotCount(DeckJr), QString());
    CurrentDeck.DeckType = DeckJr;
    CurrentDeck.AuthorName = DefaultAuthorName;
    CurrentDeck.Master = Cards.FirstMasterID();
    CurrentDeckPath.clear();
    deckList_.clear();
}

DeckBuilderModel::AddResult DeckBuilderModel::AddCard(const QString& cardId, UserPort& user) {
    if (cardId.isEmpty())
        return AddResult::NoCard;
    // Copies are counted through the list entries rather than the slots, and an entry whose slot
    // is out of range is skipped.
    int same = 0;
    for (const DeckListEntry& e : deckList_)
        if (e.slot >= 0 && e.slot < CurrentDeck.Cards.size() && CurrentDeck.Cards[e.slot] == cardId)
            ++same;
    // The box is only a notice: with three copies or more, the card still goes into the first
    // empty slot when one exists.
    if (same >= 3)
        user.messageBox({ThreeCopiesText, DeckBuilderTitle, BoxButtons::OK, BoxIcon::None, 0});
    const qsizetype slot = CurrentDeck.Cards.indexOf(QString());
    if (slot < 0)
        return AddResult::Full;
    CurrentDeck.Cards[slot] = cardId;
    deckList_.append({Cards.CardID2CardName(cardId), int(slot)});
    return AddResult::Added;
}

bool DeckBuilderModel::RemoveEntry(int listIndex) {
    if (listIndex < 0 || listIndex >= deckList_.size())
        return false;
    const int slot = deckList_[listIndex].slot;
    if (slot >= 0 && slot < CurrentDeck.Cards.size())
        CurrentDeck.Cards[slot].clear();
    deckList_.removeAt(listIndex);
    return true;
}

bool DeckBuilderModel::ChangeDeckClass(std::int16_t newClass, UserPort& user) {
    const std::int16_t old = CurrentDeck.DeckType;
    // Going down from Pro moves the filled slots to the front and keeps the first 20. For example,
    // cards in slots 0, 5 and 25 end up in slots 0, 1 and 2. The question's default is the button
    // at position 1.
    if (old == DeckPro && newClass != DeckPro) {
        const BoxResult r =
            user.messageBox({ClassDownQuestionText(cardCount()), QStringLiteral("クラス変更"),
                             BoxButtons::YesNo, BoxIcon::Warning, 1});
        if (r != BoxResult::Yes)
            return false;
        QStringList kept;
        for (const QString& id : CurrentDeck.Cards)
            if (!id.isEmpty() && kept.size() < 20)
                kept.append(id);
        while (kept.size() < 20)
            kept.append(QString());
        CurrentDeck.Cards = kept;
    } else if (old != DeckPro && newClass == DeckPro) {
        // Keep slots 0 to 19 and add ten empty ones.
        QStringList grown = CurrentDeck.Cards.mid(0, 20);
        while (grown.size() < 30)
            grown.append(QString());
        CurrentDeck.Cards = grown;
    }
    // Any other change, such as Sr to Jr, leaves the slots as they are and changes only the class.
    CurrentDeck.DeckType = newClass;
    RefreshDeckList();
    return true;
}

// Entries follow slot order, so a list index and its slot differ as soon as any earlier slot is
// empty.
void DeckBuilderModel::RefreshDeckList() {
    deckList_.clear();
    for (int i = 0; i < CurrentDeck.Cards.size(); ++i)
        if (!CurrentDeck.Cards[i].isEmpty())
            deckList_.append({Cards.CardID2CardName(CurrentDeck.Cards[i]), i});
}

bool DeckBuilderModel::ConfirmDiscard(UserPort& user) const {
    // The default here is the button at position 1; ConfirmClose uses position 0.
    return user.messageBox({DiscardQuestionText, DeckBuilderTitle, BoxButtons::YesNo,
                            BoxIcon::Question, 1}) == BoxResult::Yes;
}

void DeckBuilderModel::NewDeck() {
    // Unlike StartDeck, the list is rebuilt from the new, all-empty slots, which leaves it empty
    // as well.
    CurrentDeck = DeckData{};
    CurrentDeck.DeckType = DeckJr;
    CurrentDeck.Cards = QStringList(DeckSlotCount(DeckJr), QString());
    CurrentDeck.Master = Cards.FirstMasterID();
    CurrentDeck.AuthorName = DefaultAuthorName;
    // No name yet: the window shows "(未設定)" for it, and a save writes none.
    CurrentDeck.DeckName.clear();
    CurrentDeckPath.clear();
    RefreshDeckList();
}

void DeckBuilderModel::TakeDeck(const DeckData& deck, const QString& path) {
    CurrentDeckPath = path;
    CurrentDeck = deck;
    RefreshDeckList();
}

void DeckBuilderModel::SortByID() {
    DeckSortByID(CurrentDeck);
    RefreshDeckList();
}

void DeckBuilderModel::SortByType() {
    DeckSortByType(CurrentDeck, Cards);
    RefreshDeckList();
}

// Returns the position of the ID in the master list, found by a linear search, or -1 when it is
// not there.
int DeckBuilderModel::MasterIndexOf(const QString& id) const {
    const QList<CardData>& masters = Cards.MasterList();
    for (int i = 0; i < masters.size(); ++i)
        if (masters[i].CardID == id)
            return i;
    return -1;
}

bool DeckBuilderModel::ConfirmClose(UserPort& user) const {
    return user.messageBox({CloseQuestionText, DeckBuilderTitle, BoxButtons::YesNo,
                            BoxIcon::Question, 0}) == BoxResult::Yes;
}

} // namespace lumi

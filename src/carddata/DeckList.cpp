/*
 * Converts decks between DeckData and two text forms. One is an ini file with [header] and [body]
 * sections, read through IniDocument. The other is CRLF deck text, built by the free SaveDeck and
 * read back by Text2DeckData. A DeckList keeps the last read deck in LoadingDeck, and LoadDeck
 * also records a replaced master and unknown cards in LastLoadNotes. Both readers reset
 * LoadingDeck first, so a failed read leaves an empty deck. Card IDs are checked with
 * cards_.CardID2CardName, and an ID with no name becomes an empty slot. The slot count follows the
 * deck class: 30 for Pro, 20 otherwise.
 */
#include "carddata/DeckList.h"

#include "carddata/IniDocument.h"
#include "carddata/InstallPaths.h"
#include "common/Ports.h"
#include "common/TextFile.h"

#include <utility>

namespace lumi {

int DeckSlotCount(std::int16_t deckType) {
    return deckType == DeckPro ? 30 : 20;
}

QString DeckClassName(std::int16_t deckType) {
    switch (deckType) {
    case DeckSr:
        return QStringLiteral("Sr");
    case DeckPro:
        return QStringLiteral("Pro");
    default:
        return QStringLiteral("Jr");
    }
}

// The match ignores letter case; an empty or unknown word gives Jr.
std::int16_t DeckClassOfWord(const QString& word) {
    const QString w = word.toLower();
    if (w == QLatin1String("sr"))
        return DeckSr;
    if (w == QLatin1String("pro"))
        return DeckPro;
    return DeckJr;
}

// Pads the slot number to three digits: 7 gives "007" and 30 gives "030".
QString DeckSlotKey(int slot) {
    return QStringLiteral("%1").arg(slot, 3, 10, QLatin1Char('0'));
}

namespace {

// A header value never carries a line break into the deck text, where it
// would start a line of its own.
QString oneLine(QString s) {
    return s.replace(u'\r', u' ').replace(u'\n', u' ');
}

} // namespace

// The text opens with the [header] line, so every header key follows a CRLF, which is how
// Text2DeckData finds it. An empty slot is written as "NNN=" with no value.
QString SaveDeck(const DeckData& deck) {
    QString t;
    t += QStringLiteral("[header]") + CrLf;
    t += QStringLiteral("name=") + oneLine(deck.DeckName) + CrLf;
    t += QStringLiteral("maked=") + oneLine(deck.AuthorName) + CrLf;
    t += QStringLiteral("master=") + oneLine(deck.Master) + CrLf;
    t += QStringLiteral("rule=") + DeckClassName(deck.DeckType) + CrLf;
    t += CrLf;
    t += QStringLiteral("[body]") + CrLf;
    for (qsizetype i = 0; i < deck.Cards.size(); ++i)
        t += DeckSlotKey(int(i + 1)) + u'=' + oneLine(deck.Cards[i]) + CrLf;
    return t;
}

// Swap sort in O(n²), comparing UTF-16 code units case-sensitively. Empty slots compare lowest, so
// they end up first.
void DeckSortByID(DeckData& deck) {
    QStringList& c = deck.Cards;
    for (qsizetype i = 0; i < c.size(); ++i)
        for (qsizetype j = i + 1; j < c.size(); ++j)
            if (QString::compare(c[i], c[j], Qt::CaseSensitive) > 0)
                c.swapItemsAt(i, j);
}

// Types are looked up once; an unknown ID or empty slot gets type 0. Both lists are swapped
// together so each key stays with its card. The order of equal types is not kept: keys 2a, 2b, 1
// end as 1, 2b, 2a.
void DeckSortByType(DeckData& deck, const CardDatabase& cards) {
    QStringList& c = deck.Cards;
    QList<std::int16_t> key;
    key.reserve(c.size());
    for (const QString& id : c) {
        const CardData* card = cards.find(id);
        key.append(card ? card->CardType : std::int16_t(0));
    }
    for (qsizetype i = 0; i < c.size(); ++i)
        for (qsizetype j = i + 1; j < c.size(); ++j)
            if (key[j] < key[i]) {
                c.swapItemsAt(i, j);
                key.swapItemsAt(i, j);
            }
}

// Any non-empty header rule counts as a deck; the word itself is not checked.
bool IsDeckDocument(const IniDocument& ini) {
    return !ini.get(QStringLiteral("header"), QStringLiteral("rule")).isEmpty();
}

DeckData DeckList::EmptyDeck() {
    return DeckData{};
}

void DeckList::trace(const QString& line) const {
    if (log_)
        log_->DebugPut(line);
}

// A missing file gives Jr, every slot empty, and the master replaced by FirstMasterID.
void DeckList::LoadDeck(const QString& path) {
    LoadingDeck = EmptyDeck();
    LastLoadNotes = {};
    trace(QStringLiteral("LoadDeck> ") + path);
    const IniDocument ini = IniDocument::load(path).value_or(IniDocument());
    const QString header = QStringLiteral("header");
    DeckData d;
    d.DeckType = DeckClassOfWord(ini.get(header, QStringLiteral("rule")));
    d.DeckName = ini.get(header, QStringLiteral("name"));
    d.AuthorName = ini.get(header, QStringLiteral("maked"));
    const QString master = ini.get(header, QStringLiteral("master"));
    LastLoadNotes.FileMaster = master;
    // A master counts as replaced when its name lookup comes back empty, which includes a missing
    // key. FileMaster keeps the value as it was in the file.
    LastLoadNotes.MasterReplaced = cards_.CardID2CardName(master).isEmpty();
    d.Master = LastLoadNotes.MasterReplaced ? cards_.FirstMasterID() : master;
    const int slots = DeckSlotCount(d.DeckType);
    d.Cards.clear();
    const QString body = QStringLiteral("body");
    // Reads only keys 001 up to the slot count; higher keys are ignored. A non-empty unknown ID is
    // noted with its slot number, while blank slots are not noted.
    for (int n = 1; n <= slots; ++n) {
        const QString id = ini.get(body, DeckSlotKey(n));
        const bool known = !cards_.CardID2CardName(id).isEmpty();
        d.Cards.append(known ? id : QString());
        if (!known && !id.isEmpty())
            LastLoadNotes.UnknownCards.append({n, id});
    }
    LoadingDeck = std::move(d);
    trace(QStringLiteral("LoadDeck> ") + DeckClassName(LoadingDeck.DeckType) + u' ' +
          LoadingDeck.DeckName);
}

bool DeckList::Text2DeckData(const QString& text, const ReportTarget* report) {
    LoadingDeck = EmptyDeck();
    // Keys match regardless of ASCII letter case only; a search folding
    // other letters would take "maſter=" for "master=".
    QString folded = text;
    // Folding keeps every length, so an index found in folded is valid in text.
    for (QChar& ch : folded)
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + (u'a' - u'A'));
    // Finds a key only at the start of a line, by the CRLF before it, anywhere in the text, and
    // the first match wins. The value is cut from the original text, so its case is kept, and it
    // runs to the next CRLF or to the end.
    auto item = [&text, &folded](const char* key) -> std::optional<QString> {
        const QString needle = CrLf + QLatin1String(key);
        qsizetype at = folded.indexOf(needle);
        if (at < 0)
            return std::nullopt;
        qsizetype start = at + needle.size();
        qsizetype end = text.indexOf(CrLf, start);
        return text.mid(start, end < 0 ? -1 : end - start);
    };
    auto fail = [&](const QString& why) {
        LoadingDeck = EmptyDeck();
        trace(QStringLiteral("Text2DeckData> ") + why);
        if (report)
            ReportError(report->user, 9, QStringLiteral("インデックスが有効範囲にありません。"),
                        QStringLiteral("DeckList.Text2DeckData"), report->deckBuilder);
        return false;
    };

    DeckData d;
    d.DeckType = DeckClassOfWord(item("rule=").value_or(QString()));
    d.DeckName = item("name=").value_or(QString());
    d.AuthorName = item("maked=").value_or(QString());
    // A missing master key gives FirstMasterID.
    d.Master = item("master=").value_or(cards_.FirstMasterID());

    // "[body]" is searched in the unfolded text and must sit on its own line after a CRLF, so
    // "[BODY]" fails.
    const QString bodyMark = CrLf + QStringLiteral("[body]") + CrLf;
    qsizetype bodyAt = text.indexOf(bodyMark);
    if (bodyAt < 0)
        return fail(QStringLiteral("no [body]"));
    const int slots = DeckSlotCount(d.DeckType);
    d.Cards.clear();
    bool anyCardLine = false;
    const QStringView body = QStringView(text).sliced(bodyAt + bodyMark.size());
    // Lines without '=' are skipped. The number before '=' is ignored, and position decides the
    // slot: a first line "005=X" fills slot 1.
    for (QStringView line : body.split(CrLf)) {
        qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        anyCardLine = true;
        // Only the first slots count; the rest would be cut anyway.
        if (d.Cards.size() >= slots)
            break;
        const QString id = line.sliced(eq + 1).toString();
        d.Cards.append(cards_.CardID2CardName(id).isEmpty() ? QString() : id);
    }
    // The text fails when no line in the body has an '='.
    if (!anyCardLine)
        return fail(QStringLiteral("no card line"));
    // Pads with empty slots so the deck always has exactly the class's slot count.
    while (d.Cards.size() < slots)
        d.Cards.append(QString());
    LoadingDeck = std::move(d);
    trace(QStringLiteral("Text2DeckData> ") + DeckClassName(LoadingDeck.DeckType) + u' ' +
          LoadingDeck.DeckName);
    return true;
}

// A new file starts from an empty document. An existing file that cannot be read is reported, and
// nothing is written.
bool DeckList::SaveDeck(const QString& path, const DeckData& deck, const ReportTarget* report) {
    // Keys already in the file stay; the file is replaced in one step.
    IniDocument ini;
    if (FileExists(path)) {
        auto loaded = IniDocument::load(path);
        if (!loaded) {
            if (report)
                ReportError(report->user, ErrFileAccess, FileAccessErrorText(path),
                            QStringLiteral("DeckList.SaveDeck"), report->deckBuilder);
            return false;
        }
        ini = std::move(*loaded);
    }
    const QString header = QStringLiteral("header");
    ini.set(header, QStringLiteral("name"), deck.DeckName);
    ini.set(header, QStringLiteral("maked"), deck.AuthorName);
    ini.set(header, QStringLiteral("master"), deck.Master);
    ini.set(header, QStringLiteral("rule"), DeckClassName(deck.DeckType));
    const QString body = QStringLiteral("body");
    for (qsizetype i = 0; i < deck.Cards.size(); ++i)
        ini.set(body, DeckSlotKey(int(i + 1)), deck.Cards[i]);
    // The whole document is written in one call, from the bytes of the updated document.
    WriteResult r = writeWholeFile(path, ini.toBytes());
    if (!r.ok && report)
        ReportError(report->user, ErrFileAccess, FileAccessErrorText(r.error),
                    QStringLiteral("DeckList.SaveDeck"), report->deckBuilder);
    return r.ok;
}

} // namespace lumi

/*
 * Keeps the list of deck files in the deck folder for the open and save dialog, and decides what
 * its buttons do. Reflesh reads every .ini file that is a deck document into entries, and
 * applySort puts them back in the order last chosen by ColumnClick. okOpen, okSave, cancel and
 * deleteEntry act on an index into entries, so the view's rows have to match entries one for one,
 * and they leave the result in ReturnPath and Canceled. DeckPath is joined to file names with no
 * separator added, so it has to end in one.
 */
#include "deckbuilder/DeckDialogModel.h"

#include "carddata/DeckList.h"
#include "carddata/IniDocument.h"
#include "carddata/InstallPaths.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace lumi {

// Columns are numbered as the view shows them: 1 deck name, 2 maked, 3 rule; 0 and any other
// number give the file name.
const QString& DeckFileEntry::column(int k) const {
    switch (k) {
    case 1:
        return name;
    case 2:
        return maked;
    case 3:
        return rule;
    default:
        return fileName;
    }
}

DeckDialogModel::DeckDialogModel(QString deckPath) : DeckPath(std::move(deckPath)) {}

void DeckDialogModel::Reflesh() {
    entries.clear();
    QDir dir(DeckPath);
    // Windows matches "*.ini" without regard to letter case; so do we. The
    // listing is sorted by name so the order does not depend on the disk.
    const QStringList files =
        dir.entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden, QDir::Name);
    const QString header = QStringLiteral("header");
    for (const QString& file : files) {
        // A file that cannot be loaded or is not a deck document is left out without a message.
        const std::optional<IniDocument> ini = IniDocument::load(DeckPath + file);
        if (!ini || !IsDeckDocument(*ini))
            continue;
        DeckFileEntry e;
        e.fileName = file;
        e.rule = ini->get(header, QStringLiteral("rule"));
        e.name = ini->get(header, QStringLiteral("name"));
        e.maked = ini->get(header, QStringLiteral("maked"));
        entries.append(e);
    }
    // The last chosen column order is reapplied, so a reread keeps the user's sort; before any
    // column click the name order of the listing stays.
    applySort();
}

// k is one-based, 1 to 4 for the four columns; anything else is ignored. Clicking the column
// clicked last flips the direction, and any other column starts ascending.
void DeckDialogModel::ColumnClick(int k) {
    if (k < 1 || k > 4)
        return;
    if (k == LastKey)
        descending = !descending;
    else {
        sortKey = k - 1;
        descending = false;
    }
    sortKey = k - 1;
    sorted = true;
    LastKey = static_cast<qint16>(k);
    applySort();
}

void DeckDialogModel::applySort() {
    if (!sorted)
        return;
    const int key = sortKey;
    const bool desc = descending;
    // The list view compares column texts without regard to letter case.
    std::stable_sort(entries.begin(), entries.end(),
                     [key, desc](const DeckFileEntry& a, const DeckFileEntry& b) {
                         // Ties keep their previous order because the sort is stable; after
                         // Reflesh that is file name order, so two decks by one author stay in
                         // name order after a click on the author column.
                         const int c =
                             QString::compare(a.column(key), b.column(key), Qt::CaseInsensitive);
                         return desc ? c > 0 : c < 0;
                     });
}

static bool endsWithIni(const QString& s) {
    return s.size() >= 4 && s.right(4).compare(QStringLiteral(".ini"), Qt::CaseInsensitive) == 0;
}

// Only the last extension goes: "a.b.ini" gives "a.b", and a name without a dot comes back whole.
static QString withoutExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

DeckDialogModel::OkOutcome DeckDialogModel::okSave(const QString& fileName, int selected,
                                                   UserPort& user) {
    // An index past the end is treated as no selection.
    if (selected >= entries.size())
        selected = -1;
    // An empty field never names a deck: with or without a selection it
    // would only give the bare ".ini".
    if (fileName.isEmpty())
        return OkOutcome::Nothing;
    QString target;
    // Typing the selected entry's name without ".ini", as "Deck" for a selected "Deck.ini", keeps
    // its file and goes straight to the overwrite question.
    if (selected >= 0 && fileName == withoutExtension(entries[selected].fileName)) {
        target = entries[selected].fileName;
    } else {
        const QString file = endsWithIni(fileName) ? fileName : fileName + QStringLiteral(".ini");
        // A length of 4 means the field gave only ".ini", which leaves no name.
        if (!IsPlainFileName(file) || file.size() == 4) {
            user.messageBox({QStringLiteral("ファイル名「%1」は使えません。").arg(fileName) + CrLf +
                                 QStringLiteral("フォルダの区切りや \\ / : * ? \" < > | "
                                                "を含まない名前を入力してください。"),
                             boxTitle, BoxButtons::OK, BoxIcon::Warning, 0});
            return OkOutcome::Nothing;
        }
        // Any file already there is replaced only after the question, whatever
        // entry is selected; a name in another letter case is that same file.
        target = FindFileIgnoringCase(DeckPath, file);
        // No such file yet: the new path is returned with no question.
        if (target.isEmpty()) {
            ReturnPath = DeckPath + file;
            Canceled = false;
            return OkOutcome::Close;
        }
    }
    const BoxResult r = user.messageBox({QStringLiteral("上書きします。よろしいですか？"), boxTitle,
                                         BoxButtons::YesNo, BoxIcon::Question, 0});
    if (r != BoxResult::Yes)
        return OkOutcome::Nothing;
    // target keeps the letter case of the file already on disk.
    ReturnPath = DeckPath + target;
    Canceled = false;
    return OkOutcome::Close;
}

// The file name field is not read: opening always takes the selected entry, and no selection keeps
// the dialog open.
DeckDialogModel::OkOutcome DeckDialogModel::okOpen(int selected) {
    if (selected < 0 || selected >= entries.size())
        return OkOutcome::Nothing;
    ReturnPath = DeckPath + entries[selected].fileName;
    Canceled = false;
    return OkOutcome::Close;
}

// ReturnPath keeps whatever it held; only Canceled tells the result.
void DeckDialogModel::cancel() {
    Canceled = true;
}

DeckDialogModel::DeleteOutcome DeckDialogModel::deleteEntry(int selected, UserPort& user) {
    if (selected < 0 || selected >= entries.size())
        return DeleteOutcome::Kept;
    // The name is copied because Reflesh below clears entries.
    const QString file = entries[selected].fileName;
    const BoxResult r = user.messageBox({QStringLiteral("デッキファイル \"") + file +
                                             QStringLiteral("\" を削除します。よろしいですか？"),
                                         boxTitle, BoxButtons::YesNo, BoxIcon::Question, 1});
    // Any answer but Yes keeps the file and returns Kept, the same as an index out of range.
    if (r != BoxResult::Yes)
        return DeleteOutcome::Kept;
    QFile f(DeckPath + file);
    if (!f.remove()) {
        user.messageBox({QStringLiteral("デッキファイル \"") + file +
                             QStringLiteral("\" を削除できませんでした。") + CrLf + f.errorString(),
                         boxTitle, BoxButtons::OK, BoxIcon::Warning, 0});
        Reflesh();
        return DeleteOutcome::Failed;
    }
    Reflesh();
    return DeleteOutcome::Deleted;
}

} // namespace lumi

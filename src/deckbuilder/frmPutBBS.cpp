/*
 * Shows a dialog that turns a deck into text for posting on a bulletin board. At construction the
 * four kind lists are filled once from FillKindLists, and the output is made by MakeBBSText from
 * what the lists and the two name boxes hold, with deck type and master taken from the stored
 * deck. The user can edit the names and remake the text; Copy hands the result to the user port's
 * clipboard. The text box holds LF lines, and resultText turns them back into CR LF.
 */
#include "deckbuilder/frmPutBBS.h"

#include "deckbuilder/FitToText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace lumi {

frmPutBBS::frmPutBBS(const DeckData& deck, const QString& deckName, const QString& authorName,
                     const CardDatabase& cards, UserPort& user, QWidget* parent)
    : QDialog(parent), deck_(deck), cards_(cards), user_(user) {
    setObjectName(QStringLiteral("frmPutBBS"));
    setWindowTitle(QStringLiteral("掲示板書き込み用に出力"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);

    auto* menu = new QMenuBar(this);
    mnuReMake = menu->addAction(QStringLiteral("再生成(&R)"));
    mnuCopy = menu->addAction(QStringLiteral("コピーする(&P)"));
    mnuClose = menu->addAction(QStringLiteral("閉じる(&C)"));
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Set as the layout's menu bar with zero margins, the menu sits above the work area across the
    // full width.
    layout->setMenuBar(menu);
    layout->addWidget(area);

    auto* Label1 = new QLabel(QStringLiteral("デッキ名(&N)："), area);
    // These starting texts are replaced by the main window's names during loading below.
    txtDeckName = new QLineEdit(QStringLiteral("(新規デッキ)"), area);
    Label1->setBuddy(txtDeckName);
    auto* Label2 = new QLabel(QStringLiteral("作者名(&A)："), area);
    txtAuthorName = new QLineEdit(QStringLiteral("(未定義)"), area);
    Label2->setBuddy(txtAuthorName);
    auto* names = new QHBoxLayout;
    names->addWidget(Label1);
    names->addWidget(txtDeckName, 4);
    names->addSpacing(8);
    names->addWidget(Label2);
    names->addWidget(txtAuthorName, 3);
    names->addStretch(1);

    auto* grid = new QGridLayout(area);
    grid->addLayout(names, 0, 0, 1, 4);
    // Each list gets its caption in row 1 and the list in row 2 of its own column, with equal
    // stretch, so the four columns share the width; the new list is returned through the
    // reference.
    auto makeList = [area, grid](const QString& caption, int column, QListWidget*& list) {
        auto* label = new QLabel(caption, area);
        list = new QListWidget(area);
        label->setBuddy(list);
        grid->addWidget(label, 1, column);
        grid->addWidget(list, 2, column);
        grid->setColumnStretch(column, 1);
    };
    makeList(QStringLiteral("前衛モンスター(&F)："), 0, lstFront);
    makeList(QStringLiteral("後衛モンスター(&B)："), 1, lstBack);
    makeList(QStringLiteral("マジック(&M)："), 2, lstMagic);
    makeList(QStringLiteral("スーパー(&S)："), 3, lstSuper);

    auto* Label6 = new QLabel(QStringLiteral("出力結果(&R)："), area);
    txtResult = new QPlainTextEdit(area);
    txtResult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtResult->setLineWrapMode(QPlainTextEdit::NoWrap);
    Label6->setBuddy(txtResult);
    grid->addWidget(Label6, 3, 0, 1, 4);
    grid->addWidget(txtResult, 4, 0, 1, 4);
    grid->setRowStretch(2, 3);
    grid->setRowStretch(4, 2);

    connect(mnuReMake, &QAction::triggered, this, [this] { mnuReMake_Click(); });
    connect(mnuCopy, &QAction::triggered, this, [this] { mnuCopy_Click(); });
    connect(mnuClose, &QAction::triggered, this, [this] { close(); });

    // Loading: the boxes take the main window's texts, the kind lists are
    // filled once from the sorted private copy, then the text is made.
    txtDeckName->setText(deckName);
    txtAuthorName->setText(authorName);
    const BBSKindLists lists = FillKindLists(deck_, cards_);
    lstFront->addItems(lists.front);
    lstBack->addItems(lists.back);
    lstMagic->addItems(lists.magic);
    lstSuper->addItems(lists.super);
    // Each list wide enough for its longest line and high enough for all of
    // them (up to twelve; the window grows for more).
    int rows = 4;
    for (QListWidget* list : {lstFront, lstBack, lstMagic, lstSuper}) {
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines.append(list->item(i)->text());
        FitWidthToTexts(*list, lines);
        rows = qMax(rows, qMin(list->count(), 12));
    }
    for (QListWidget* list : {lstFront, lstBack, lstMagic, lstSuper})
        FitHeightToRows(*list, rows);
    txtResult->setMinimumHeight(5 * txtResult->fontMetrics().lineSpacing());
    // The output is made once at load, as if Remake had been chosen.
    mnuReMake_Click();
    // 7740 x 3615 twips of client area at 96 dpi to start with, more when
    // the font or the lists need it.
    ResizeToStart(*this, QSize(516, 241 + menu->sizeHint().height()));
}

static QStringList itemsOf(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

// The text is made from what the widgets now hold, so edited names appear in it.
void frmPutBBS::mnuReMake_Click() {
    BBSKindLists lists;
    lists.front = itemsOf(lstFront);
    lists.back = itemsOf(lstBack);
    lists.magic = itemsOf(lstMagic);
    lists.super = itemsOf(lstSuper);
    const QString text = MakeBBSText(txtDeckName->text(), txtAuthorName->text(), deck_.DeckType,
                                     MasterNameOf(cards_, deck_.Master), lists);
    // The box shows lines; its text is given back with CR LF again.
    QString shown = text;
    // CR LF pairs become single LFs for display, so "a" CrLf "b" is shown as "a\nb".
    shown.replace(CrLf, QStringLiteral("\n"));
    txtResult->setPlainText(shown);
}

QString frmPutBBS::resultText() const {
    QString text = txtResult->toPlainText();
    // Turns each LF back into CR LF, so copied text has the same line ends MakeBBSText produced.
    text.replace(QStringLiteral("\n"), CrLf);
    return text;
}

void frmPutBBS::mnuCopy_Click() {
    user_.setClipboardText(resultText());
}

} // namespace lumi

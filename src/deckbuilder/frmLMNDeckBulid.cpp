/*
 * Builds and runs the deck builder's main window, where every control edits the DeckBuilderModel
 * held in model. Each user command goes through guarded, so its failure is reported through
 * RunTrapped and does not escape the slot. Selecting a card, deck row or master only shows that
 * card's HTML page in wbrCardInfo. After any change to the whole deck (new, open, sort, class
 * change), RefreshDeckList pushes the model's record back into every widget, while the two name
 * boxes write their texts into model.CurrentDeck as they change. Dialogs run through runDialog,
 * which gives them to dialogDriver instead of exec() when one is set.
 */
#include "deckbuilder/frmLMNDeckBulid.h"

#include "carddata/ReportError.h"
#include "deckbuilder/CardInfoView.h"
#include "deckbuilder/ErrorTrap.h"
#include "deckbuilder/FitToText.h"
#include "deckbuilder/frmDeckDialog.h"
#include "deckbuilder/frmDeckVersion.h"
#include "deckbuilder/frmPutBBS.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>

namespace lumi {

// "N", "A" or "W" for a master's kind.
static QString masterKindLetter(std::int16_t kind) {
    // Any kind other than MasterA or MasterW, unknown values included, gives "N".
    return kind == MasterA   ? QStringLiteral("A")
           : kind == MasterW ? QStringLiteral("W")
                             : QStringLiteral("N");
}

frmLMNDeckBulid::frmLMNDeckBulid(const InstallPaths& paths, const CardDatabase& cards,
                                 const QString& defaultAuthorName, UserPort& user, QWidget* parent)
    : QMainWindow(parent), model(cards, defaultAuthorName), paths_(paths), cards_(cards),
      user_(user) {
    setObjectName(QStringLiteral("frmLMNDeckBulid"));
    setWindowTitle(DeckBuilderTitle);

    auto* central = new QWidget(this);
    setCentralWidget(central);

    wbrCardInfo = new CardInfoView(central);
    // 3255 twips at 96 dpi.
    wbrCardInfo->setMinimumWidth(160);

    fraRule = new QGroupBox(QStringLiteral("ルール"), central);
    optRuleJr = new QRadioButton(QStringLiteral("Jr."), fraRule);
    optRuleSr = new QRadioButton(QStringLiteral("Sr."), fraRule);
    optRulePro = new QRadioButton(QStringLiteral("Pro."), fraRule);
    // Jr. is only the starting state; RefreshDeckList later checks the button matching the deck's
    // own DeckType.
    optRuleJr->setChecked(true);
    auto* ruleLayout = new QHBoxLayout(fraRule);
    for (QRadioButton* b : {optRuleJr, optRuleSr, optRulePro})
        ruleLayout->addWidget(b);
    ruleLayout->addStretch();

    fraList = new QGroupBox(QStringLiteral("カードリスト"), central);
    cboCardSeries = new QComboBox(fraList);
    lstCardList = new QListWidget(fraList);
    auto* listLayout = new QVBoxLayout(fraList);
    listLayout->addWidget(cboCardSeries);
    listLayout->addWidget(lstCardList, 1);

    cmdAdd = new QPushButton(QStringLiteral(">>"), central);
    cmdRemove = new QPushButton(QStringLiteral("<<"), central);
    cmdAdd->setToolTip(QStringLiteral("デッキに入れる (ダブルクリック、Enter でも入ります)"));
    cmdRemove->setToolTip(QStringLiteral("デッキから外す"));
    for (QPushButton* b : {cmdAdd, cmdRemove}) {
        // 495 twips square at 96 dpi, wider when the font needs it.
        b->setMinimumSize(33, 33);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    auto* moveLayout = new QVBoxLayout;
    moveLayout->addStretch(2);
    moveLayout->addWidget(cmdAdd);
    moveLayout->addSpacing(30);
    moveLayout->addWidget(cmdRemove);
    moveLayout->addStretch(3);

    fraMaster = new QGroupBox(QStringLiteral("マスター"), central);
    cboMaster = new QComboBox(fraMaster);
    auto* masterLayout = new QVBoxLayout(fraMaster);
    masterLayout->addWidget(cboMaster);

    fraDeck = new QGroupBox(QStringLiteral("デッキ"), central);
    lstDeck = new QListWidget(fraDeck);
    auto* deckLayout = new QVBoxLayout(fraDeck);
    deckLayout->addWidget(lstDeck);

    fraDeckInfo = new QGroupBox(QStringLiteral("デッキ情報"), central);
    lblMaisuu = new QLabel(QStringLiteral("現在の枚数：0枚"), fraDeckInfo);
    Label1 = new QLabel(QStringLiteral("デッキ名(&N)："), fraDeckInfo);
    txtDeckName = new QLineEdit(fraDeckInfo);
    // The box shows "(未設定)" while the deck has no name; the text is the
    // name itself, so the shown and the saved name never differ.
    txtDeckName->setPlaceholderText(UnsetText);
    Label1->setBuddy(txtDeckName);
    Label2 = new QLabel(QStringLiteral("作者(&A)："), fraDeckInfo);
    // Unlike the name box, the author box starts with UnsetText as real text, not as a
    // placeholder; the loading step near the end replaces it with the model's author.
    txtAuthorName = new QLineEdit(UnsetText, fraDeckInfo);
    Label2->setBuddy(txtAuthorName);
    auto* infoLayout = new QGridLayout(fraDeckInfo);
    infoLayout->addWidget(lblMaisuu, 0, 0, 2, 1);
    infoLayout->addWidget(Label1, 0, 1);
    infoLayout->addWidget(txtDeckName, 0, 2);
    infoLayout->addWidget(Label2, 1, 1);
    infoLayout->addWidget(txtAuthorName, 1, 2);
    infoLayout->setColumnMinimumWidth(0, 100);
    infoLayout->setColumnStretch(2, 1);

    auto* layout = new QGridLayout(central);
    layout->addWidget(wbrCardInfo, 0, 0, 3, 1);
    layout->addWidget(fraRule, 0, 1);
    layout->addWidget(fraList, 1, 1);
    layout->addLayout(moveLayout, 1, 2);
    layout->addWidget(fraMaster, 0, 3);
    layout->addWidget(fraDeck, 1, 3);
    layout->addWidget(fraDeckInfo, 2, 1, 1, 3);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 4);
    layout->setColumnStretch(1, 3);
    layout->setColumnStretch(3, 3);

    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    cmdNewDeck = mnuFile->addAction(QStringLiteral("新規デッキ(&N)"));
    cmdNewDeck->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuOpenDeck = mnuFile->addAction(QStringLiteral("デッキを開く(&O)..."));
    mnuOpenDeck->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFile->addSeparator();
    mnuSave = mnuFile->addAction(QStringLiteral("デッキを上書き保存する(&S)"));
    mnuSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuSaveAs = mnuFile->addAction(QStringLiteral("デッキを保存する(&A)..."));
    mnuFile->addSeparator();
    mnuExit = mnuFile->addAction(QStringLiteral("終了(&X)"));
    QMenu* mnuTool = menuBar()->addMenu(QStringLiteral("ツール(&T)"));
    QMenu* sortMenu = mnuTool->addMenu(QStringLiteral("デッキのソート(&S)"));
    mnuToolSortFromID = sortMenu->addAction(QStringLiteral("ID順(&I)"));
    mnuToolSortFromType = sortMenu->addAction(QStringLiteral("種類順(&T)"));
    mnuToolPutbbs = mnuTool->addAction(QStringLiteral("BBS書き込み用出力(&P)..."));
    QMenu* mnuHelp = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    mnuHelpVerinfo = mnuHelp->addAction(QStringLiteral("バージョン情報"));

    // Every command except Exit is wrapped in guarded; Exit calls close(), so closeEvent still
    // asks ConfirmClose.
    connect(cmdNewDeck, &QAction::triggered, this,
            [this] { guarded([this] { cmdNewDeck_Click(); }); });
    connect(mnuOpenDeck, &QAction::triggered, this,
            [this] { guarded([this] { mnuOpenDeck_Click(); }); });
    connect(mnuSave, &QAction::triggered, this, [this] { guarded([this] { mnuSave_Click(); }); });
    connect(mnuSaveAs, &QAction::triggered, this,
            [this] { guarded([this] { mnuSaveAs_Click(); }); });
    connect(mnuExit, &QAction::triggered, this, [this] { close(); });
    connect(mnuToolSortFromID, &QAction::triggered, this,
            [this] { guarded([this] { mnuToolSort(false); }); });
    connect(mnuToolSortFromType, &QAction::triggered, this,
            [this] { guarded([this] { mnuToolSort(true); }); });
    connect(mnuToolPutbbs, &QAction::triggered, this,
            [this] { guarded([this] { mnuToolPutbbs_Click(); }); });
    connect(mnuHelpVerinfo, &QAction::triggered, this,
            [this] { guarded([this] { mnuHelpVerinfo_Click(); }); });

    connect(cmdAdd, &QPushButton::clicked, this, [this] { guarded([this] { cmdAdd_Click(); }); });
    // A double click or Enter on a card adds it, as ">>" does.
    connect(lstCardList, &QListWidget::itemActivated, this,
            [this] { guarded([this] { cmdAdd_Click(); }); });
    connect(cmdRemove, &QPushButton::clicked, this,
            [this] { guarded([this] { cmdRemove_Click(); }); });
    connect(optRuleJr, &QRadioButton::clicked, this,
            [this] { guarded([this] { ChangeDeckClass(DeckJr); }); });
    connect(optRuleSr, &QRadioButton::clicked, this,
            [this] { guarded([this] { ChangeDeckClass(DeckSr); }); });
    connect(optRulePro, &QRadioButton::clicked, this,
            [this] { guarded([this] { ChangeDeckClass(DeckPro); }); });
    connect(cboCardSeries, &QComboBox::currentIndexChanged, this,
            [this] { guarded([this] { cboCardSeries_Click(); }); });
    // The row and the series index are both checked because clearing the list emits
    // currentRowChanged with -1, and the series combo may have no current entry.
    connect(lstCardList, &QListWidget::currentRowChanged, this, [this](int row) {
        guarded([this, row] {
            const QList<CardSeries>& series = cards_.CardLists();
            const int s = cboCardSeries->currentIndex();
            if (row < 0 || s < 0 || s >= series.size() || row >= series[s].Cards.size())
                return;
            showCardPage(series[s].Cards[row].CardID);
        });
    });
    connect(lstDeck, &QListWidget::currentRowChanged, this, [this](int row) {
        guarded([this, row] {
            if (row < 0 || row >= model.deckList().size())
                return;
            // Deck rows are not card slots: each deckList entry names its slot in
            // CurrentDeck.Cards, and a slot outside that range shows no page.
            const int slot = model.deckList()[row].slot;
            if (slot >= 0 && slot < model.CurrentDeck.Cards.size())
                showCardPage(model.CurrentDeck.Cards[slot]);
        });
    });
    connect(cboMaster, &QComboBox::currentIndexChanged, this, [this](int index) {
        guarded([this, index] {
            const QList<CardData>& masters = cards_.MasterList();
            if (index < 0 || index >= masters.size())
                return;
            // Choosing a master writes its CardID straight into the deck; no model method is
            // called.
            model.CurrentDeck.Master = masters[index].CardID;
            showCardPage(masters[index].CardID);
        });
    });
    connect(txtDeckName, &QLineEdit::textChanged, this, [this](const QString& t) {
        // "(未設定)" is what the box shows for no name, never a name.
        model.CurrentDeck.DeckName = t == UnsetText ? QString() : t;
    });
    connect(txtAuthorName, &QLineEdit::textChanged, this,
            [this](const QString& t) { model.CurrentDeck.AuthorName = t; });

    // Loading the window.
    for (const CardSeries& s : cards_.CardLists())
        cboCardSeries->addItem(s.SeriesName);
    {
        // With signals blocked, adding entries does not run the handler above, which would
        // otherwise write each new master into the deck. Each entry carries its MasterList index
        // as item data, so row and index agree.
        const QSignalBlocker block(cboMaster);
        for (int i = 0; i < cards_.MasterList().size(); ++i) {
            const CardData& m = cards_.MasterList()[i];
            cboMaster->addItem(m.CardName + QStringLiteral(" (") + masterKindLetter(m.CardType) +
                                   QStringLiteral(")"),
                               i);
        }
    }
    // Every list wide enough for the longest entry it can hold.
    QStringList listed, names;
    // Widths are taken from every series at once, so switching series later never resizes the card
    // list. The deck list is fitted to card names alone.
    for (const CardSeries& s : cards_.CardLists())
        for (const CardData& c : s.Cards) {
            listed.append(c.CardID + QStringLiteral(":") + c.CardName);
            names.append(c.CardName);
        }
    FitWidthToTexts(*lstCardList, listed);
    FitWidthToTexts(*lstDeck, names);
    FitComboToEntries(*cboCardSeries);
    FitComboToEntries(*cboMaster);
    // When the first addItem has already made row 0 current, setCurrentIndex(0) emits nothing, so
    // the card list is filled by the direct call below in every case.
    if (cboCardSeries->count() > 0)
        cboCardSeries->setCurrentIndex(0);
    cboCardSeries_Click();
    if (cboMaster->count() > 0) {
        cboMaster->setCurrentIndex(0);
        // The master is set here by hand because the handler was blocked while the combo was
        // filled.
        model.CurrentDeck.Master = cards_.MasterList()[0].CardID;
        showCardPage(model.CurrentDeck.Master);
    }
    // The startup page is shown last, so it replaces the master's page shown just before.
    wbrCardInfo->showPage(paths_.SystemPath + QStringLiteral("startup_b.html"));
    model.StartDeck();
    {
        // Blocked so that setting the box does not echo the same text back into the record through
        // textChanged.
        const QSignalBlocker blockAuthor(txtAuthorName);
        txtAuthorName->setText(model.CurrentDeck.AuthorName);
    }
    // 9375 x 5595 twips at 96 dpi to start with, more when the font needs it.
    ResizeToStart(*this, QSize(625, 373 + menuBar()->sizeHint().height()));
}

// Runs command through RunTrapped with the window's user port, so an exception from any handler is
// reported there instead of leaving the Qt slot.
void frmLMNDeckBulid::guarded(const std::function<void()>& command) {
    RunTrapped(user_, QStringLiteral("(不明)"), true, command);
}

void frmLMNDeckBulid::cboCardSeries_Click() {
    // The list is cleared before the index check, so an invalid series leaves it empty rather than
    // showing the previous one.
    lstCardList->clear();
    const int s = cboCardSeries->currentIndex();
    const QList<CardSeries>& series = cards_.CardLists();
    if (s < 0 || s >= series.size())
        return;
    // Blocked while filling, so currentRowChanged does not load a card page for each row added.
    const QSignalBlocker block(lstCardList);
    for (const CardData& c : series[s].Cards)
        lstCardList->addItem(c.CardID + QStringLiteral(":") + c.CardName);
}

// The page is named after the card: id "X" opens CardsPath + "X.html".
void frmLMNDeckBulid::showCardPage(const QString& id) {
    wbrCardInfo->showPage(paths_.CardsPath + id + QStringLiteral(".html"));
}

// Rebuilds the deck list from the model and keeps the same row current when it still exists;
// signals are blocked, so restoring the row shows no page. The count label is refreshed with the
// list.
void frmLMNDeckBulid::showDeckList() {
    const QSignalBlocker block(lstDeck);
    const int row = lstDeck->currentRow();
    lstDeck->clear();
    for (const DeckListEntry& e : model.deckList())
        lstDeck->addItem(e.text);
    if (row >= 0 && row < lstDeck->count())
        lstDeck->setCurrentRow(row);
    lblMaisuu->setText(model.MaisuuText());
}

// Only an Added result redraws the deck list and scrolls to its last row; any other result leaves
// the window as it was.
void frmLMNDeckBulid::cmdAdd_Click() {
    const QList<CardSeries>& series = cards_.CardLists();
    const int s = cboCardSeries->currentIndex();
    const int row = lstCardList->currentRow();
    if (s < 0 || s >= series.size() || row < 0 || row >= series[s].Cards.size())
        return;
    if (model.AddCard(series[s].Cards[row].CardID, user_) == DeckBuilderModel::AddResult::Added) {
        showDeckList();
        lstDeck->scrollToItem(lstDeck->item(lstDeck->count() - 1));
    }
}

void frmLMNDeckBulid::cmdRemove_Click() {
    const int row = lstDeck->currentRow();
    // A current row that is no longer selected removes nothing; only a selected row counts.
    if (row < 0 || !lstDeck->item(row)->isSelected())
        return;
    // The removed row is taken out of the widget in place rather than rebuilding the list, which
    // relies on widget rows matching model.deckList() rows one to one. Setting the current row to
    // -1 keeps a neighbouring row from becoming current and selected.
    if (model.RemoveEntry(row)) {
        {
            const QSignalBlocker block(lstDeck);
            delete lstDeck->takeItem(row);
            lstDeck->setCurrentRow(-1);
        }
        lblMaisuu->setText(model.MaisuuText());
    }
}

void frmLMNDeckBulid::ChangeDeckClass(std::int16_t newClass) {
    // When the model refuses the change, the Pro. button is checked and the deck list is not
    // refreshed.
    if (!model.ChangeDeckClass(newClass, user_)) {
        optRulePro->setChecked(true);
        return;
    }
    RefreshDeckList();
}

// Order matters: the model rebuilds its list first, then the list widget, the master combo, the
// rule buttons and the name boxes are set from it. The combo is set with signals blocked so its
// handler does not write Master back into the deck.
void frmLMNDeckBulid::RefreshDeckList() {
    model.RefreshDeckList();
    showDeckList();
    const int master = model.MasterIndexOf(model.CurrentDeck.Master);
    if (master >= 0) {
        const QSignalBlocker block(cboMaster);
        cboMaster->setCurrentIndex(master);
        showCardPage(model.CurrentDeck.Master);
    }
    // DeckType 0, 1 and 2 check Jr., Sr. and Pro. in that order; setChecked does not emit clicked,
    // so ChangeDeckClass is not run again. Any other value clears all three, which needs
    // auto-exclusion switched off for a moment because an exclusive group cannot be left with none
    // checked.
    QRadioButton* const options[3] = {optRuleJr, optRuleSr, optRulePro};
    const std::int16_t type = model.CurrentDeck.DeckType;
    if (type >= 0 && type <= 2) {
        options[type]->setChecked(true);
    } else {
        for (QRadioButton* o : options)
            o->setAutoExclusive(false), o->setChecked(false), o->setAutoExclusive(true);
    }
    // Copy the texts out first: setting one box writes its text back into
    // the record.
    const QString author = model.CurrentDeck.AuthorName;
    const QString name = model.CurrentDeck.DeckName;
    txtAuthorName->setText(author);
    txtDeckName->setText(name);
}

// If the user refuses to discard the current deck, nothing changes.
void frmLMNDeckBulid::cmdNewDeck_Click() {
    if (!model.ConfirmDiscard(user_))
        return;
    model.NewDeck();
    RefreshDeckList();
}

// With dialogDriver set, the driver works the dialog instead of a modal loop, and the dialog's
// result() is returned as exec() would return it.
int frmLMNDeckBulid::runDialog(QDialog& dialog) {
    if (dialogDriver) {
        dialogDriver(dialog);
        return dialog.result();
    }
    return dialog.exec();
}

// Discard is confirmed before the dialog opens. The file is read through a DeckList bound to the
// card database, and the model takes both the loaded deck and its path.
void frmLMNDeckBulid::mnuOpenDeck_Click() {
    if (!model.ConfirmDiscard(user_))
        return;
    frmDeckDialog dialog(paths_.DeckPath, user_, this, true);
    dialog.OpSvMode(false);
    runDialog(dialog);
    if (dialog.Canceled())
        return;
    DeckList decks(cards_);
    decks.LoadDeck(dialog.ReturnPath());
    model.TakeDeck(decks.LoadingDeck, dialog.ReturnPath());
    RefreshDeckList();
}

// Saves the current deck to path; on failure the deck path is restored to previousPath and the
// user is told the reason.
void frmLMNDeckBulid::saveTo(QString path, const QString& previousPath) {
    // The deck folder may not be there yet (the battle client makes it at
    // its start); a deck is never lost over a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    DeckList decks(cards_);
    if (decks.SaveDeck(path, model.CurrentDeck))
        return;
    // Find the reason the system gives for this file; the deck stays in the
    // window, and the path it had before, so nothing is lost.
    QString reason;
    // The probe only asks the system why the file cannot be written: if it opens, cancelWriting
    // discards it, so an existing file is left as it was.
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        reason = probe.errorString();
    else
        probe.cancelWriting();
    if (reason.isEmpty())
        reason = QStringLiteral("書き込みに失敗しました。");
    // Restoring the old path keeps a failed Save As from leaving the deck tied to a file that was
    // never written.
    model.CurrentDeckPath = previousPath;
    user_.messageBox({QStringLiteral("デッキファイル \"") + path +
                          QStringLiteral("\" を保存できませんでした。") + CrLf + reason,
                      DeckBuilderTitle, BoxButtons::OK, BoxIcon::Warning, 0});
}

void frmLMNDeckBulid::mnuSave_Click() {
    // A deck with no path yet is saved as Save As would save it.
    if (model.CurrentDeckPath.isEmpty()) {
        mnuSaveAs_Click();
        return;
    }
    saveTo(model.CurrentDeckPath, model.CurrentDeckPath);
}

void frmLMNDeckBulid::mnuSaveAs_Click() {
    frmDeckDialog dialog(paths_.DeckPath, user_, this, true);
    dialog.OpSvMode(true);
    // The deck name box text is offered as the file name; it is empty when the deck has no name.
    dialog.txtFileName->setText(txtDeckName->text());
    runDialog(dialog);
    if (dialog.Canceled())
        return;
    // The new path is set before saving and the old one passed along, so saveTo can put it back on
    // failure.
    const QString previous = model.CurrentDeckPath;
    model.CurrentDeckPath = dialog.ReturnPath();
    saveTo(model.CurrentDeckPath, previous);
}

void frmLMNDeckBulid::mnuToolSort(bool byType) {
    // The title shows the sorting notice only while the model sorts, then the saved caption comes
    // back.
    const QString caption = windowTitle();
    setWindowTitle(QStringLiteral("ソート中..."));
    if (byType)
        model.SortByType();
    else
        model.SortByID();
    setWindowTitle(caption);
    RefreshDeckList();
}

void frmLMNDeckBulid::mnuToolPutbbs_Click() {
    // The name as the box shows it, "(未設定)" for none.
    const QString shownName = txtDeckName->text().isEmpty() ? UnsetText : txtDeckName->text();
    // The dialog gets the names as the boxes show them, not the record's fields, so its output
    // matches what the window displays.
    frmPutBBS window(model.CurrentDeck, shownName, txtAuthorName->text(), cards_, user_, this);
    runDialog(window);
}

void frmLMNDeckBulid::mnuHelpVerinfo_Click() {
    frmDeckVersion window(this);
    runDialog(window);
}

// Asked for every close, from the Exit menu or the title bar: ConfirmClose decides, and an ignored
// event keeps the window open.
void frmLMNDeckBulid::closeEvent(QCloseEvent* event) {
    if (model.ConfirmClose(user_))
        event->accept();
    else
        event->ignore();
}

} // namespace lumi

/*
 * The dialog that lists the deck files of one folder so the user can open one, or in save mode
 * name one, with four views of the same list. One QStandardItemModel feeds a QListView for the
 * icon and list modes and a QTreeView for details, stacked so only one shows, and both use the
 * tree's selection model, so a selection carries over between views. DeckDialogModel holds the
 * entries, the sort state and the result; fillView copies entries into the item model row for row,
 * so a row number is an index into model.entries. Button and menu handlers run through trapped,
 * and OK or Cancel leave the result in model.ReturnPath or model.Canceled.
 */
#include "deckbuilder/frmDeckDialog.h"

#include "deckbuilder/DeckIcons.h"
#include "deckbuilder/ErrorTrap.h"
#include "deckbuilder/FitToText.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>

namespace lumi {

frmDeckDialog::frmDeckDialog(const QString& deckPath, UserPort& user, QWidget* parent,
                             bool deckBuilder)
    : QDialog(parent), model(deckPath), user_(user), deckBuilder_(deckBuilder) {
    setObjectName(QStringLiteral("frmDeckDialog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setWindowTitle(QStringLiteral("デッキを開く"));
    // Message boxes raised by the model carry the dialog's title; OpSvMode updates it when the
    // mode changes.
    model.boxTitle = windowTitle();

    items_ = new QStandardItemModel(this);
    items_->setHorizontalHeaderLabels({QStringLiteral("ファイル名"), QStringLiteral("デッキ名"),
                                       QStringLiteral("作者"), QStringLiteral("ルール")});

    lsvDecks = new QStackedWidget(this);
    lsvDecks->setObjectName(QStringLiteral("lsvDecks"));
    detailsView = new QTreeView;
    detailsView->setModel(items_);
    detailsView->setRootIsDecorated(false);
    detailsView->setUniformRowHeights(true);
    detailsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    detailsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    detailsView->setSelectionMode(QAbstractItemView::SingleSelection);
    detailsView->header()->setSectionsClickable(true);
    detailsView->header()->setSortIndicatorShown(false);
    detailsView->setIconSize(QSize(16, 16));
    detailsView->header()->setStretchLastSection(true);
    iconView = new QListView;
    iconView->setModel(items_);
    // Sharing the selection model lets selectedIndex and selectIndex work through detailsView
    // whichever view is showing.
    iconView->setSelectionModel(detailsView->selectionModel());
    iconView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    iconView->setSelectionMode(QAbstractItemView::SingleSelection);
    iconView->setWordWrap(true);
    lsvDecks->addWidget(iconView);
    lsvDecks->addWidget(detailsView);

    lbl1 = new QLabel(QStringLiteral("ファイル名(&N)："), this);
    txtFileName = new QLineEdit(this);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    lbl1->setBuddy(txtFileName);

    auto* views = new QButtonGroup(this);
    views->setExclusive(true);
    // Index i matches ViewModeIcon(i), the button id and the mode optIconMode_Click takes: 0 large
    // icons, 1 small icons, 2 list, 3 details.
    static const char* const viewTips[4] = {"大きいアイコン", "小さいアイコン", "一覧", "詳細"};
    for (int i = 0; i < 4; ++i) {
        optIconMode[i] = new QToolButton(this);
        optIconMode[i]->setCheckable(true);
        optIconMode[i]->setIcon(ViewModeIcon(i));
        optIconMode[i]->setToolTip(QString::fromUtf8(viewTips[i]));
        optIconMode[i]->setMinimumSize(25, 25); // 375 twips at 96 dpi
        views->addButton(optIconMode[i], i);
        connect(optIconMode[i], &QToolButton::clicked, this, [this, i] { optIconMode_Click(i); });
    }

    cmdOK = new QPushButton(QStringLiteral("開く(&O)"), this);
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    // Without auto-default, focus on Cancel does not make it the default, so Enter still means OK.
    cmdCancel->setAutoDefault(false);

    for (QPushButton* b : {cmdOK, cmdCancel})
        b->setMinimumWidth(121); // 1815 twips at 96 dpi

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(lbl1);
    fileRow->addWidget(txtFileName, 1);
    auto* buttonRow = new QHBoxLayout;
    for (QToolButton* b : optIconMode)
        buttonRow->addWidget(b);
    buttonRow->addStretch(1);
    buttonRow->addWidget(cmdOK);
    buttonRow->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lsvDecks, 1);
    layout->addLayout(fileRow);
    layout->addLayout(buttonRow);

    mnuRClick1 = new QMenu(QStringLiteral("右クリック1"), this);
    mnuRClick1Delete = mnuRClick1->addAction(QStringLiteral("削除(&D)"));

    connect(cmdOK, &QPushButton::clicked, this,
            [this] { trapped("frmDeckDialog.cmdOK_Click", [this] { cmdOK_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { trapped("frmDeckDialog.cmdCancel_Click", [this] { cmdCancel_Click(); }); });
    connect(mnuRClick1Delete, &QAction::triggered, this, [this] {
        trapped("frmDeckDialog.mnuRClick1Delete_Click", [this] { mnuRClick1Delete_Click(); });
    });
    connect(detailsView->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { lsvDecks_ColumnClick(section + 1); });
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(detailsView),
                                 static_cast<QAbstractItemView*>(iconView)}) {
        // A single click copies the clicked deck's file name into the field.
        connect(v, &QAbstractItemView::clicked, this, [this] { copySelectionToField(); });
        // A double click on a deck chooses it, as OK does. (Enter reaches
        // the default button by itself.)
        connect(v, &QAbstractItemView::doubleClicked, this, [this] {
            copySelectionToField();
            trapped("frmDeckDialog.cmdOK_Click", [this] { cmdOK_Click(); });
        });
        // Both the view and its viewport are filtered: key events come to the view, mouse events
        // to the viewport.
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
    }

    // Loading: open mode, sort state back to the first column, list filled,
    // details view.
    OpSvMode(false);
    // LastKey 1 marks the file name column as clicked last, so a first click on it flips the
    // direction instead of starting ascending.
    model.LastKey = 1;
    optIconMode[3]->setChecked(true);
    // setChecked emits no clicked signal, so the view is switched by calling the handler.
    optIconMode_Click(3);
    trapped("frmDeckDialog.Reflesh", [this] { Reflesh(); });
    // 7440 x 3480 twips at 96 dpi to start with, more when the font needs it.
    ResizeToStart(*this, QSize(496, 232));
}

void frmDeckDialog::trapped(const char* place, const std::function<void()>& handler) {
    // place names the handler for RunTrapped, which also gets the user port and whether this is
    // the deck builder.
    RunTrapped(user_, QString::fromLatin1(place), deckBuilder_, handler);
}

// Mode true is save: the file name field is enabled only then, since opening uses the selection
// alone.
void frmDeckDialog::OpSvMode(bool Mode) {
    lbl1->setEnabled(Mode);
    txtFileName->setEnabled(Mode);
    model.saveMode = Mode;
    if (Mode) {
        setWindowTitle(QStringLiteral("デッキを保存する"));
        cmdOK->setText(QStringLiteral("保存(&S)"));
    } else {
        setWindowTitle(QStringLiteral("デッキを開く"));
        cmdOK->setText(QStringLiteral("開く(&O)"));
    }
    model.boxTitle = windowTitle();
}

int frmDeckDialog::selectedIndex() const {
    const QModelIndexList rows = detailsView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    const int row = rows.first().row();
    // A row with no entry behind it counts as no selection.
    return row < model.entries.size() ? row : -1;
}

void frmDeckDialog::selectIndex(int index) {
    QItemSelectionModel* sel = detailsView->selectionModel();
    // An index out of range clears the selection, so -1 deselects.
    if (index < 0 || index >= items_->rowCount()) {
        sel->clearSelection();
        return;
    }
    sel->setCurrentIndex(items_->index(index, 0),
                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void frmDeckDialog::fillView() {
    // The item model is rebuilt from scratch each time, in model.entries order.
    items_->removeRows(0, items_->rowCount());
    const QIcon deckIcon(DeckPicture(32));
    for (const DeckFileEntry& e : model.entries) {
        QList<QStandardItem*> row;
        auto* first = new QStandardItem(deckIcon, e.fileName);
        row << first << new QStandardItem(e.name) << new QStandardItem(e.maked)
            << new QStandardItem(e.rule);
        for (QStandardItem* it : row)
            it->setEditable(false);
        items_->appendRow(row);
    }
    if (model.sorted)
        detailsView->header()->setSortIndicator(
            model.sortKey, model.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The sort indicator appears only once a column has been clicked; before that the list is in
    // name order.
    detailsView->header()->setSortIndicatorShown(model.sorted);
    // Columns as wide as their texts, so names and authors show whole.
    const int gap = 2 * detailsView->fontMetrics().averageCharWidth();
    // The last column is left out because it stretches to fill the view.
    for (int c = 0; c < items_->columnCount() - 1; ++c) {
        detailsView->resizeColumnToContents(c);
        detailsView->setColumnWidth(c, detailsView->columnWidth(c) + gap);
    }
}

void frmDeckDialog::Reflesh() {
    model.Reflesh();
    fillView();
    // An empty folder leaves the field's text as it was.
    if (!model.entries.isEmpty()) {
        selectIndex(0);
        copySelectionToField();
    }
}

void frmDeckDialog::copySelectionToField() {
    const int i = selectedIndex();
    if (i >= 0)
        txtFileName->setText(model.entries[i].fileName);
}

void frmDeckDialog::lsvDecks_ColumnClick(int k) {
    const int selected = selectedIndex();
    // The file name is taken before the sort, since the old index would then point at another
    // entry.
    const QString selectedFile = selected >= 0 ? model.entries[selected].fileName : QString();
    model.ColumnClick(k);
    fillView();
    // The selection follows its entry to its new place.
    for (int i = 0; i < model.entries.size(); ++i)
        if (!selectedFile.isEmpty() && model.entries[i].fileName == selectedFile)
            selectIndex(i);
}

void frmDeckDialog::optIconMode_Click(int mode) {
    // Details mode only swaps the page; the list view keeps its last settings.
    if (mode == 3) {
        lsvDecks->setCurrentWidget(detailsView);
        return;
    }
    lsvDecks->setCurrentWidget(iconView);
    // Every setting is made anew because one list view serves modes 0 to 2: mode 1 runs left to
    // right in rows, mode 2 top to bottom in columns, and an empty grid size undoes mode 0's 96 x
    // 64 grid.
    iconView->setFlow(mode == 2 ? QListView::TopToBottom : QListView::LeftToRight);
    iconView->setViewMode(mode == 0 ? QListView::IconMode : QListView::ListMode);
    iconView->setWrapping(true);
    iconView->setResizeMode(QListView::Adjust);
    iconView->setMovement(QListView::Static);
    iconView->setIconSize(mode == 0 ? QSize(32, 32) : QSize(16, 16));
    iconView->setGridSize(mode == 0 ? QSize(96, 64) : QSize());
    iconView->setSpacing(mode == 0 ? 0 : 2);
}

void frmDeckDialog::cmdOK_Click() {
    const int selected = selectedIndex();
    // In save mode the typed name counts, in open mode only the selection; any outcome but Close
    // keeps the dialog open, as after a No to the overwrite question.
    const auto outcome = model.saveMode ? model.okSave(txtFileName->text(), selected, user_)
                                        : model.okOpen(selected);
    if (outcome == DeckDialogModel::OkOutcome::Close)
        QDialog::accept();
}

void frmDeckDialog::cmdCancel_Click() {
    reject();
}

// QDialog calls reject for Escape and the close button as well, so Canceled is set on every way
// out but OK.
void frmDeckDialog::reject() {
    model.cancel();
    QDialog::reject();
}

void frmDeckDialog::mnuRClick1Delete_Click() {
    if (selectedIndex() < 0)
        return;
    // The model rereads the folder after a deletion, and also after one that
    // failed, so the list never shows a file that is gone.
    if (model.deleteEntry(selectedIndex(), user_) == DeckDialogModel::DeleteOutcome::Kept)
        return;
    // Only the view needs refilling here, as model.entries has been reread already; the first
    // entry is selected whatever was deleted.
    fillView();
    if (!model.entries.isEmpty()) {
        selectIndex(0);
        copySelectionToField();
    }
}

bool frmDeckDialog::eventFilter(QObject* watched, QEvent* event) {
    const bool onList = watched == detailsView || watched == iconView ||
                        watched == detailsView->viewport() || watched == iconView->viewport();
    if (onList && event->type() == QEvent::KeyRelease) {
        // After arrow keys move the selection, the field follows it on release.
        copySelectionToField();
    } else if (onList && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            auto* view =
                watched == detailsView->viewport() ? static_cast<QAbstractItemView*>(detailsView)
                : watched == iconView->viewport()  ? static_cast<QAbstractItemView*>(iconView)
                                                   : nullptr;
            // A right click picks the entry under the pointer first, as the
            // list view does before its popup.
            if (view) {
                // The event position is in viewport coordinates, which indexAt expects; a click on
                // empty space keeps the old selection for the menu.
                const QModelIndex at = view->indexAt(me->position().toPoint());
                if (at.isValid())
                    selectIndex(at.row());
            }
            mnuRClick1->popup(me->globalPosition().toPoint());
            // Returning true keeps the view from handling this release itself.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lumi

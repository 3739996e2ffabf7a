/*
 * Builds the Qt windows for dialogs whose state lives in separate model objects, and keeps each
 * widget in step with its model. frmConnection stands alone and only checks its three fields. The
 * battle-setting, status, special-operation and lobby views take a model by reference, copy its
 * members into widgets and hand clicks to the model's handlers. Views with a Refresh rewrite every
 * widget from the model after a handler runs, with refreshing_ set so the change signals fired by
 * filling the widgets do not write back into the model. Their reject overrides route Escape and
 * the frame's close button to the model's cancel path or, for the special-operation view, to
 * CloseByFrame.
 */
#include "client/ui/Dialogs.h"

#include "carddata/ReportError.h"
#include "deckbuilder/frmDeckDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lumi {

namespace {

// Through the buddy, the label's &-mnemonic moves focus to that widget.
QLabel* buddyLabel(const QString& caption, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

// Clearing and refilling the box emits currentIndexChanged, which is why every caller sets
// refreshing_ around this.
void fillCombo(QComboBox* box, const frmBattleSetting::Combo& combo) {
    box->clear();
    box->addItems(combo.Items);
    box->setCurrentIndex(combo.ListIndex);
    box->setEnabled(combo.Enabled);
}

} // namespace

// ------------------------------------------------------------------ frmConnection

frmConnection::frmConnection(Form f, const QString& defaultName, UserPort& user, QWidget* parent)
    : QDialog(parent), form(f), user_(user) {
    setWindowTitle(f == Form::Server ? QStringLiteral("サーバーの起動")
                                     : QStringLiteral("サーバーへの接続"));
    txtHost = new QLineEdit(this);
    // The text is the same number as wire::DefaultPort.
    txtPort = new QLineEdit(QStringLiteral("4865"), this);
    txtName = new QLineEdit(defaultName, this);
    chkLobby = new QCheckBox(QStringLiteral("ロビーサーバーへ登録(&L)"), this);
    txtComment = new QLineEdit(this);
    cmdOK = new QPushButton(QStringLiteral("接続(&C)"), this);
    cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cmdOK->setDefault(true);

    // This local layout hides the member `form` for the rest of the constructor. The member was
    // already set from f in the initialiser list.
    auto* form = new QFormLayout;
    form->addRow(buddyLabel(QStringLiteral("接続先(&H)："), txtHost, this), txtHost);
    form->addRow(buddyLabel(QStringLiteral("ポート(&P)："), txtPort, this), txtPort);
    form->addRow(buddyLabel(QStringLiteral("名前(&N)："), txtName, this), txtName);
    // Kept in a variable so the client form can hide the label together with its field.
    auto* commentLabel = buddyLabel(QStringLiteral("コメント(&M)："), txtComment, this);
    form->addRow(chkLobby);
    form->addRow(commentLabel, txtComment);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The server form fills the disabled host field with placeholder text, so the empty-host check
    // in cmdOK_Click always passes for it.
    if (f == Form::Server) {
        txtHost->setText(QStringLiteral("(このコンピュータ)"));
        txtHost->setEnabled(false);
        txtPort->setFocus();
    } else {
        chkLobby->hide();
        commentLabel->hide();
        txtComment->hide();
        txtHost->setFocus();
    }
    connect(cmdOK, &QPushButton::clicked, this, &frmConnection::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmConnection::cmdCancel_Click);
}

// The checks run in order: host, port, then name. Only the first failure is shown, and the dialog
// stays open. Canceled becomes false only when all three pass.
void frmConnection::cmdOK_Click() {
    const auto refuse = [this](const QString& text) {
        user_.messageBox({text, ClientTitle});
    };
    if (txtHost->text().isEmpty()) {
        refuse(QStringLiteral("接続先が入力されていません。"));
        return;
    }
    if (txtPort->text().isEmpty()) {
        refuse(QStringLiteral("ポートが入力されていません。"));
        return;
    }
    if (txtName->text().isEmpty()) {
        refuse(QStringLiteral("名前が入力されていません。"));
        return;
    }
    Canceled = false;
    accept();
}

// frmConnection does not override reject, so Escape also closes it with Canceled still at its
// default of true.
void frmConnection::cmdCancel_Click() {
    Canceled = true;
    QDialog::reject();
}

// ------------------------------------------------------------------ frmBattleSetting

frmBattleSettingView::frmBattleSettingView(frmBattleSetting& m, const QString& deckPath,
                                           UserPort& user, QWidget* parent)
    : QDialog(parent), model(m), deckPath_(deckPath), user_(user) {
    cboBattlerList = new QComboBox(this);
    cboRule = new QComboBox(this);
    lstRuleStr = new QListWidget(this);
    lstRuleStr->setSelectionMode(QAbstractItemView::NoSelection);
    txtUseDeck = new QLineEdit(this);
    txtUseDeck->setReadOnly(true);
    cmdBrowseDeck = new QPushButton(QStringLiteral("..."), this);
    lblDeckCheck = new QLabel(this);
    lblDeckCheck->setWordWrap(true);
    cboJanken = new QComboBox(this);
    lblMessage = new QLabel(this);
    cmdOK = new QPushButton(this);
    cmdCancel = new QPushButton(this);
    cmdOK->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(buddyLabel(QStringLiteral("対戦する人(&B)："), cboBattlerList, this), 0, 0);
    grid->addWidget(cboBattlerList, 0, 1, 1, 2);
    grid->addWidget(buddyLabel(QStringLiteral("ルール(&R)："), cboRule, this), 1, 0);
    grid->addWidget(cboRule, 1, 1, 1, 2);
    grid->addWidget(lstRuleStr, 2, 1, 1, 2);
    lblUseDeck = buddyLabel(QStringLiteral("使用デッキ(&D)："), txtUseDeck, this);
    grid->addWidget(lblUseDeck, 3, 0);
    grid->addWidget(txtUseDeck, 3, 1);
    grid->addWidget(cmdBrowseDeck, 3, 2);
    grid->addWidget(lblDeckCheck, 4, 1, 1, 2);
    grid->addWidget(buddyLabel(QStringLiteral("じゃんけん/先後攻(&J)："), cboJanken, this), 5, 0);
    grid->addWidget(cboJanken, 5, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblMessage, 1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    lstRuleStr->setMinimumHeight(fontMetrics().height() * 5);

    // The model's deck-check callback redraws the whole view, so the check text and colour show
    // the model's latest result.
    model.onDeckChecked = [this](const QString&) { Refresh(); };
    // activated fires only on a user choice. The Enabled and refreshing_ checks keep other
    // selections from reaching cboRule_Click. Refresh then shows whatever that handler changed in
    // the model.
    connect(cboRule, &QComboBox::activated, this, [this](int index) {
        if (!refreshing_ && model.cboRule.Enabled) {
            model.cboRule_Click(index);
            Refresh();
        }
    });
    // These two combos only store the index in the model; nothing is redrawn.
    connect(cboBattlerList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!refreshing_)
            model.cboBattlerList.ListIndex = index;
    });
    connect(cboJanken, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!refreshing_)
            model.cboJanken.ListIndex = index;
    });
    connect(cmdBrowseDeck, &QPushButton::clicked, this, &frmBattleSettingView::cmdBrowseDeck_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmBattleSettingView::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmBattleSettingView::cmdCancel_Click);
    Refresh();
}

// refreshing_ stays true through every widget fill, so all signals those fills raise are ignored.
void frmBattleSettingView::Refresh() {
    refreshing_ = true;
    setWindowTitle(model.Caption);
    fillCombo(cboBattlerList, model.cboBattlerList);
    fillCombo(cboRule, model.cboRule);
    lstRuleStr->clear();
    lstRuleStr->addItems(model.lstRuleStr);
    txtUseDeck->setText(model.txtUseDeck);
    txtUseDeck->setEnabled(model.txtUseDeckEnabled);
    lblUseDeck->setEnabled(model.lblUseDeckEnabled);
    cmdBrowseDeck->setEnabled(model.cmdBrowseDeckEnabled);
    lblDeckCheck->setText(model.lblDeckCheck);
    // The palette starts from the dialog's own each time. A label that was red therefore returns
    // to the default colour once the model's colour is no longer Red.
    QPalette pal = palette();
    if (model.lblDeckCheckColour == frmBattleSetting::CheckColour::Red)
        pal.setColor(QPalette::WindowText, Qt::red);
    lblDeckCheck->setPalette(pal);
    fillCombo(cboJanken, model.cboJanken);
    lblMessage->setText(model.lblMessage);
    cmdOK->setText(model.cmdOKCaption);
    cmdCancel->setText(model.cmdCancelCaption);
    refreshing_ = false;
}

void frmBattleSettingView::cmdBrowseDeck_Click() {
    if (!model.cmdBrowseDeckEnabled)
        return;
    // The view is disabled while the modal deck dialog runs. A path reaches the model only when
    // that dialog was not cancelled, and Refresh runs either way.
    setEnabled(false);
    frmDeckDialog dialog(deckPath_, user_, this);
    dialog.exec();
    setEnabled(true);
    if (!dialog.Canceled())
        model.DeckChosen(dialog.ReturnPath());
    Refresh();
}

// The model decides whether the dialog may close; a false answer leaves it open.
void frmBattleSettingView::cmdOK_Click() {
    if (model.cmdOK_Click())
        accept();
}

void frmBattleSettingView::cmdCancel_Click() {
    model.cmdCancel_Click();
    QDialog::reject();
}

// Escape and the frame's close button go through cmdCancel_Click, so the model's cancel handler
// runs for them too.
void frmBattleSettingView::reject() {
    cmdCancel_Click();
}

// ------------------------------------------------------------------ frmChangeStatus

frmChangeStatusView::frmChangeStatusView(frmChangeStatus& m, QWidget* parent)
    : QDialog(parent), model(m) {
    setWindowTitle(model.Caption);
    lstStatus = new QListWidget(this);
    // Rows are created in model order, so row i of the list is model.lstStatus[i]; cmdOK_Click
    // depends on this.
    for (const auto& line : model.lstStatus) {
        auto* item = new QListWidgetItem(line.StatusName, lstStatus);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(line.Checked ? Qt::Checked : Qt::Unchecked);
    }
    chkCharge = new QCheckBox(model.chkCharge.Caption, this);
    chkCharge->setChecked(model.chkCharge.Checked);
    chkCharge->setEnabled(model.chkCharge.Enabled);
    chkEnd = new QCheckBox(model.chkEnd.Caption, this);
    chkEnd->setChecked(model.chkEnd.Checked);
    chkEnd->setEnabled(model.chkEnd.Enabled);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cmdOK->setDefault(true);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(chkCharge);
    boxes->addWidget(chkEnd);
    boxes->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstStatus);
    layout->addLayout(boxes);
    layout->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &frmChangeStatusView::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmChangeStatusView::cmdCancel_Click);
}

void frmChangeStatusView::cmdOK_Click() {
    // Bounded by both lengths. If the list and the model differ, the extra entries on either side
    // are left untouched.
    for (int i = 0; i < lstStatus->count() && i < model.lstStatus.size(); ++i)
        model.lstStatus[i].Checked = lstStatus->item(i)->checkState() == Qt::Checked;
    model.chkCharge.Checked = chkCharge->isChecked();
    model.chkEnd.Checked = chkEnd->isChecked();
    // The ticks and both boxes are copied into the model first, so its handler sees the user's
    // choices.
    model.cmdOK_Click();
    accept();
}

void frmChangeStatusView::cmdCancel_Click() {
    model.cmdCancel_Click();
    QDialog::reject();
}

void frmChangeStatusView::reject() {
    cmdCancel_Click();
}

// ------------------------------------------------------------------ frmCmacNarabekae

frmCmacNarabekaeView::frmCmacNarabekaeView(frmCmacNarabekae& m, QWidget* parent)
    : QDialog(parent), model(m) {
    lblStep1 = new QLabel(this);
    optSelf = new QRadioButton(QStringLiteral("自分(&S)"), this);
    optEnemy = new QRadioButton(QStringLiteral("相手(&E)"), this);
    cmdExecute = new QPushButton(this);
    lblStep2 = new QLabel(this);
    lstCards = new QListWidget(this);
    cmdUp = new QPushButton(this);
    cmdDown = new QPushButton(this);
    cmdOK = new QPushButton(this);
    cmdCancel = new QPushButton(this);

    auto* side = new QHBoxLayout;
    side->addWidget(optSelf);
    side->addWidget(optEnemy);
    side->addStretch();
    side->addWidget(cmdExecute);
    auto* arrows = new QVBoxLayout;
    arrows->addWidget(cmdUp);
    arrows->addWidget(cmdDown);
    arrows->addStretch();
    auto* list = new QHBoxLayout;
    list->addWidget(lstCards, 1);
    list->addLayout(arrows);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStep1);
    layout->addLayout(side);
    layout->addWidget(lblStep2);
    layout->addLayout(list);
    layout->addLayout(buttons);

    // Only optSelf is watched. The two radio buttons share this parent and are auto-exclusive, so
    // choosing optEnemy switches optSelf off and the model gets false.
    connect(optSelf, &QRadioButton::toggled, this, [this](bool on) {
        if (!refreshing_)
            model.optSelf = on;
    });
    // run turns a model handler into a slot that calls it and then redraws. For example,
    // run(&frmCmacNarabekae::cmdUp_Click) gives a slot that calls model.cmdUp_Click() and then
    // Refresh().
    const auto run = [this](void (frmCmacNarabekae::*handler)()) {
        return [this, handler] {
            (model.*handler)();
            Refresh();
        };
    };
    connect(cmdExecute, &QPushButton::clicked, this, run(&frmCmacNarabekae::cmdExecute_Click));
    connect(cmdUp, &QPushButton::clicked, this, run(&frmCmacNarabekae::cmdUp_Click));
    connect(cmdDown, &QPushButton::clicked, this, run(&frmCmacNarabekae::cmdDown_Click));
    connect(lstCards, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!refreshing_)
            model.ListIndex = row;
    });
    // The dialog closes only when the model's handler has set Executed; otherwise it stays open.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        model.cmdOK_Click();
        if (model.Executed)
            accept();
    });
    // QDialog::reject is called directly, bypassing this class's reject, so the cancel button does
    // not also call CloseByFrame.
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        model.cmdCancel_Click();
        QDialog::reject();
    });
    Refresh();
}

void frmCmacNarabekaeView::Refresh() {
    refreshing_ = true;
    setWindowTitle(model.Caption);
    lblStep1->setText(model.lblStep1);
    optSelf->setChecked(model.optSelf);
    optEnemy->setChecked(!model.optSelf);
    optSelf->setEnabled(model.optEnabled);
    optEnemy->setEnabled(model.optEnabled);
    lblStep2->setText(model.lblStep2);
    lstCards->clear();
    lstCards->addItems(model.lstCards);
    // Both clear() and setCurrentRow emit currentRowChanged; refreshing_ keeps those from
    // overwriting model.ListIndex.
    lstCards->setCurrentRow(model.ListIndex);
    // Each model Button sets the caption, the enabled state and the visibility of its push button.
    const auto show = [](QPushButton* b, const frmCmacNarabekae::Button& m) {
        b->setText(m.Caption);
        b->setEnabled(m.Enabled);
        b->setVisible(m.Visible);
    };
    show(cmdExecute, model.cmdExecute);
    show(cmdUp, model.cmdUp);
    show(cmdDown, model.cmdDown);
    show(cmdOK, model.cmdOK);
    show(cmdCancel, model.cmdCancel);
    refreshing_ = false;
}

// Escape and frame closing tell the model through CloseByFrame instead of its cancel handler.
void frmCmacNarabekaeView::reject() {
    model.CloseByFrame();
    QDialog::reject();
}

// ------------------------------------------------------------------ frmLobby

frmLobbyView::frmLobbyView(frmLobby& m, QWidget* parent) : QDialog(parent), model(m) {
    setWindowTitle(QStringLiteral("ロビーサーバー　"));
    lblTitle = new QLabel(model.lblTitle, this);
    lblTime = new QLabel(model.lblTime, this);
    lsvLobby = new QTreeWidget(this);
    lsvLobby->setColumnCount(2);
    lsvLobby->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("コメント")});
    lsvLobby->setRootIsDecorated(false);
    // Rows keep model order, so a top-level index maps straight back to model.Rows. Each row's
    // address is stored under Qt::UserRole of the first column.
    for (const LobbyRow& row : model.Rows) {
        auto* item = new QTreeWidgetItem(lsvLobby, {row.Name, row.Comment});
        item->setData(0, Qt::UserRole, row.Address);
    }
    cmdConnect = new QPushButton(QStringLiteral("接続"), this);
    cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cmdConnect->setDefault(true);
    auto* head = new QHBoxLayout;
    head->addWidget(lblTitle, 1);
    head->addWidget(lblTime);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdConnect);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(lsvLobby, 1);
    layout->addLayout(buttons);
    connect(cmdConnect, &QPushButton::clicked, this, &frmLobbyView::cmdConnect_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLobbyView::cmdCancel_Click);
    // A double-click runs the same handler; the item and column arguments of the signal are
    // dropped.
    connect(lsvLobby, &QTreeWidget::itemDoubleClicked, this, &frmLobbyView::cmdConnect_Click);
    resize(420, 300);
}

void frmLobbyView::cmdConnect_Click() {
    const QTreeWidgetItem* item = lsvLobby->currentItem();
    // Selected is the current item's top-level row, or -1 when no row is current. Cancel is still
    // set to false then, so the model sees an accept with no choice.
    model.Selected = item ? lsvLobby->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
    model.Cancel = false;
    accept();
}

void frmLobbyView::cmdCancel_Click() {
    model.Cancel = true;
    QDialog::reject();
}

// Escape and the frame's close button take the cancel button's path, so model.Cancel is set for
// them too.
void frmLobbyView::reject() {
    cmdCancel_Click();
}

} // namespace lumi

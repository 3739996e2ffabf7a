/*
 * The main window of the battle client: it builds the card page view, the field, six tabs of hand,
 * info, master, move, other and shortcut controls, the member list, the chat and all menus, and
 * then turns clicks, drops and menu choices into calls on the attached ClientCore and its
 * BattleEngine. Until attach hands it a core, almost every handler checks core_ and does nothing.
 * Battle commands run inside trapped, which reports a thrown std::exception with the handler's
 * place name instead of letting it leave the Qt slot. RedrawField repaints the field and the tabs
 * from the core's data after changes, and MenuReset applies the core's MenuState to the menus. An
 * application-wide event filter holds user input while a web read waits, and it drives the drag of
 * hand cards onto the field.
 */
#include "client/ui/frmMain.h"

#include "carddata/CardInfo.h"
#include "carddata/ReportError.h"
#include "client/engine/BattleState.h"
#include "client/ui/Dialogs.h"
#include "client/ui/FieldView.h"
#include "client/ui/frmControlPalette.h"
#include "client/ui/frmSetting.h"
#include "client/ui/InfoWindows.h"
#include "client/ui/frmReplay.h"
#include "deckbuilder/CardInfoView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

namespace lumi {

namespace {

// A text box of the old controls holds at most this many characters.
constexpr qsizetype ChatLogLimit = 65535;

// "desc|*.lms" (pairs joined by "|") as a Qt file-dialog filter.
QString qtFilter(const QString& filter) {
    // Turns "desc|pattern" pairs into Qt's filter syntax, with ";" in a pattern becoming a space.
    // For example, "Saves|*.lms;*.bak|All|*.*" becomes "Saves (*.lms *.bak);;All (*.*)".
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // The bound i + 1 < size drops a trailing description that has no pattern. An empty filter
    // splits into one empty part and gives an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out.append(parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') +
                   QStringLiteral(")"));
    return out.join(QStringLiteral(";;"));
}

// A wrapped note whose height does not depend on its width: a height that
// follows the width makes the layout give the field less than its size.
// It keeps the height its text needs at `width` pixels.
void keepHeight(QLabel* label, int width) {
    // The height is measured at the given width, and the minimum height then holds that many
    // pixels whatever width the layout later offers.
    const int height = label->heightForWidth(width);
    QSizePolicy policy = label->sizePolicy();
    policy.setHeightForWidth(false);
    label->setSizePolicy(policy);
    label->setMinimumHeight(height);
}

QString countText(const CardList& list) {
    // The count comes from FieldPainter::ListCount and is followed by the card counter 枚, as shown
    // in the master info text.
    return QString::number(FieldPainter::ListCount(list)) + QStringLiteral("枚");
}

} // namespace

QString AppendChatLine(const QString& log, const QString& line, qsizetype limit) {
    // Joins the old log and the new line with CrLf. If the log is empty, the text starts with an
    // empty line, and that line is the first one dropped when the text is too long.
    QString text = log + CrLf + line;
    // Drops whole lines from the front until the text fits. For example, log "ab", line "cd" and
    // limit 4 give "ab"+CrLf+"cd" of 6 characters; cut is 2, so the first 4 characters go and "cd"
    // remains.
    while (text.size() > limit) {
        const qsizetype cut = text.indexOf(CrLf);
        // If no separator is left, the text is one line longer than the limit, so only its last
        // `limit` characters are kept.
        if (cut < 0)
            return text.right(limit);
        // cut + 2 removes the line together with the two-character CrLf that follows it.
        text.remove(0, cut + 2);
    }
    return text;
}


frmMain::frmMain(ClientStartup& startup, UserPort& boxes, QWidget* parent)
    : QMainWindow(parent), startup_(startup), boxes_(boxes),
      painter_(startup.Paths().SystemPath, startup.Paths().CardsPath, startup.Statuses()) {
    // The canvas has the field's fixed pixel size, and RedrawField paints into it on every redraw.
    canvas_ = QImage(FieldPainter::Width, FieldPainter::Height, QImage::Format_RGB32);
    buildControls();
    buildMenus();
    // The palette and the debug window are created once and kept for the whole life of the window.
    // Their callbacks send palette commands to SetMenuInfoToMainform and copy text through the
    // clipboard port.
    palette_ = new frmControlPalette(this);
    palette_->toMainform = [this](int l, int r) { SetMenuInfoToMainform(l, r); };
    debug_ = new frmDebugwindow(this);
    debug_->toClipboard = [this](const QString& text) { setClipboardText(text); };
    // Hiding the debug window by its own means also clears the menu check, so the check always
    // follows the window.
    debug_->onHidden = [this] { mnuDebugWindow->setChecked(false); };
    // Popups open through this replaceable function. The default exec blocks until the menu
    // closes.
    popupShower = [](QMenu* menu, QPoint at) { menu->exec(at); };
    // The filter is installed on the whole application, not just this window, so eventFilter sees
    // input for the palette, the debug window and the menus as well. This is what lets
    // heldDuringWebRead hold that input.
    qApp->installEventFilter(this);
    // These hooks default to this window's own handlers. The menu entries call the hooks, not the
    // handlers directly.
    showSettings = [this] { mnuFileSetting_Click(); };
    showInformation = [this] { mnuInfoWindow_Click(); };
    showDatabaseExplorer = [this] { mnuDBExplorer_Click(); };
    showVersion = [this] { mnuVersion_Click(); };
}

frmMain::~frmMain() = default;

int frmMain::SelectedTarget() const {
    // Gives 0 while no core is attached.
    return core_ ? core_->State().SelectedTarget : 0;
}

void frmMain::trapped(const char* place, const std::function<void()>& handler) {
    // Only std::exception is caught. It is reported with code 5, its message and the place name,
    // and then the slot returns normally.
    try {
        handler();
    } catch (const std::exception& e) {
        ReportError(*this, 5, QString::fromUtf8(e.what()), QString::fromLatin1(place));
    }
}

// ------------------------------------------------------------------ layout

void frmMain::buildControls() {
    // The central widget holds every control. The status bar panels belong to the window itself.
    auto* central = new QWidget(this);
    setCentralWidget(central);

    wbrCardInfo = new CardInfoView(central);
    wbrCardInfo->setMinimumSize(217, 337);
    // The link handler's result is HandleCommandLink's: true cancels the navigation.
    wbrCardInfo->linkHandler = [this](const QUrl& link) { return HandleCommandLink(link); };
    connect(wbrCardInfo, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
            [this](const QUrl& url) { statusText(1, url.toString()); });

    picField = new FieldView(central);
    // The field reports the button, the modifiers, the pixel inside the field and the global
    // position. The global position is used to place the popups.
    connect(picField, &FieldView::released, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint px, QPoint g) {
                picField_MouseUp(b, m, px, g);
            });
    // The drop gives the drag's source object, and picField_DragDrop accepts only the hand list or
    // its viewport.
    connect(picField, &FieldView::dropped, this,
            [this](QPoint px, QObject* source) { picField_DragDrop(px, source); });

    sstInfos = new QTabWidget(central);
    // tab 0 "手札"
    auto* tabHand = new QWidget;
    // The second column stays empty. RedrawField skips empty hand slots, so each row stores its
    // real hand index under Qt::UserRole rather than relying on the row number.
    lstHandCard = new QTreeWidget(tabHand);
    lstHandCard->setColumnCount(2);
    lstHandCard->setHeaderHidden(true);
    lstHandCard->setRootIsDecorated(false);
    lstHandCard->setToolTip(QStringLiteral("あなたの手札です。"));
    lstHandCard->header()->setStretchLastSection(false);
    lstHandCard->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Presses and moves on the viewport reach eventFilter, which decides whether a drag starts.
    lstHandCard->viewport()->installEventFilter(this);
    connect(lstHandCard, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { lstHandCard_DblClick(item); });
    cmdDrawCard = new QPushButton(QStringLiteral("ドロー(&D)"), tabHand);
    cmdTrashCard = new QPushButton(QStringLiteral("捨てる"), tabHand);
    auto* handNote =
        new QLabel(QStringLiteral("※マジックの使用はダブルクリック、モンスターの配置はドラッグ"),
                   tabHand);
    handNote->setWordWrap(true);
    keepHeight(handNote, 320);
    {
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(cmdDrawCard);
        buttons->addWidget(cmdTrashCard);
        buttons->addStretch();
        auto* row = new QHBoxLayout;
        row->addWidget(lstHandCard, 3);
        row->addLayout(buttons, 2);
        auto* l = new QVBoxLayout(tabHand);
        l->addLayout(row, 1);
        l->addWidget(handNote);
    }
    sstInfos->addTab(tabHand, QStringLiteral("手札"));

    // tab 1 "情報"
    auto* tabInfo = new QWidget;
    picInfoShape = new QLabel(tabInfo);
    picInfoShape->setFixedSize(32, 32);
    txtInfoBaseinfo = new QPlainTextEdit(tabInfo);
    txtInfoBaseinfo->setReadOnly(true);
    lstInfoStatus = new QListWidget(tabInfo);
    connect(lstInfoStatus, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // lstInfoStatusIds is kept parallel to the status rows by ShowAreaInfo. The bounds check
        // stops a click from indexing past the ids.
        const int row = lstInfoStatus->row(item);
        if (row >= 0 && row < lstInfoStatusIds.size())
            ShowPage(startup_.Paths().StatePath + lstInfoStatusIds[row] + QStringLiteral(".html"));
    });
    {
        auto* left = new QVBoxLayout;
        left->addWidget(picInfoShape);
        left->addStretch();
        auto* l = new QHBoxLayout(tabInfo);
        l->addLayout(left);
        l->addWidget(txtInfoBaseinfo, 3);
        l->addWidget(lstInfoStatus, 2);
    }
    sstInfos->addTab(tabInfo, QStringLiteral("情報"));

    // tab 2 "マスター"
    auto* tabMaster = new QWidget;
    picMasterHP = new QLabel(tabMaster);
    picMasterHP->setFixedSize(72, 17);
    cmdHPMinus = new QPushButton(QStringLiteral("-"), tabMaster);
    cmdHPPlus = new QPushButton(QStringLiteral("+"), tabMaster);
    cmdSelfDamage = new QPushButton(QStringLiteral("↓ダメージ"), tabMaster);
    cmdStoneMinus = new QPushButton(QStringLiteral("-"), tabMaster);
    lblStone = new QLabel(QStringLiteral("0 コ"), tabMaster);
    cmdStonePlus = new QPushButton(QStringLiteral("+"), tabMaster);
    // The hidden combo holds the change amount, indices 0 to 9 for amounts 1 to 10. Its index
    // change is the only place in this window where the buttons write ChangeAmount.
    cboZoubun = new QComboBox(tabMaster);
    cboZoubun->hide();
    for (QPushButton* b : {cmdHPMinus, cmdHPPlus, cmdStoneMinus, cmdStonePlus})
        b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    {
        auto* g = new QGridLayout(tabMaster);
        g->addWidget(new QLabel(QStringLiteral("マスターHP："), tabMaster), 0, 0);
        g->addWidget(picMasterHP, 0, 1);
        g->addWidget(cmdHPMinus, 0, 2);
        g->addWidget(cmdHPPlus, 0, 3);
        g->addWidget(cmdSelfDamage, 0, 4);
        g->addWidget(new QLabel(QStringLiteral("ストーン："), tabMaster), 1, 0);
        g->addWidget(lblStone, 1, 1);
        g->addWidget(cmdStoneMinus, 1, 2);
        g->addWidget(cmdStonePlus, 1, 3);
        auto* steps = new QHBoxLayout;
        steps->addWidget(new QLabel(QStringLiteral("変化数："), tabMaster));
        for (int i = 0; i < 6; ++i) {
            // Button i+1 selects combo index i, and the combo's handler then writes ChangeAmount =
            // i+1. For example, button "3" gives index 2, which gives amount 3.
            optZoubun[size_t(i)] = new QRadioButton(QString::number(i + 1), tabMaster);
            steps->addWidget(optZoubun[size_t(i)]);
            connect(optZoubun[size_t(i)], &QRadioButton::clicked, this,
                    [this, i] { cboZoubun->setCurrentIndex(i); });
        }
        steps->addStretch();
        g->addLayout(steps, 2, 0, 1, 5);
        g->setColumnStretch(5, 1);
    }
    for (int i = 1; i <= 10; ++i)
        cboZoubun->addItem(QString::number(i));
    connect(cboZoubun, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when the combo is emptied, and such a change writes nothing. Without a
        // core nothing is written either.
        if (core_ && index >= 0)
            core_->State().ChangeAmount = index + 1;
    });
    sstInfos->addTab(tabMaster, QStringLiteral("マスター"));

    // tab 3 "移動"
    auto* tabMove = new QWidget;
    cmdRotation[0] = new QPushButton(QStringLiteral("ローテーション左↓"), tabMove);
    cmdRotation[1] = new QPushButton(QStringLiteral("↓ローテーション右"), tabMove);
    cmdExecMove = new QPushButton(QStringLiteral("移動実行(&E)"), tabMove);
    // Moving counts as the monster's action by default. The engine's chkMoveAsAction is
    // overwritten from this box on each click.
    chkMovement = new QCheckBox(QStringLiteral("行動としての移動(&A)"), tabMove);
    chkMovement->setChecked(true);
    chkMovement->setToolTip(
        QStringLiteral("チェックが入っていると、移動させたモンスターが行動済みになります。"));
    auto* moveNote = new QLabel(QStringLiteral("※入れ替えたい二つの位置を右のパネルで選択し、"
                                               "「移動実行」をクリックします。"),
                                tabMove);
    moveNote->setWordWrap(true);
    keepHeight(moveNote, 220);
    {
        auto* positions = new QGridLayout;
        for (int i = 0; i < 4; ++i) {
            // The four position boxes form a 2×2 grid: row i/2, column i%2, with box i labelled
            // i+1.
            chkMove[size_t(i)] = new QCheckBox(QString::number(i + 1), tabMove);
            positions->addWidget(chkMove[size_t(i)], i / 2, i % 2);
        }
        auto* left = new QVBoxLayout;
        auto* rot = new QHBoxLayout;
        rot->addWidget(cmdRotation[0]);
        rot->addWidget(cmdRotation[1]);
        left->addLayout(rot);
        auto* exec = new QHBoxLayout;
        exec->addWidget(cmdExecMove);
        exec->addWidget(chkMovement);
        left->addLayout(exec);
        left->addWidget(moveNote);
        auto* l = new QHBoxLayout(tabMove);
        l->addLayout(left, 3);
        l->addLayout(positions, 1);
    }
    sstInfos->addTab(tabMove, QStringLiteral("移動"));

    // tab 4 "その他"
    auto* tabEtc = new QWidget;
    cmdTurnStart = new QPushButton(QStringLiteral("ターン開始処理"), tabEtc);
    cmdTurnStart->setToolTip(QStringLiteral("ストーンを3個追加"));
    cmdTurnend = new QPushButton(QStringLiteral("×ターンエンド"), tabEtc);
    // Turn end, make stone and make card start disabled. RedrawField enables them by turn and by
    // rule class.
    cmdTurnend->setEnabled(false);
    cmdSelfMakeStone = new QPushButton(QStringLiteral("メイクストーン"), tabEtc);
    cmdSelfMakeCard = new QPushButton(QStringLiteral("メイクカード[DS]"), tabEtc);
    cmdSelfMakeStone->setEnabled(false);
    cmdSelfMakeCard->setEnabled(false);
    cmdDice = new QPushButton(QStringLiteral("ダイス"), tabEtc);
    {
        auto* g = new QGridLayout(tabEtc);
        g->addWidget(cmdTurnStart, 0, 0);
        g->addWidget(cmdTurnend, 0, 1);
        g->addWidget(cmdSelfMakeStone, 1, 0);
        g->addWidget(cmdSelfMakeCard, 1, 1);
        g->addWidget(cmdDice, 2, 0);
        g->setRowStretch(3, 1);
    }
    sstInfos->addTab(tabEtc, QStringLiteral("その他"));

    // tab 5 "ショートカット": icons without commands
    auto* tabShortcut = new QWidget;
    {
        auto* g = new QGridLayout(tabShortcut);
        const QStringList tips{
            QStringLiteral("[きあいだめ] - ドロップするときあいだめがかかります。"),
            QStringLiteral("[ステータスクリア] - ドロップすると対象のステータスをすべて消します。"),
            QStringLiteral("[ターンエンド] - クリックするとターンエンドします。")};
        // Sixteen icon cells in two rows of eight. Only the first three get tooltips, and nothing
        // is connected to them. attach hides this tab.
        for (int i = 0; i < 16; ++i) {
            auto* icon = new QLabel(tabShortcut);
            icon->setFixedSize(36, 36);
            icon->setFrameShape(QFrame::StyledPanel);
            if (i < tips.size())
                icon->setToolTip(tips[i]);
            picShortcut[size_t(i)] = icon;
            g->addWidget(icon, i / 8, i % 8);
        }
    }
    sstInfos->addTab(tabShortcut, QStringLiteral("ショートカット"));

    lblMembers = new QLabel(QStringLiteral("接続者"), central);
    lstMembers = new QListWidget(central);
    lstMembers->setToolTip(QStringLiteral("接続者の一覧です。"));
    lstMembers->viewport()->installEventFilter(this);
    lblMembers->setBuddy(lstMembers);
    txtChatLog = new QPlainTextEdit(central);
    txtChatLog->setReadOnly(true);
    txtChatLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtChatSend = new QLineEdit(central);
    connect(txtChatSend, &QLineEdit::returnPressed, this, &frmMain::txtChatSend_Enter);

    for (size_t i = 0; i < SBPanels.size(); ++i) {
        // Panel 0 takes the spare width of the status bar. statusText and statusToolTip number the
        // panels from 1.
        SBPanels[i] = new QLabel(this);
        statusBar()->addWidget(SBPanels[i], i == 0 ? 1 : 0);
    }

    // The field keeps its whole-pixel size; the page view and the chat
    // take what the window gives beyond it.
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(picField);
    fieldRow->addStretch();
    auto* right = new QVBoxLayout;
    right->addLayout(fieldRow);
    right->addWidget(sstInfos, 1);
    auto* top = new QHBoxLayout;
    // The top row gets stretch 3 and the bottom row stretch 2. The card view takes the top row's
    // spare width, and members and chat share the bottom row 1:4.
    top->addWidget(wbrCardInfo, 1);
    top->addLayout(right, 0);
    auto* members = new QVBoxLayout;
    members->addWidget(lblMembers);
    members->addWidget(lstMembers, 1);
    auto* chat = new QVBoxLayout;
    chat->addWidget(txtChatLog, 1);
    chat->addWidget(txtChatSend);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(members, 1);
    bottom->addLayout(chat, 4);
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(top, 3);
    layout->addLayout(bottom, 2);

    // Every command of the tabs is a battle operation of the engine.
    const auto op = [this](QPushButton* b, const char* place, void (BattleEngine::*f)()) {
        connect(b, &QPushButton::clicked, this, [this, place, f] {
            if (core_)
                trapped(place, [this, f] { (engine().*f)(); });
        });
    };
    op(cmdDrawCard, "frmMain.cmdDrawCard_Click", &BattleEngine::DrawOneCard);
    op(cmdHPMinus, "frmMain.cmdHPMinus_Click", &BattleEngine::HPDown);
    op(cmdHPPlus, "frmMain.cmdHPPlus_Click", &BattleEngine::HPUp);
    op(cmdSelfDamage, "frmMain.cmdSelfDamage_Click", &BattleEngine::Damage);
    op(cmdStoneMinus, "frmMain.cmdStoneMinus_Click", &BattleEngine::StoneDown);
    op(cmdStonePlus, "frmMain.cmdStonePlus_Click", &BattleEngine::StoneUp);
    op(cmdRotation[0], "frmMain.cmdRotation_Click", &BattleEngine::RotateLeft);
    op(cmdRotation[1], "frmMain.cmdRotation_Click", &BattleEngine::RotateRight);
    op(cmdTurnStart, "frmMain.cmdTurnStart_Click", &BattleEngine::TurnStartProcessing);
    op(cmdTurnend, "frmMain.cmdTurnend_Click", &BattleEngine::TurnEnd);
    op(cmdSelfMakeStone, "frmMain.cmdSelfMakeStone_Click", &BattleEngine::MakeStone);
    op(cmdSelfMakeCard, "frmMain.cmdSelfMakeCard_Click", &BattleEngine::MakeDraw);
    op(cmdDice, "frmMain.cmdDice_Click", &BattleEngine::RollDice);
    connect(cmdTrashCard, &QPushButton::clicked, this, [this] {
        // Discards the hand slot stored in the first selected row. Nothing happens when no row is
        // selected.
        QTreeWidgetItem* item = selectedHandItem();
        if (core_ && item)
            trapped("frmMain.cmdTrashCard_Click",
                    [this, item] { engine().DiscardCard(handIndexOf(item)); });
    });
    // The engine's PositionBoxes holds the state. After each click or swap, the four boxes and the
    // action box are rewritten from it, so they show whatever state Click or SwapPositions left.
    const auto syncMoves = [this] {
        const PositionBoxes& p = engine().Positions();
        for (size_t i = 0; i < 4; ++i)
            chkMove[i]->setChecked(p.chkPosition[i]);
        chkMovement->setChecked(p.chkMoveAsAction);
    };
    for (int i = 0; i < 4; ++i)
        connect(chkMove[size_t(i)], &QCheckBox::clicked, this, [this, i, syncMoves] {
            if (!core_)
                return;
            engine().Positions().Click(i);
            syncMoves();
        });
    connect(chkMovement, &QCheckBox::clicked, this, [this](bool on) {
        if (core_)
            engine().Positions().chkMoveAsAction = on;
    });
    connect(cmdExecMove, &QPushButton::clicked, this, [this, syncMoves] {
        if (!core_)
            return;
        // syncMoves runs even when the swap threw, because trapped has already caught the
        // exception by then.
        trapped("frmMain.cmdExecMove_Click", [this] { engine().SwapPositions(); });
        syncMoves();
    });

    resize(576, 509); // 8640 x 7635 twips
}

void frmMain::buildMenus() {
    QMenuBar* bar = menuBar();
    // Every action built with this helper does nothing until a core is attached, and it runs its
    // handler inside trapped with the given place name. Submenus and entries made with addAction
    // directly do not go through it.
    const auto command = [this](QMenu* menu, const QString& caption, const char* place,
                                std::function<void()> handler) {
        QAction* a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [this, place, handler] {
            if (core_)
                trapped(place, handler);
        });
        return a;
    };
    mnuFile = bar->addMenu(QStringLiteral("ファイル(&F)"));
    mnuFileDeckBuilder = command(mnuFile, QStringLiteral("デッキビルダーを起動(&B)..."),
                                 "frmMain.mnuFileDeckBuilder_Click",
                                 [this] { core_->StartDeckBuilder(); });
    mnuFileRuleEditor = command(mnuFile, QStringLiteral("ルールエディタを起動(&R)..."),
                                "frmMain.mnuFileRuleEditor_Click",
                                [this] { core_->StartRuleEditor(); });
    mnuFile->addSeparator();
    mnuFileSetting = command(mnuFile, QStringLiteral("設定(&S)..."), "frmMain.mnuFileSetting_Click",
                             [this] { showSettings(); });
    mnuFile->addSeparator();
    mnuFileExit = mnuFile->addAction(QStringLiteral("終了(&X)"));
    // Exit closes the window, so closeEvent's checks for a busy web read and an open connection
    // still apply.
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);

    mnuConnect = bar->addMenu(QStringLiteral("接続(&C)"));
    mnuConnectServer = command(mnuConnect, QStringLiteral("サーバー(&S)...."),
                               "frmMain.mnuConnectServer_Click", [this] { mnuConnectServer_Click(); });
    mnuConnectClient = command(mnuConnect, QStringLiteral("クライアント(&C)..."),
                               "frmMain.mnuConnectClient_Click", [this] { mnuConnectClient_Click(); });
    mnuConnectDisconnect = command(mnuConnect, QStringLiteral("切断(&L)"),
                                   "frmMain.mnuConnectDisconnect_Click",
                                   [this] { core_->CloseMessage(); });
    mnuConnect->addSeparator();
    mnuLobby = mnuConnect->addMenu(QStringLiteral("ロビーサーバー(&L)"));
    mnuLobbyList = command(mnuLobby, QStringLiteral("待機者一覧を見る(&L)..."),
                           "frmMain.mnuLobbyList_Click", [this] { core_->LobbyListCommand(); });
    mnuLobbyWait = mnuLobby->addMenu(QStringLiteral("待機設定(&W)"));
    mnuLobbyRegister = command(mnuLobbyWait, QStringLiteral("ロビーサーバーへ登録(&R)"),
                               "frmMain.mnuLobbyRegister_Click", [this] {
                                   // MenuReset after registering sets the check from the core's
                                   // LobbyRegist, replacing the toggle Qt made on the click.
                                   core_->LobbyRegistCommand();
                                   MenuReset();
                               });
    mnuLobbyRegister->setCheckable(true);
    mnuLobbyComment = command(mnuLobbyWait, QStringLiteral("コメントの変更(&C)..."),
                              "frmMain.mnuLobbyComment_Click",
                              [this] { core_->LobbyCommentCommand(); });
    mnuCopyIP = command(mnuConnect, QStringLiteral("IP・バージョンのコピー(&C)"),
                        "frmMain.mnuCopyIP_Click", [this] { core_->CopyIPVersion(); });

    mnuBattle = bar->addMenu(QStringLiteral("バトル(&B)"));
    mnuBattlePrepare = command(mnuBattle, QStringLiteral("対戦準備(&P)..."),
                               "frmMain.mnuBattlePrepare_Click", [this] { core_->OfferBattle(); });
    mnuBattleEnd = command(mnuBattle, QStringLiteral("対戦終了(&E)"), "frmMain.mnuBattleEnd_Click",
                           [this] { core_->EndBattleCommand(); });
    mnuBattle->addSeparator();
    mnuBattleSaveLMS = command(mnuBattle, QStringLiteral("戦況を保存(&S)..."),
                               "frmMain.mnuBattleSaveLMS_Click", [this] { mnuBattleSaveLMS_Click(); });
    mnuBattleLoadLMS = command(mnuBattle, QStringLiteral("戦況を読み込んで再開(&R)..."),
                               "frmMain.mnuBattleLoadLMS_Click", [this] { mnuBattleLoadLMS_Click(); });
    // Past battles can be watched with or without a connection.
    mnuBattleReplay = command(mnuBattle, QStringLiteral("バトルの再生(&V)..."),
                              "frmMain.mnuBattleReplay_Click", [this] { mnuBattleReplay_Click(); });
    mnuBattle->addSeparator();
    mnuBattleTurnEnd = command(mnuBattle, QStringLiteral("ターンエンド宣言(&E)"),
                               "frmMain.mnuBattleTurnEnd_Click", [this] { engine().TurnEnd(); });
    mnuBattleDice = command(mnuBattle, QStringLiteral("ダイス(&D)"), "frmMain.mnuBattleDice_Click",
                            [this] { engine().RollDice(); });
    // Ctrl+D arrives as a shortcut event, which heldDuringWebRead holds while a web read waits.
    mnuBattleDice->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuSpecial = mnuBattle->addMenu(QStringLiteral("特殊操作(&C)"));
    command(mnuSpecial, QStringLiteral("シャッフル(&H)..."), "frmMain.mnuSpecialShuffle_Click",
            [this] { engine().SpecialShuffle(); });
    command(mnuSpecial, QStringLiteral("ならべかえ / ソートカード[DS](&N)..."),
            "frmMain.mnuSpecialSort_Click", [this] { engine().SpecialReorder(); });
    command(mnuSpecial, QStringLiteral("でなおし / リ・シャッフル[DS](&D)"),
            "frmMain.mnuSpecialRedraw_Click", [this] { engine().RedrawHand(); });
    command(mnuSpecial, QStringLiteral("墓荒らし[DS](&K)"), "frmMain.mnuSpecialGrave_Click",
            [this] { engine().GraveRobbing(); });
    mnuSpecial->addAction(QStringLiteral("カードサーチ[DS](&E)..."))->setEnabled(false);
    mnuSpecial->addAction(QStringLiteral("シフトチェンジ[DS](&F)..."))->setEnabled(false);
    mnuBattle->addSeparator();
    mnuBattleSetting = mnuBattle->addMenu(QStringLiteral("設定(&S)"));
    // The check of this entry is set from MenuState.HandViewChecked in MenuReset, not from Qt's
    // own toggle.
    mnuHandView = command(mnuBattleSetting, QStringLiteral("手札の閲覧を許可する(&H)"),
                          "frmMain.mnuHandView_Click", [this] { core_->HandViewCommand(); });
    mnuHandView->setCheckable(true);

    mnuTool = bar->addMenu(QStringLiteral("ツール(&T)"));
    mnuLogClear = command(mnuTool, QStringLiteral("ログクリア(&C)"), "frmMain.mnuLogClear_Click",
                          [this] { mnuLogClear_Click(); });
    mnuInfoWindow = command(mnuTool, QStringLiteral("情報ウィンドウ(&V)"),
                            "frmMain.mnuInfoWindow_Click", [this] { showInformation(); });
    mnuDBExplorer = command(mnuTool, QStringLiteral("データベース エクスプローラ(&E)"),
                            "frmMain.mnuDBExplorer_Click", [this] { showDatabaseExplorer(); });

    mnuHelp = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    mnuLinks = mnuHelp->addMenu(QStringLiteral("リンク(&L)"));
    const QList<HelpLink> links = HelpLinks();
    // Each link entry captures its index i, and OpenHelpLink receives that index.
    for (int i = 0; i < links.size(); ++i)
        command(mnuLinks, links[i].Caption, "frmMain.mnuLink_Click",
                [this, i] { core_->OpenHelpLink(i); });
    mnuVersion = command(mnuHelp, QStringLiteral("バージョン情報(&V)"), "frmMain.mnuVersion_Click",
                         [this] { showVersion(); });

    mnuDebug = bar->addMenu(QStringLiteral("デバッグ(&D)"));
    mnuDebugWindow = command(mnuDebug, QStringLiteral("デバッグウィンドウ(&W)"),
                             "frmMain.mnuDebugWindow_Click", [this] { mnuDebugWindow_Click(); });
    mnuDebugWindow->setCheckable(true);
    mnuSecondStart = command(mnuDebug, QStringLiteral("二つ目起動(&B)"),
                             "frmMain.mnuSecondStart_Click", [this] { core_->StartSecondCopy(); });
    mnuDebug->addSeparator();
    mnuAnyRequest = command(mnuDebug, QStringLiteral("Any Request(&R)..."),
                            "frmMain.mnuAnyRequest_Click", [this] { mnuAnyRequest_Click(); });
    mnuReloadDatabase = command(mnuDebug, QStringLiteral("Reload Database(&L)"),
                                "frmMain.mnuReloadDatabase_Click",
                                [this] { mnuReloadDatabase_Click(); });
    mnuReloadBasePicture = command(mnuDebug, QStringLiteral("Reload BasePicture(&P)"),
                                   "frmMain.mnuReloadBasePicture_Click", [this] {
                                       PicturesLoad();
                                       RedrawField();
                                       statusText(1, QStringLiteral("Complete!"));
                                   });
    mnuRedrawField = command(mnuDebug, QStringLiteral("Redraw Field(&D)"),
                             "frmMain.mnuRedrawField_Click", [this] {
                                 RedrawField();
                                 statusText(1, QStringLiteral("Complete!"));
                             });
    mnuResendField = command(mnuDebug, QStringLiteral("Resend Field(&S)..."),
                             "frmMain.mnuResendField_Click", [this] { mnuResendField_Click(); });

    // The hidden menu "右クリックメニュー": the popups.
    mnuRClickMaster = new QMenu(QStringLiteral("味方マスター"), this);
    mnuMasterAbility = mnuRClickMaster->addMenu(QStringLiteral("特技使用宣言(&D)"));
    mnuMasterStatus = command(mnuRClickMaster, QStringLiteral("ステータス変化の追加(&A)..."),
                              "frmMain.mnuMasterStatus_Click",
                              [this] { engine().ChangeMasterStatus(); });
    mnuRClickMaster->addSeparator();
    mnuMasterTurnEnd = command(mnuRClickMaster, QStringLiteral("ターンエンド"),
                               "frmMain.mnuMasterTurnEnd_Click", [this] { engine().TurnEnd(); });

    mnuRClickMonster = new QMenu(QStringLiteral("味方モンスター"), this);
    // Entry i sets HP i, and entry 0 also removes the monster. OpenPopup checks mnuHP[HP] for the
    // current value, so the index must equal the HP.
    for (int i = 0; i <= 6; ++i) {
        const QString caption = i == 0 ? QStringLiteral("&0 / 除去") : QStringLiteral("&%1").arg(i);
        mnuHP[size_t(i)] = command(mnuRClickMonster, caption, "frmMain.mnuHP_Click",
                                   [this, i] { engine().SetMonsterHP(i); });
        mnuHP[size_t(i)]->setCheckable(true);
    }
    mnuStandby = mnuRClickMonster->addAction(QStringLiteral("準備中(&S)"));
    mnuStandby->setCheckable(true);
    mnuReturn = command(mnuRClickMonster, QStringLiteral("リターン(&R)..."),
                        "frmMain.mnuReturn_Click", [this] { engine().ReturnMonster(); });
    mnuRClickMonster->addSeparator();
    mnuLevel = mnuRClickMonster->addMenu(QStringLiteral("レベル(&L)"));
    // mnuLevels[i-1] holds level i. OpenPopup uses the same offset to check the current level.
    for (int i = 1; i <= 4; ++i) {
        mnuLevels[size_t(i - 1)] =
            command(mnuLevel, QStringLiteral("&%1").arg(i), "frmMain.mnuLevel_Click",
                    [this, i] { engine().SetMonsterLevel(i); });
        mnuLevels[size_t(i - 1)]->setCheckable(true);
    }
    mnuWaza = mnuRClickMonster->addMenu(QStringLiteral("技使用宣言(&D)"));
    mnuWaza1 = command(mnuWaza, QStringLiteral("！(ひとつめの技)"), "frmMain.mnuWaza_Click",
                       [this] { engine().DeclareTechnique1(); });
    mnuWaza2 = command(mnuWaza, QStringLiteral("●(ふたつめの技)"), "frmMain.mnuWaza_Click",
                       [this] { engine().DeclareTechnique2(); });
    mnuAway = command(mnuRClickMonster, QStringLiteral("ついほう(&B)"), "frmMain.mnuAway_Click",
                      [this] { engine().Banish(); });
    mnuStatus = mnuRClickMonster->addMenu(QStringLiteral("ステータス変化(&S)"));
    mnuActed = command(mnuStatus, QStringLiteral("行動済み(&E)"), "frmMain.mnuActed_Click",
                       [this] { engine().ToggleActed(); });
    mnuActed->setCheckable(true);
    mnuCharge = command(mnuStatus, QStringLiteral("きあいだめ(&C)"), "frmMain.mnuCharge_Click",
                        [this] { engine().ToggleCharge(); });
    mnuCharge->setCheckable(true);
    mnuStatus->addSeparator();
    mnuStatusAdd = command(mnuStatus, QStringLiteral("ステータス変化の追加(&A)..."),
                           "frmMain.mnuStatusAdd_Click",
                           [this] { engine().ChangeMonsterStatus(); });

    mnuRClickMember = new QMenu(QStringLiteral("接続者右クリック(Server)"), this);
    mnuKick = command(mnuRClickMember, QStringLiteral("キック(&R)"), "frmMain.mnuKick_Click", [this] {
        // Kicks the member whose text is on the current row. lstMembers_MouseUp sets that row to
        // the item under the pointer before the popup opens.
        if (QListWidgetItem* item = lstMembers->currentItem())
            core_->Kick(item->text());
    });
}

// ------------------------------------------------------------------ Form_Load

void frmMain::attach(ClientCore& core) {
    // core_ is set before anything else, because the code below and every guard on core_ depend on
    // it.
    core_ = &core;
    trapped("frmMain.Form_Load", [this] {
        const InstallPaths& paths = startup_.Paths();
        ShowPage(paths.SystemPath + QStringLiteral("startup.html"));
        // The shortcut tab stays hidden.
        sstInfos->setTabVisible(5, false);
        OriginalCaption = ProductName(core_->Settings().Moonpetal);
        core_->OriginalCaption = OriginalCaption;
        mnuDebugWindow->setChecked(debug_->isVisible());
        txtChatLog->setPlainText(ClientStartup::ChatIntroduction());
        txtInfoBaseinfo->clear();
        lstInfoStatus->clear();
        // The amount is also written directly, because setCurrentIndex(0) emits no change when
        // index 0 is already current.
        cboZoubun->setCurrentIndex(0);
        optZoubun[0]->setChecked(true);
        core_->State().ChangeAmount = 1;
        mnuLobbyWait->menuAction()->setEnabled(false);
        sstInfos->setCurrentIndex(0);
        // The background is set, then the pictures are loaded, then the field is drawn with both.
        // MenuReset comes last so the menus follow the core's state.
        SetSetting();
        PicturesLoad();
        RedrawField();
        mnuHandView->setEnabled(false);
        MenuReset();
    });
    core_->saveSettings = [this](const ClientSettings& s) {
        // The core saves settings through this hook, always to the install's settings file.
        SaveINISetting(s, startup_.Paths().SettingsFile, this);
    };
    connect(core_, &ClientCore::redrawRequested, this, &frmMain::RedrawField);
    connect(core_, &ClientCore::membersChanged, this, &frmMain::RefreshMembers);
    connect(core_, &ClientCore::menusChanged, this, &frmMain::MenuReset);
    connect(core_, &ClientCore::handPageRequested, this, [this] { sstInfos->setCurrentIndex(0); });
    // Command links and the lobby ask for the connection dialogs; they open
    // once the link's own handling has returned.
    connect(core_, &ClientCore::serverDialogRequested, this, &frmMain::mnuConnectServer_Click,
            Qt::QueuedConnection);
    connect(core_, &ClientCore::clientDialogRequested, this, &frmMain::mnuConnectClient_Click,
            Qt::QueuedConnection);
    // If startup gave a connection target, the client dialog opens once the event loop runs.
    // mnuConnectClient_Click then takes the target as its host and empties it.
    core_->ConnectTarget = startup_.ConnectTarget();
    if (!core_->ConnectTarget.isEmpty())
        QTimer::singleShot(0, this, [this] { mnuConnectClient_Click(); });
}

void frmMain::MenuReset() {
    if (!core_)
        return;
    // Applies the core's MenuState. Entries set after the battle loop override what the loop gave
    // them.
    const MenuState& m = core_->Menus();
    mnuConnectServer->setEnabled(m.Server);
    mnuConnectClient->setEnabled(m.Client);
    mnuConnectDisconnect->setEnabled(m.Disconnect);
    // The battle menu is always open for the replay viewer; without a
    // connection its battle entries are off instead of the whole menu.
    for (QAction* a : mnuBattle->actions())
        if (a != mnuBattleReplay && !a->isSeparator() &&
            (a != mnuBattleTurnEnd || !m.BattleMenu)) // the turn end follows the turn
            a->setEnabled(m.BattleMenu);
    mnuBattlePrepare->setEnabled(m.BattlePrepare);
    mnuBattleEnd->setEnabled(m.BattleEnd);
    mnuHandView->setEnabled(m.HandView);
    mnuHandView->setChecked(m.HandViewChecked);
    mnuLobbyWait->menuAction()->setEnabled(m.LobbyWait);
    mnuLobbyRegister->setChecked(m.LobbyRegist);
    mnuLobbyList->setEnabled(m.LobbyList);
    // A palette left open after the battle ends is closed.
    if (!core_->State().BattleRunning && palette_->isVisible())
        palette_->close();
}

void frmMain::RefreshMembers() {
    // The list is rebuilt in the core's order, and lstMembers_MouseUp offers no kick for row 0.
    lstMembers->clear();
    lstMembers->addItems(core_->Members());
}

// ------------------------------------------------------------------ ports

BoxResult frmMain::messageBox(const MessageBoxRequest& box) {
    return boxes_.messageBox(box);
}

std::optional<QString> frmMain::inputBox(const QString& prompt, const QString& title,
                                         const QString& defaultText) {
    return boxes_.inputBox(prompt, title, defaultText);
}

void frmMain::statusText(int panel, const QString& text) {
    // Panels are numbered from 1. A number outside 1 to the panel count is ignored.
    if (panel >= 1 && panel <= int(SBPanels.size()))
        SBPanels[size_t(panel - 1)]->setText(text);
}

void frmMain::statusToolTip(int panel, const QString& text) {
    if (panel >= 1 && panel <= int(SBPanels.size()))
        SBPanels[size_t(panel - 1)]->setToolTip(text);
}

void frmMain::beep() {
    // BeepCount counts each beep made through this port.
    ++BeepCount;
    QApplication::beep();
}

void frmMain::setClipboardText(const QString& text) {
    boxes_.setClipboardText(text);
}

void frmMain::endProgram(int exitCode) {
    boxes_.endProgram(exitCode);
}

void frmMain::ChatPut(const QString& line) {
    txtChatLog->setUpdatesEnabled(false);
    // The widget keeps "\n" line ends, so the text is turned into CrLf form for AppendChatLine,
    // which measures the limit and cuts lines in that form. The result is turned back afterwards.
    txtChatLog->setPlainText(
        AppendChatLine(txtChatLog->toPlainText().replace(u'\n', CrLf), line, ChatLogLimit)
            .replace(CrLf, QStringLiteral("\n")));
    // Moving the cursor and the scroll bar to the end keeps the newest line in view. Updates are
    // off meanwhile, so the rebuilt text is painted only once.
    txtChatLog->moveCursor(QTextCursor::End);
    txtChatLog->verticalScrollBar()->setValue(txtChatLog->verticalScrollBar()->maximum());
    txtChatLog->setUpdatesEnabled(true);
}

void frmMain::DebugPut(const QString& line) {
    debug_->DebugPut(line);
}

void frmMain::showBattleSetting(frmBattleSetting& dialog) {
    // Each view wraps the dialog object and runs modally. The caller reads its results from
    // `dialog` after exec returns.
    frmBattleSettingView view(dialog, startup_.Paths().DeckPath, *this, this);
    view.exec();
}

void frmMain::showLobby(frmLobby& dialog) {
    frmLobbyView view(dialog, this);
    view.exec();
}

void frmMain::showChangeStatus(frmChangeStatus& dialog) {
    frmChangeStatusView view(dialog, this);
    view.exec();
}

void frmMain::showCmacNarabekae(frmCmacNarabekae& dialog) {
    frmCmacNarabekaeView view(dialog, this);
    view.exec();
}

std::optional<QString> frmMain::chooseSaveFile(const QString& title, const QString& filter) {
    // Starts in the application folder. The filter string is converted by qtFilter.
    QFileDialog dialog(this, title, startup_.Paths().AppPath, qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets ".lms". A cancelled dialog or an empty selection
    // gives nullopt.
    dialog.setDefaultSuffix(QStringLiteral("lms"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> frmMain::chooseOpenFile(const QString& title, const QString& filter) {
    QFileDialog dialog(this, title, startup_.Paths().AppPath, qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only a file that already exists can be chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

// ------------------------------------------------------------------ windows

void frmMain::mnuFileSetting_Click() {
    // The dialog edits the core's settings object in place. Only when it is not cancelled are the
    // settings saved, the background reapplied and the field redrawn.
    ClientSettings& settings = core_->Settings();
    frmSetting dialog(settings, *this, this);
    dialog.exec();
    if (dialog.Canceled)
        return;
    SaveINISetting(settings, startup_.Paths().SettingsFile, this);
    SetSetting();
    RedrawField();
}

frmViewer* frmMain::viewerWindow() const {
    return viewer_.data();
}

frmReplay* frmMain::replayWindow() const {
    return replay_.data();
}

void frmMain::mnuBattleReplay_Click() {
    // With WA_DeleteOnClose the window is deleted when closed, and a click while the pointer is
    // null builds a new one. Otherwise the existing window is reloaded and brought forward.
    if (!replay_) {
        replay_ = new frmReplay(painter_, core_->Settings(), startup_.Paths().StatBkupPath, this);
        replay_->setAttribute(Qt::WA_DeleteOnClose);
        // As large as the field of this window on this screen.
        replay_->picField->setScale(picField->scale());
        replay_->adjustSize();
    } else {
        replay_->Reload();
    }
    replay_->show();
    replay_->raise();
    replay_->activateWindow();
}

frmDBExplorer* frmMain::explorerWindow() const {
    return explorer_.data();
}

void frmMain::mnuInfoWindow_Click() {
    // Built on the first click and reused afterwards. The viewer reads the chat log in CrLf form
    // and opens pages through ShowPage.
    if (!viewer_) {
        viewer_ = new frmViewer(
            *core_, *this, [this] { return txtChatLog->toPlainText().replace(u'\n', CrLf); },
            [this](const QString& path) { ShowPage(path); }, this);
        viewer_->setAttribute(Qt::WA_DeleteOnClose);
    }
    viewer_->show();
    viewer_->raise();
    viewer_->activateWindow();
}

void frmMain::mnuDBExplorer_Click() {
    if (!explorer_) {
        explorer_ = new frmDBExplorer(startup_.Cards(), startup_.Statuses(), startup_.Paths(),
                                      [this](const QString& path) { ShowPage(path); }, this);
        explorer_->setAttribute(Qt::WA_DeleteOnClose);
    }
    explorer_->show();
    explorer_->raise();
    explorer_->activateWindow();
}

void frmMain::mnuVersion_Click() {
    {
        // UpdateProductName runs only after this block ends, so the caption is read from Moonpetal
        // after the dialog has closed and been destroyed.
        frmVersion dialog(core_->Settings(), startup_.Cards(), startup_.Paths().SettingsFile,
                          core_->LocalIPAddress(), &core_->Web(), *this, this);
        dialog.exec();
    }
    UpdateProductName();
}

void frmMain::UpdateProductName() {
    // The caption is kept in both this window and the core. The redraw puts it into the window
    // title.
    OriginalCaption = ProductName(core_->Settings().Moonpetal);
    core_->OriginalCaption = OriginalCaption;
    RedrawField();
}

// ------------------------------------------------------------------ drawing

void frmMain::SetSetting() {
    // Only the field background is taken from the settings here.
    picField->setBackground(FieldPainter::FieldColour(core_->Settings()));
}

void frmMain::PicturesLoad() {
    QString missing;
    // On failure the missing file's name is reported, and the program goes on without stopping.
    if (!painter_.PicturesLoad(&missing))
        ReportError(*this, ErrFileNotFound, FileNotFoundText(missing),
                    QStringLiteral("frmMain.PicturesLoad"));
}

void frmMain::RedrawField() {
    // Nothing is drawn before a core is attached.
    if (!core_)
        return;
    trapped("frmMain.RedrawField", [this] {
        const BattleData& data = core_->Data();
        const PlayState& st = core_->State();
        const ClientSettings& settings = core_->Settings();
        painter_.RedrawField(canvas_, data, settings.FieldSign,
                             FieldPainter::FieldColour(settings));
        picField->setImage(canvas_);

        // The meter image is recreated at the label's size on each redraw and filled with the
        // window colour, so undrawn parts match the tab.
        hpMeter_ = QImage(picMasterHP->size(), QImage::Format_RGB32);
        hpMeter_.fill(picMasterHP->palette().color(QPalette::Window));
        painter_.DrawMasterHP(hpMeter_, data.Own.MasterHP);
        picMasterHP->setPixmap(QPixmap::fromImage(hpMeter_));
        lblStone->setText(QString::number(data.Own.Stone) + QStringLiteral("コ"));

        // The hand is listed only when it is ready, a battle is running and view mode is off.
        // Empty slots are skipped but keep their index: hand ["A","","B"] gives rows A with index
        // 0 and B with index 2.
        lstHandCard->clear();
        bool enable = false;
        if (BattleOperation::IsArrayReady(data.Own.Hand) && st.BattleRunning && !st.ViewMode) {
            for (int i = 0; i < data.Own.Hand.size(); ++i) {
                if (data.Own.Hand[i].isEmpty())
                    continue;
                auto* item = new QTreeWidgetItem(
                    lstHandCard, {startup_.Cards().CardID2CardName(data.Own.Hand[i]), QString()});
                item->setData(0, Qt::UserRole, i);
            }
            // In both branches enable ends up true exactly when view mode is off and it is the
            // player's turn. The branches differ only in whether the hand is listed.
            enable = st.MyTurn;
        } else if (!st.ViewMode && st.MyTurn) {
            enable = true;
        }
        // The self make stone and self make card buttons are enabled only when the rule text's
        // Class line is "Pro".
        const bool pro = GetLineValue(data.RuleText, QStringLiteral("Class")) ==
                         QStringLiteral("Pro");
        cmdTurnend->setEnabled(enable);
        mnuBattleTurnEnd->setEnabled(enable);
        cmdSelfMakeStone->setEnabled(enable && pro);
        cmdSelfMakeCard->setEnabled(enable && pro);

        // While a battle runs, the title gets the turn number, for example "caption [ 5 ターン目]".
        setWindowTitle(st.BattleRunning ? OriginalCaption + QStringLiteral(" [ ") +
                                              QString::number(data.TurnNumber) +
                                              QStringLiteral(" ターン目]")
                                        : OriginalCaption);
        // The palette is refreshed only when it is in use, an own monster area 1 to 4 is selected,
        // and the palette is already showing.
        if (settings.UsePalette && st.SelectedTarget >= 1 && st.SelectedTarget <= 4 &&
            palette_->isVisible())
            SetMenuInfoToPalette();
    });
}

// ------------------------------------------------------------------ field interaction

bool frmMain::HandleCommandLink(const QUrl& link) {
    // Starts as true, so without a core, or when BeforeNavigate throws, the navigation is
    // cancelled.
    bool cancel = true;
    if (core_)
        trapped("frmMain.wbrCardInfo_BeforeNavigate",
                [&] { cancel = core_->BeforeNavigate(link.toString()); });
    return cancel;
}

void frmMain::ShowPage(const QString& path) {
    wbrCardInfo->showPage(path);
}

void frmMain::ShowAreaInfo(int area) {
    const BattleData& data = core_->Data();
    const PlayState& st = core_->State();
    const InstallPaths& paths = startup_.Paths();
    const CardDatabase& cards = startup_.Cards();
    const QColor back = picInfoShape->palette().color(QPalette::Window);
    // Splits a status string on "/" and drops empty parts, so "a//b" gives two rows. It resets
    // only the ids; the caller must clear lstInfoStatus first, as picField_MouseUp does.
    const auto showStatuses = [this](const QString& status) {
        lstInfoStatusIds.clear();
        for (const QString& id : status.split(u'/', Qt::SkipEmptyParts)) {
            lstInfoStatusIds.append(id);
            lstInfoStatus->addItem(startup_.Statuses().StatusID2StatusName(id));
        }
    };
    if (area == AreaOwnMaster || area == AreaEnemyMaster) {
        const SideData& side = area == AreaOwnMaster ? data.Own : data.Enemy;
        const QString master = side.DeckDefaultData.Master;
        txtInfoBaseinfo->setPlainText(
            side.PlayerName + QStringLiteral(" / ") + cards.CardID2CardName(master) +
            QStringLiteral(" / MaxHP：10 / 手札：") + countText(side.Hand) + QStringLiteral("\n") +
            QStringLiteral("デッキ：") + side.DeckDefaultData.DeckName +
            QStringLiteral(" / 残り枚数：") + countText(side.Deck) + QStringLiteral("\n") +
            (side.IsFirst ? QStringLiteral("先攻") : QStringLiteral("後攻")));
        // Only an id that IsPlainFileName accepts is turned into a page path under the cards
        // folder.
        if (IsPlainFileName(master))
            ShowPage(paths.CardsPath + master + QStringLiteral(".html"));
        showStatuses(side.MasterStatus);
        picInfoShape->setPixmap(
            QPixmap::fromImage(painter_.WirteCharImage2(master, side.MasterStatus, back)));
        return;
    }
    // Areas 1 to 4 are read from the own side, and every other non-master area from the enemy
    // side.
    const bool own = area >= 1 && area <= 4;
    const MonsterData& m = own ? data.Own.Monster(area) : data.Enemy.Monster(area - 5);
    const QString id = BattleOperation::GetCardID(m.CardID, 0);
    // An empty area gets a placeholder text and field sprite. For the own side outside view mode
    // it also gets a hint about dragging from the hand.
    if (m.CardID.isEmpty()) {
        QString text = QStringLiteral("開きエリア");
        if (own && !st.ViewMode)
            text += QStringLiteral("\n(手札からのドラッグでモンスターを配置できます)");
        txtInfoBaseinfo->setPlainText(text);
        picInfoShape->setPixmap(QPixmap::fromImage(painter_.SpritePicture(
            own ? FieldPainter::Sprite::FieldOwn : FieldPainter::Sprite::FieldEnemy, back)));
    } else if (!m.IsOpen) {
        txtInfoBaseinfo->setPlainText(QStringLiteral("準備中モンスター"));
        picInfoShape->setPixmap(
            QPixmap::fromImage(painter_.SpritePicture(FieldPainter::Sprite::Standby, back)));
        // The owner may look at its own hidden card; the opponent's stays hidden.
        if (own && st.BattleRunning && !st.ViewMode && IsPlainFileName(id))
            ShowPage(paths.CardsPath + id + QStringLiteral(".html"));
    } else {
        txtInfoBaseinfo->setPlainText(cards.CardID2CardName(id));
        if (IsPlainFileName(id))
            ShowPage(paths.CardsPath + id + QStringLiteral(".html"));
        picInfoShape->setPixmap(QPixmap::fromImage(painter_.WirteCharImage2(id, m.Status, back)));
        showStatuses(m.Status);
    }
}

void frmMain::picField_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                               QPoint pixel, QPoint globalPos) {
    // Clicks count only during a battle. AreaAt gives a negative value outside every area.
    if (!core_ || !core_->State().BattleRunning)
        return;
    const int area = FieldPainter::AreaAt(pixel);
    if (area < 0)
        return;
    trapped("frmMain.picField_MouseUp", [&] {
        PlayState& st = core_->State();
        // Switches to the info tab and clears the status list, its ids and the picture, because
        // ShowAreaInfo only adds to them.
        sstInfos->setCurrentIndex(1);
        lstInfoStatus->clear();
        lstInfoStatusIds.clear();
        picInfoShape->clear();
        ShowAreaInfo(area);
        // With the palette in use, any click on an own monster area also selects it as the
        // palette's target.
        if (area >= 1 && area <= 4 && core_->Settings().UsePalette) {
            st.SelectedTarget = area;
            SetMenuInfoToPalette();
        }
        // Right click opens the popup, except in view mode, where it only beeps. Ctrl with another
        // button inserts a reference into the chat entry.
        if (button == Qt::RightButton) {
            if (st.ViewMode) {
                beep();
                return;
            }
            OpenPopup(area, globalPos);
        } else if (modifiers & Qt::ControlModifier) {
            // For a monster, the name is the text ShowAreaInfo has just put in the base info box,
            // so this must run after that call.
            const SideData& side = area < 5 ? core_->Data().Own : core_->Data().Enemy;
            const QString name = (area == AreaOwnMaster || area == AreaEnemyMaster)
                                     ? side.PlayerName
                                     : txtInfoBaseinfo->toPlainText();
            txtChatSend->insert(name + QStringLiteral("(") + engine().SignText(area, true) +
                                QStringLiteral(")"));
            txtChatSend->setFocus();
        }
    });
}

void frmMain::OpenPopup(int area, QPoint globalPos) {
    trapped("frmMain.OpenPopup", [&] {
        // The popups are shared between calls, so each item goes back to its default before this
        // area's state is applied.
        for (QAction* a : mnuHP)
            a->setChecked(false);
        mnuCharge->setChecked(false);
        mnuActed->setChecked(false);
        mnuStandby->setChecked(false);
        mnuStandby->setEnabled(true);
        mnuReturn->setEnabled(true);
        mnuWaza1->setEnabled(false);
        mnuWaza1->setText(QStringLiteral("！(ひとつめの技)"));
        mnuWaza2->setEnabled(false);
        mnuWaza2->setText(QStringLiteral("●(ふたつめの技)"));
        mnuWaza->menuAction()->setEnabled(true);
        mnuStatus->menuAction()->setEnabled(true);
        mnuLevel->menuAction()->setEnabled(true);
        for (QAction* a : mnuLevels)
            a->setChecked(false);
        mnuMasterAbility->menuAction()->setVisible(true);
        mnuMasterAbility->clear();
        // The placeholder "(なし)" stays only when the master has no abilities. clear() removes the
        // previous call's ability entries together with their connections.
        mnuMasterAbility->addAction(QStringLiteral("(なし)"))->setEnabled(false);

        // The target is set before the popup opens, because each engine command from the menu acts
        // on SelectedTarget.
        core_->State().SelectedTarget = area;
        if (area == AreaOwnMaster) {
            const QList<MasterAbilityEntry> abilities = engine().MasterAbilities();
            if (!abilities.isEmpty())
                mnuMasterAbility->clear();
            for (const MasterAbilityEntry& entry : abilities) {
                QAction* a = mnuMasterAbility->addAction(entry.Caption);
                a->setData(entry.Tag);
                connect(a, &QAction::triggered, this, [this, entry] {
                    trapped("frmMain.mnuMasterAbility_Click",
                            [this, entry] { engine().DeclareMasterAbility(entry); });
                });
            }
            popupShower(mnuRClickMaster, globalPos);
            return;
        }
        // Only the own master and own monster areas with a card get a popup. Enemy and empty areas
        // return without showing anything.
        if (area < 1 || area > 4)
            return;
        const MonsterData& m = core_->Data().Own.Monster(area);
        if (m.CardID.isEmpty())
            return;
        if (m.IsOpen) {
            mnuReturn->setEnabled(false);
            // The technique names come from the card's info at the monster's current level. An
            // empty name leaves that technique disabled.
            const CardInfo info = ReadCardInfo(startup_.Paths().CardsPath, BattleOperation::GetCardID(m.CardID, 0));
            const CardLevelInfo& level = info.level(m.Level);
            mnuWaza1->setText(QStringLiteral("！") + level.Technique1);
            mnuWaza1->setEnabled(!level.Technique1.isEmpty());
            mnuWaza2->setText(QStringLiteral("●") + level.Technique2);
            mnuWaza2->setEnabled(!level.Technique2.isEmpty());
            // An HP outside 0 to 6 leaves no HP entry checked. The same holds for a level outside
            // 1 to 4.
            if (m.HP >= 0 && m.HP <= 6)
                mnuHP[size_t(m.HP)]->setChecked(true);
            if (m.Level >= 1 && m.Level <= 4)
                mnuLevels[size_t(m.Level - 1)]->setChecked(true);
            mnuStandby->setEnabled(false);
            mnuActed->setChecked(m.Status.contains(StatusActed));
            mnuCharge->setChecked(m.Status.contains(StatusCharging));
        } else {
            // For a hidden monster, standby is checked and the level, technique and status
            // submenus are disabled. The HP entries and return stay usable.
            mnuStandby->setChecked(true);
            if (m.Level >= 1 && m.Level <= 4)
                mnuLevels[size_t(m.Level - 1)]->setChecked(true);
            mnuLevel->menuAction()->setEnabled(false);
            mnuWaza->menuAction()->setEnabled(false);
            mnuStatus->menuAction()->setEnabled(false);
        }
        popupShower(mnuRClickMonster, globalPos);
    });
}

QTreeWidgetItem* frmMain::selectedHandItem() const {
    const QList<QTreeWidgetItem*> items = lstHandCard->selectedItems();
    // Gives the first selected row, or null when none is selected.
    return items.isEmpty() ? nullptr : items.first();
}

int frmMain::handIndexOf(QTreeWidgetItem* item) const {
    // Gives the hand index stored by RedrawField, or -1 for a null item.
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

bool frmMain::lstHandCard_MouseDown(QTreeWidgetItem* item) {
    // Returns whether a drag may start. It is false without a core, with an index outside the
    // hand, with an unknown card, or when an exception was trapped.
    if (!core_ || !item)
        return false;
    bool drag = false;
    trapped("frmMain.lstHandCard_MouseDown", [&] {
        const int index = handIndexOf(item);
        const CardList& hand = core_->Data().Own.Hand;
        if (index < 0 || index >= hand.size())
            return;
        const QString id = hand[index];
        if (IsPlainFileName(id))
            ShowPage(startup_.Paths().CardsPath + id + QStringLiteral(".html"));
        CardPosition pos;
        if (!startup_.Cards().CardID2Index(id, pos))
            return;
        const CardData* card = startup_.Cards().cardAt(pos);
        // Monster and super cards are placed by dragging; magic cards are
        // used by double-click.
        drag = card && card->CardType < 3;
    });
    return drag;
}

void frmMain::lstHandCard_DblClick(QTreeWidgetItem* item) {
    if (core_ && item)
        trapped("frmMain.lstHandCard_DblClick",
                [this, item] { engine().UseMagicCard(handIndexOf(item)); });
}

void frmMain::picField_DragDrop(QPoint pixel, QObject* source) {
    if (!core_)
        return;
    const PlayState& st = core_->State();
    // Any drop outside the player's own running turn beeps, even one that came from another
    // source.
    if (!st.BattleRunning || st.ViewMode || !st.MyTurn) {
        beep();
        return;
    }
    QTreeWidgetItem* item = selectedHandItem();
    // Only a drag from the hand list or its viewport is placed. The card used is the row the press
    // made current.
    if (source != lstHandCard && source != lstHandCard->viewport())
        return;
    if (!item)
        return;
    const int area = FieldPainter::AreaAt(pixel);
    // Only own areas 1 to 4 take a card. The field is redrawn after any accepted drop, even onto
    // another area.
    if (area >= 1 && area <= 4)
        trapped("frmMain.picField_DragDrop",
                [&] { engine().PlaceCard(handIndexOf(item), area); });
    RedrawField();
}

// While a web read waits (the lobby, the address lookup), its event loop
// still delivers clicks and keys; none of them may reach the session before
// the read is over. Boxes stay usable, so one raised meanwhile can be closed.
bool frmMain::heldDuringWebRead(QObject* watched, QEvent* event) const {
    // Non-widget objects and events other than the listed input kinds always pass.
    if (!core_ || !core_->WebBusy() || !watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    // Input is held when it goes to this window, the palette, the debug window or any menu. Other
    // windows, such as message boxes, still get it.
    const QWidget* top = static_cast<QWidget*>(watched)->window();
    if (top == this || top == palette_ || top == debug_)
        return true;
    // Menus of the main window and its popups.
    return qobject_cast<const QMenu*>(top) != nullptr;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // Held input is consumed before the drag and member handling below can see it.
    if (heldDuringWebRead(watched, event))
        return true;
    if (watched == lstHandCard->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            // A press selects the row under the pointer and remembers it as a drag candidate only
            // if lstHandCard_MouseDown allows it.
            QTreeWidgetItem* item = lstHandCard->itemAt(me->position().toPoint());
            dragItem_ = nullptr;
            if (item) {
                lstHandCard->setCurrentItem(item);
                if (lstHandCard_MouseDown(item)) {
                    dragItem_ = item;
                    dragStart_ = me->position().toPoint();
                }
            }
        } else if (event->type() == QEvent::MouseMove && dragItem_) {
            auto* me = static_cast<QMouseEvent*>(event);
            // The drag starts only after the pointer has moved the platform's drag distance from
            // the press, so a plain click or a double-click does not start one.
            if ((me->position().toPoint() - dragStart_).manhattanLength() >=
                QApplication::startDragDistance()) {
                dragItem_ = nullptr;
                auto* drag = new QDrag(lstHandCard);
                auto* mime = new QMimeData;
                // The MIME data carries no payload. The drop is recognised by its source, and the
                // card by the current row.
                mime->setData(QStringLiteral("application/x-lumi-hand"), QByteArray());
                drag->setMimeData(mime);
                drag->exec(Qt::MoveAction);
                // The move that started the drag is consumed. exec blocks until the drop ends.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            dragItem_ = nullptr;
        }
    } else if (watched == lstMembers->viewport() &&
               event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // The right-clicked row becomes current first, so the kick acts on it.
        if (QListWidgetItem* item = lstMembers->itemAt(me->position().toPoint()))
            lstMembers->setCurrentItem(item);
        lstMembers_MouseUp(me->button(), me->globalPosition().toPoint());
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::lstMembers_MouseUp(Qt::MouseButton button, QPoint globalPos) {
    // The kick popup opens only on a right click in server mode with a row other than the first
    // selected. Row -1 and row 0 give nothing.
    if (!core_ || button != Qt::RightButton || !core_->State().ServerMode)
        return;
    const int row = lstMembers->currentRow();
    if (row <= 0)
        return;
    popupShower(mnuRClickMember, globalPos);
}

// ------------------------------------------------------------------ control palette

void frmMain::SetMenuInfoToPalette() {
    if (!core_ || core_->State().ViewMode)
        return;
    if (!palette_->isVisible())
        palette_->show();
    // SetMode is true for the whole fill and is cleared at the end. ResetControls clears the
    // palette before this target's state is applied.
    palette_->SetMode = true;
    palette_->ResetControls();
    const int target = core_->State().SelectedTarget;
    palette_->Target = target;
    const QColor back = palette_->palette().color(QPalette::Window);
    if (target >= 1 && target <= 4) {
        const MonsterData& m = core_->Data().Own.Monster(target);
        // The HP entries are "0 / 除去" and 1 to 6, so index equals HP, and SetMenuInfoToMainform
        // passes the index on as the HP.
        QStringList hp{QStringLiteral("0 / 除去")};
        for (int i = 1; i <= 6; ++i)
            hp.append(QString::number(i));
        if (m.CardID.isEmpty()) {
            palette_->cboHP->addItem(QStringLiteral("(空き)"));
            palette_->cboHP->setCurrentIndex(0);
            palette_->setPicture(painter_.SpritePicture(FieldPainter::Sprite::FieldOwn, back));
            palette_->lblName->setText(QStringLiteral("空きエリア"));
        } else if (!m.IsOpen) {
            // A hidden monster adds "準備中" at index 7 and "リターン" at index 8. Index 8 is what
            // SetMenuInfoToMainform turns into a return.
            palette_->cboHP->addItems(hp + QStringList{QStringLiteral("準備中"),
                                                       QStringLiteral("リターン")});
            palette_->cboHP->setCurrentIndex(7);
            palette_->cboHP->setEnabled(true);
            palette_->setPicture(painter_.SpritePicture(FieldPainter::Sprite::Standby, back));
            palette_->lblName->setText(QStringLiteral("準備中モンスター"));
        } else {
            const QString id = BattleOperation::GetCardID(m.CardID, 0);
            palette_->cboHP->addItems(hp);
            // An HP outside 0 to 6 gives index -1, so no entry is shown.
            palette_->cboHP->setCurrentIndex(m.HP >= 0 && m.HP <= 6 ? m.HP : -1);
            palette_->cboHP->setEnabled(true);
            // Level n is combo index n-1. SetMenuInfoToMainform adds the 1 back.
            palette_->cboLevel->setCurrentIndex(m.Level - 1);
            palette_->cboLevel->setEnabled(true);
            const CardInfo info = ReadCardInfo(startup_.Paths().CardsPath, id);
            const CardLevelInfo& level = info.level(m.Level);
            palette_->cmdWaza1->setText(QStringLiteral("！") + level.Technique1);
            palette_->cmdWaza1->setEnabled(!level.Technique1.isEmpty());
            palette_->cmdWaza2->setText(QStringLiteral("●") + level.Technique2);
            palette_->cmdWaza2->setEnabled(!level.Technique2.isEmpty());
            palette_->cmdAway->setEnabled(true);
            palette_->chkCharge->setChecked(m.Status.contains(StatusCharging));
            palette_->chkEnd->setChecked(m.Status.contains(StatusActed));
            palette_->chkCharge->setEnabled(true);
            palette_->chkEnd->setEnabled(true);
            palette_->cmdEtc->setEnabled(true);
            palette_->setPicture(painter_.WirteCharImage2(id, m.Status, back));
            palette_->lblName->setText(startup_.Cards().CardID2CardName(id));
        }
    }
    palette_->SetMode = false;
}

void frmMain::SetMenuInfoToMainform(int lParam, int rParam) {
    if (!core_)
        return;
    const PlayState& st = core_->State();
    // Outside a battle, or in view mode, a palette command closes the palette instead of acting.
    if (!st.BattleRunning || st.ViewMode) {
        palette_->close();
        return;
    }
    trapped("frmMain.SetMenuInfoToMainform", [&] {
        palette_->SetMode = true;
        // The palette's own target is copied into SelectedTarget first, since every engine call
        // below acts on it.
        core_->State().SelectedTarget = palette_->Target;
        // lParam picks the control group and rParam its value. For example, lParam 1 with rParam 2
        // sets level 3. An unknown lParam does nothing.
        switch (lParam) {
        case 0:
            if (rParam == 8)
                engine().ReturnMonster();
            else
                engine().SetMonsterHP(rParam);
            break;
        case 1:
            engine().SetMonsterLevel(rParam + 1);
            break;
        case 2:
            if (rParam == 0)
                engine().DeclareTechnique1();
            else
                engine().DeclareTechnique2();
            // After a technique declaration the palette is refilled from the new state.
            SetMenuInfoToPalette();
            break;
        case 3:
            engine().Banish();
            break;
        case 4:
            engine().ToggleCharge();
            break;
        case 5:
            engine().ToggleActed();
            break;
        case 6:
            engine().ChangeMonsterStatus();
            break;
        default:
            break;
        }
    });
    palette_->SetMode = false;
}

// ------------------------------------------------------------------ menu commands

void frmMain::mnuConnectServer_Click() {
    // The check repeats the menu's state because this handler is also reached from the core's
    // queued signal and the startup timer, neither of which goes through the menu.
    if (!mnuConnectServer->isEnabled())
        return;
    frmConnection dialog(frmConnection::Form::Server, core_->Settings().DefaultName, *this, this);
    dialog.exec();
    if (dialog.Canceled)
        return;
    // The port, name, lobby choice and comment are passed as typed, and the core receives them
    // unchecked from here.
    core_->StartServer(dialog.txtPort->text(), dialog.txtName->text(), dialog.chkLobby->isChecked(),
                       dialog.txtComment->text());
}

void frmMain::mnuConnectClient_Click() {
    if (!mnuConnectClient->isEnabled())
        return;
    frmConnection dialog(frmConnection::Form::Client, core_->Settings().DefaultName, *this, this);
    if (!core_->ConnectTarget.isEmpty())
        dialog.txtHost->setText(std::exchange(core_->ConnectTarget, QString()));
    dialog.exec();
    if (dialog.Canceled)
        return;
    core_->StartClient(dialog.txtHost->text(), dialog.txtPort->text(), dialog.txtName->text());
}

void frmMain::mnuLogClear_Click() {
    const MessageBoxRequest ask{
        QStringLiteral("チャットとデバッグ情報のログをクリアします。よろしいですか？"), ClientTitle,
        BoxButtons::YesNo, BoxIcon::Question, 0};
    // Anything but Yes leaves both logs as they are.
    if (messageBox(ask) != BoxResult::Yes)
        return;
    txtChatLog->setPlainText(QStringLiteral("クリアされました。"));
    debug_->setLog(QStringLiteral("クリアされました。"));
}

void frmMain::mnuDebugWindow_Click() {
    // A visible window is hidden without asking. Showing it needs a Yes.
    if (debug_->isVisible()) {
        debug_->hide();
        mnuDebugWindow->setChecked(false);
        return;
    }
    const MessageBoxRequest ask{
        QStringLiteral("対戦中にデバッグウィンドウをみるのはズルですよ。それでも見ますか？"),
        ClientTitle, BoxButtons::YesNo, BoxIcon::Question, 1};
    if (messageBox(ask) != BoxResult::Yes) {
        // The check that Qt toggled on the click is undone when the answer is not Yes.
        mnuDebugWindow->setChecked(false);
        return;
    }
    debug_->show();
    mnuDebugWindow->setChecked(true);
}

void frmMain::mnuAnyRequest_Click() {
    const std::optional<QString> target = inputBox(
        QStringLiteral("送信先 (-1:All/-2:ClientControl/0～:Server 0～)"),
        QStringLiteral("Request to ..."), QString());
    // A cancelled or empty answer at either prompt ends the command before anything is sent.
    if (!target || target->isEmpty())
        return;
    const std::optional<QString> text = inputBox(
        QStringLiteral("Request (送信するリクエスト。区切りは<>)"), QStringLiteral("Request"),
        QString());
    if (!text || text->isEmpty())
        return;
    core_->AnyRequest(*target, *text);
}

void frmMain::mnuResendField_Click() {
    const std::optional<QString> answer =
        inputBox(QStringLiteral("再送するフィールド (-1:All/0～9:Area 0～)"),
                 QStringLiteral("Select Area ..."), QString());
    // Only a cancel stops the resend. An empty answer is still passed to the core.
    if (answer)
        core_->ResendFieldCommand(*answer);
}

void frmMain::mnuReloadDatabase_Click() {
    startup_.ReloadDatabase(*this, ReportTarget{*this});
}

void frmMain::mnuBattleSaveLMS_Click() {
    engine().ManualSave();
}

void frmMain::mnuBattleLoadLMS_Click() {
    core_->LoadAndResume(QString());
}

void frmMain::txtChatSend_Enter() {
    if (!core_)
        return;
    const QString text = txtChatSend->text();
    // The entry is emptied before ChatEnter runs, so it is empty even when the handler throws.
    txtChatSend->clear();
    trapped("frmMain.txtChatSend_KeyPress", [&] { core_->ChatEnter(text); });
}

void frmMain::closeEvent(QCloseEvent* event) {
    // The window refuses to close while a web read waits, or while a connection stays open because
    // CloseMessage returned false.
    if (core_ && core_->WebBusy()) {
        event->ignore();
        return;
    }
    if (core_ && core_->IsConnection() && !core_->CloseMessage()) {
        event->ignore();
        return;
    }
    // The core shuts down before the palette and the debug window go away. Without a core, the
    // window closes at once.
    if (core_)
        core_->ShutDown();
    palette_->close();
    debug_->hide();
    event->accept();
}

} // namespace lumi

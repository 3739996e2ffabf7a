/*
 * Builds the client's small auxiliary windows. frmViewer fills its combo from ViewerEntries,
 * rebuilds it when ClientCore emits viewerUpdate, and SetView shows either text or a list of card
 * names, whose clicks go to the showPage callback. frmDBExplorer builds a tree whose nodes carry
 * keys in NodeKeyRole, and PageOf turns a clicked node's key and depth into a file path.
 * frmVersion composes its text with VersionWindowText, optionally after a web address lookup, and
 * a key chord flips and saves the Moonpetal setting. frmDebugwindow keeps a log bounded in
 * characters by tracking one length per text block.
 */
#include "client/ui/InfoWindows.h"

#include "common/InstallMode.h"

#include "carddata/ReportError.h"
#include "carddata/Rules.h"
#include "client/core/ClientCore.h"
#include "client/protocol/Protocol.h"
#include "client/startup/ClientStartup.h"
#include "client/web/WebReader.h"
#include "client/web/WebServices.h"
#include "common/Version.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

namespace lumi {

namespace {

// Versions of the protocols and inner modules the client speaks and holds.
constexpr double LapVersion = 1.00;
constexpr double FalconVersion = 1.13;
constexpr double ZenithVersion = 1.10;
constexpr double WalrusVersion = 1.13;

// Fixed notation with two decimals: 1.1 becomes "1.10".
QString twoDecimals(double v) {
    return QString::number(v, 'f', 2);
}

// A small drawn picture for a tree node: a rounded square in the node's
// colour with a letter.
QIcon nodePicture(const QString& key) {
    struct Look {
        const char* key;
        QColor colour;
        const char* letter;
    };
    // Looked up by the picture name stored on each node; a name with no entry here leaves the icon
    // fully transparent.
    static const Look looks[] = {
        {"Box", QColor(176, 128, 64), "B"},       {"Expantion", QColor(64, 128, 200), "E"},
        {"Card", QColor(240, 240, 240), "C"},     {"Master", QColor(200, 64, 64), "M"},
        {"Status", QColor(120, 80, 160), "S"},    {"End", QColor(128, 128, 128), "-"},
        {"Kiaidame", QColor(230, 160, 30), "!"},  {"Shield", QColor(60, 140, 220), "S"},
        {"Power", QColor(220, 60, 60), "P"},      {"EtcStatus", QColor(90, 170, 90), "?"},
        {"Database", QColor(40, 80, 140), "D"},   {"DocumentRoot", QColor(200, 180, 60), "F"},
        {"Document", QColor(250, 250, 210), "d"}, {"lt", QColor(180, 180, 180), "<"},
    };
    QPixmap art(16, 16);
    art.fill(Qt::transparent);
    for (const Look& l : looks) {
        if (key != QLatin1String(l.key))
            continue;
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(l.colour);
        p.setPen(l.colour.darker(150));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        // Light fills such as Card's (lightness 240) get a black letter; darker fills get a white
        // one.
        p.setPen(l.colour.lightness() > 160 ? Qt::black : Qt::white);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QLatin1String(l.letter));
    }
    return QIcon(art);
}

// A null parent makes a top-level item. The key and picture name go into item data, so findKey and
// PageOf work from the data and not from the shown text.
QTreeWidgetItem* addNode(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& key,
                         const QString& text, const QString& picture) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setData(0, NodeKeyRole, key);
    item->setData(0, NodePictureRole, picture);
    item->setIcon(0, nodePicture(picture));
    return item;
}

// Both ViewerEntries and SetView use this test, so the trash piles vanish from the menu and an
// open trash view is dropped together.
bool trashHidden(const BattleData& data) {
    return GetLineValue(data.RuleText, QStringLiteral("ExRule")).contains(QLatin1String("007"));
}

} // namespace

// ------------------------------------------------------------------ frmViewer

QList<ViewerEntry> ViewerEntries(const PlayState& state, const BattleData& data) {
    // The numbers carry meaning that SetView and CallUpdate rely on: -1 prompt, 0 chat log, 1 and
    // 2 enemy and own hand, 3 and 4 enemy and own trash.
    QList<ViewerEntry> entries{{-1, QStringLiteral("見たい項目を選択▼")},
                               {0, QStringLiteral("チャットログ")}};
    if (state.BattleRunning && state.HandViewAllowed && !state.ServerMode) {
        entries.append({1, QStringLiteral("手札 / ") + data.Enemy.PlayerName});
        entries.append({2, QStringLiteral("手札 / ") + data.Own.PlayerName});
    }
    if (state.BattleRunning && !trashHidden(data)) {
        entries.append({3, QStringLiteral("捨札 / ") + data.Enemy.PlayerName});
        entries.append({4, QStringLiteral("捨札 / ") + data.Own.PlayerName});
    }
    return entries;
}

// A tool window tied to its owner; MakeList at the end fills the combo and the first view before
// the window is shown.
frmViewer::frmViewer(ClientCore& core, UserPort& user, std::function<QString()> chatLog,
                     std::function<void(const QString&)> showPage, QWidget* owner)
    : QWidget(owner, Qt::Tool), core_(core), user_(user), chatLog_(std::move(chatLog)),
      showPage_(std::move(showPage)) {
    setWindowTitle(QStringLiteral("情報ウィンドウ"));
    cboMenu = new QComboBox(this);
    lstData = new QListWidget(this);
    txtData = new QPlainTextEdit(this);
    txtData->setReadOnly(true);
    txtData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblLastUp = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(cboMenu);
    layout->addWidget(lstData, 1);
    layout->addWidget(txtData, 1);
    layout->addWidget(lblLastUp);
    resize(452, 137); // 6780 x 2055 twips
    // activated fires only on a user's choice, so the programmatic index changes made in MakeList
    // do not reach SetView through here.
    connect(cboMenu, qOverload<int>(&QComboBox::activated), this, [this] { SetView(); });
    connect(lstData, &QListWidget::itemPressed, this,
            [this](QListWidgetItem* item) { lstData_MouseDown(lstData->row(item)); });
    connect(&core_, &ClientCore::viewerUpdate, this, &frmViewer::CallUpdate);
    MakeList();
}

// Only std::exception is caught; it is reported with its message and the place name, and the
// window carries on.
void frmViewer::trapped(const char* place, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ReportError(user_, 5, QString::fromUtf8(e.what()), QString::fromLatin1(place));
    }
}

int frmViewer::SelectedNumber() const {
    const int i = cboMenu->currentIndex();
    // Reads the item's data rather than its index, because entries shift: with hands hidden, index
    // 2 holds number 3.
    return i < 0 ? -1 : cboMenu->itemData(i).toInt();
}

void frmViewer::CheckSel(int index) {
    trapped("frmViewer.CheckSel", [&] { cboMenu->setCurrentIndex(index); });
}

void frmViewer::MakeList() {
    trapped("frmViewer.MakeList", [this] {
        // The number, not the index, is remembered, because rebuilding can move the same entry to
        // another position.
        const int remembered = cboMenu->currentIndex() < 0 ? -1 : SelectedNumber();
        const PlayState& state = core_.State();
        // Clearing and refilling changes the current index many times; blocking stops those
        // intermediate changes from being signalled.
        cboMenu->blockSignals(true);
        cboMenu->clear();
        bool kept = false;
        for (const ViewerEntry& e : ViewerEntries(state, core_.Data())) {
            cboMenu->addItem(e.text, e.number);
            // A remembered -1 matches the prompt entry, so the prompt stays selected.
            if (e.number == remembered) {
                CheckSel(cboMenu->count() - 1);
                kept = true;
            }
        }
        // An entry no longer offered gives way to the first one.
        if (!kept)
            cboMenu->setCurrentIndex(0);
        cboMenu->blockSignals(false);
        // One refresh after the list is final, with signals unblocked again.
        SetView();
    });
}

void frmViewer::SetView() {
    trapped("frmViewer.SetView", [this] {
        lstData->hide();
        lstData->clear();
        txtData->hide();
        txtData->clear();
        lblLastUp->clear();
        // The previous card list is dropped before choosing, so SetCardData never shows stale
        // cards.
        cards_.clear();
        haveCards_ = false;
        const int number = SelectedNumber();
        const PlayState& state = core_.State();
        const BattleData& data = core_.Data();
        if (number == -1) {
            txtData->setPlainText(QStringLiteral("見たい項目をリストから選択してください。"));
            txtData->show();
            return;
        }
        if (number == 0) {
            // The log uses CR LF line ends; the text box wants plain newlines.
            txtData->setPlainText(chatLog_ ? chatLog_().replace(CrLf, QStringLiteral("\n"))
                                           : QString());
            txtData->show();
            // Scrolls to the end so the newest chat lines are in view.
            txtData->verticalScrollBar()->setValue(txtData->verticalScrollBar()->maximum());
            lblLastUp->setText(
                QStringLiteral(" 更新：") +
                QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd HH:mm:ss")));
            return;
        }
        // Rechecked because the state may have changed since the list was built. When the view is
        // no longer allowed, the rebuilt list does not offer that number, so the second SetView
        // falls back to the prompt and this does not repeat.
        const bool allowed =
            state.BattleRunning &&
            (number <= 2 ? (state.ServerMode || state.HandViewAllowed) : !trashHidden(data));
        if (!allowed) {
            MakeList();
            return;
        }
        switch (number) {
        case 1:
            cards_ = data.Enemy.Hand;
            break;
        case 2:
            cards_ = data.Own.Hand;
            break;
        case 3:
            cards_ = data.Enemy.Trash;
            break;
        // Only number 4 reaches here, since -1 and 0 returned earlier and only 1 to 4 are ever
        // offered.
        default:
            cards_ = data.Own.Trash;
            break;
        }
        haveCards_ = true;
        SetCardData();
    });
}

void frmViewer::SetCardData() {
    trapped("frmViewer.SetCardData", [this] {
        lstData->clear();
        // Empty slots are skipped, so a row is not a card position; each item stores its index in
        // cards_. For cards [A, "", B], rows 0 and 1 hold indices 0 and 2.
        if (haveCards_ && BattleOperation::IsArrayReady(cards_) && core_.State().BattleRunning) {
            for (int i = 0; i < cards_.size(); ++i) {
                if (cards_[i].isEmpty())
                    continue;
                auto* item = new QListWidgetItem(core_.Cards().CardID2CardName(cards_[i]), lstData);
                item->setData(Qt::UserRole, i);
            }
        }
        lstData->show();
    });
}

// Kind 0 rebuilds the menu; kind 1 refreshes only an enemy view (1 or 3), kind 2 only an own view
// (2 or 4); other kinds do nothing.
void frmViewer::CallUpdate(int kind) {
    trapped("frmViewer.CallUpdate", [&] {
        const int number = SelectedNumber();
        if (kind == 0)
            MakeList();
        else if (kind == 1 && (number == 1 || number == 3))
            SetView();
        else if (kind == 2 && (number == 2 || number == 4))
            SetView();
    });
}

void frmViewer::lstData_MouseDown(int row) {
    trapped("frmViewer.lstData_MouseDown", [&] {
        QListWidgetItem* item = lstData->item(row);
        if (!item)
            return;
        // Uses the stored card index, not the row, and checks it against cards_ again before
        // building a page path.
        const int index = item->data(Qt::UserRole).toInt();
        if (index < 0 || index >= cards_.size() || cards_[index].isEmpty())
            return;
        if (showPage_)
            showPage_(core_.Paths().CardsPath + cards_[index] + QStringLiteral(".html"));
    });
}

// ------------------------------------------------------------------ frmDBExplorer

frmDBExplorer::frmDBExplorer(const CardDatabase& cards, const StatusDatabase& statuses,
                             const InstallPaths& paths,
                             std::function<void(const QString&)> showPage, QWidget* owner)
    : QWidget(owner, Qt::Tool), paths_(paths), showPage_(std::move(showPage)) {
    setWindowTitle(QStringLiteral("データベース エクスプローラ"));
    trvDB = new QTreeWidget(this);
    trvDB->setHeaderHidden(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(trvDB);
    resize(224, 324); // 3360 x 4860 twips

    // Keys by level: ROOT, then CardList, StatusList and Document; under CardList, MASTERS and
    // EXP<n>; card leaves CID<id>, status leaves ST<id>, and documents by file name. PageOf relies
    // on these prefixes and depths.
    QTreeWidgetItem* root = addNode(nullptr, trvDB, QStringLiteral("ROOT"),
                                    QStringLiteral("データベース"), QStringLiteral("Database"));
    QTreeWidgetItem* lists = addNode(root, trvDB, QStringLiteral("CardList"),
                                     QStringLiteral("カードリスト"), QStringLiteral("Box"));
    QTreeWidgetItem* masters = addNode(lists, trvDB, QStringLiteral("MASTERS"),
                                       QStringLiteral("マスター"), QStringLiteral("Master"));
    for (const CardData& m : cards.MasterList())
        addNode(masters, trvDB, QStringLiteral("CID") + m.CardID, m.CardName,
                QStringLiteral("Card"));
    for (int n = 0; n < cards.CardLists().size(); ++n) {
        const CardSeries& s = cards.CardLists()[n];
        // A series is keyed by its position in CardLists, not by its name.
        QTreeWidgetItem* series = addNode(lists, trvDB, QStringLiteral("EXP") + QString::number(n),
                                          s.SeriesName, QStringLiteral("Expantion"));
        for (const CardData& c : s.Cards)
            addNode(series, trvDB, QStringLiteral("CID") + c.CardID, c.CardName,
                    QStringLiteral("Card"));
    }
    QTreeWidgetItem* statusRoot =
        addNode(root, trvDB, QStringLiteral("StatusList"), QStringLiteral("ステータス一覧"),
                QStringLiteral("Status"));
    for (const StatusData& s : statuses.StatusList())
        addNode(statusRoot, trvDB, QStringLiteral("ST") + s.StatusID, s.StatusName,
                StatusMarkPictureKey(s.Mark));
    QTreeWidgetItem* documents =
        addNode(root, trvDB, QStringLiteral("Document"), QStringLiteral("ドキュメント"),
                QStringLiteral("DocumentRoot"));
    QDir folder(paths.DocumentsPath);
    // Only files matching *.htm*, sorted by name regardless of case; the key keeps the full file
    // name and the shown text drops the extension.
    for (const QString& file :
         folder.entryList({QStringLiteral("*.htm*")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        addNode(documents, trvDB, file, RemoveExtension(file), QStringLiteral("Document"));
    root->setExpanded(true);
    lists->setExpanded(true);

    connect(trvDB, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { trvDB_NodeClick(item); });
}

QTreeWidgetItem* frmDBExplorer::findKey(const QString& key) const {
    // Walks the tree depth-first and returns the first node with the key, in tree order.
    for (QTreeWidgetItemIterator it(trvDB); *it; ++it)
        if ((*it)->data(0, NodeKeyRole).toString() == key)
            return *it;
    return nullptr;
}

QString frmDBExplorer::PageOf(const QTreeWidgetItem* node) const {
    if (!node)
        return QString();
    // The path is taken from the nodes themselves, not from their texts
    // joined and split again: a card name may hold a backslash.
    QList<const QTreeWidgetItem*> path;
    for (const QTreeWidgetItem* n = node; n; n = n->parent())
        path.prepend(n);
    // Only the root itself has a path shorter than 2; it has no page.
    if (path.size() < 2)
        return QString();
    const QString branch = path[1]->data(0, NodeKeyRole).toString();
    const QString key = node->data(0, NodeKeyRole).toString();
    if (branch == QLatin1String("CardList") && path.size() == 4)
        return paths_.CardsPath + key.mid(3) + QStringLiteral(".html");
    if (branch == QLatin1String("StatusList") && path.size() == 3)
        return paths_.StatePath + key.mid(2) + QStringLiteral(".html");
    if (branch == QLatin1String("Document") && path.size() == 3)
        return paths_.DocumentsPath + key;
    return QString();
}

void frmDBExplorer::trvDB_NodeClick(QTreeWidgetItem* node) {
    const QString page = PageOf(node);
    if (!page.isEmpty() && showPage_)
        showPage_(page);
}

// ------------------------------------------------------------------ frmVersion

QPixmap ProgramEmblem() {
    QPixmap art(48, 48);
    art.fill(Qt::transparent);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(18, 16), 28);
    g.setColorAt(0, QColor(255, 250, 200));
    g.setColorAt(1, QColor(90, 130, 220));
    p.setBrush(g);
    p.setPen(QPen(QColor(60, 90, 170), 2));
    p.drawEllipse(QRectF(4, 4, 40, 40));
    return art;
}

QString ProductName(bool moonpetal) {
    return moonpetal ? QStringLiteral("Moonpetal Online") : QStringLiteral("ルミナリアOnline");
}

// Lines are joined with CR LF and the result ends with one; frmVersion turns them into newlines
// for display.
QString VersionWindowText(const CardDatabase& cards, const ClientSettings& settings,
                          const QString& localAddress, const QString& webAddress) {
    QStringList lines;
    lines << QStringLiteral("Version ") + VersionText() << QStringLiteral("Public Beta Edition")
          << QString();
    lines << QStringLiteral("**プロトコル**")
          << QStringLiteral("LMNDTP/") + twoDecimals(wire::ProtocolNumber / 100.0)
          << QStringLiteral("LMNLAP/") + twoDecimals(LapVersion);
    if (settings.SSTPLevel > 0)
        lines << QStringLiteral("NOTIFY SSTP/1.1");
    lines << QString();
    lines << QStringLiteral("***内部モジュール バージョン***")
          << QStringLiteral(" Falcon:Version ") + twoDecimals(FalconVersion)
          << QStringLiteral(" Zenith:Version ") + twoDecimals(ZenithVersion)
          << QStringLiteral(" Walrus:Version ") + twoDecimals(WalrusVersion) << QString();
    lines << QStringLiteral("***データベース情報***")
          << QStringLiteral(" 利用可能なエクスパンション(カード枚数)");
    // The total starts with the masters and adds each series: 10 masters and series of 50 and 30
    // give 90.
    qsizetype total = cards.MasterList().size();
    for (const CardSeries& s : cards.CardLists()) {
        lines << QStringLiteral("  ") + s.SeriesName + QStringLiteral(" (") +
                     QString::number(s.Cards.size()) + QStringLiteral(")");
        total += s.Cards.size();
    }
    lines << QString()
          << QStringLiteral(" 利用可能マスター数：") + QString::number(cards.MasterList().size())
          << QStringLiteral(" 総利用可能カード数：") + QString::number(total) << QString();
    // The address block receives webAddress, which the window fills either empty, with a waiting
    // text, or with the lookup's answer.
    lines << VersionAddressBlock(localAddress, settings.GetIPfromWeb, webAddress) << QString();
    return lines.join(CrLf) + CrLf;
}

frmVersion::frmVersion(ClientSettings& settings, const CardDatabase& cards,
                       const QString& settingsFile, const QString& localAddress, WebReader* web,
                       UserPort& user, QWidget* parent)
    : QDialog(parent), settings_(settings), settingsFile_(settingsFile), user_(user) {
    setWindowTitle(QStringLiteral("バージョン情報"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The background must be filled automatically for the white palette to show behind the child
    // widgets.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);

    auto* picture = new QLabel(this);
    picture->setPixmap(ProgramEmblem());
    lblProductName = new QLabel(ProductName(settings.Moonpetal), this);
    QFont big = lblProductName->font();
    big.setPointSize(18);
    big.setItalic(true);
    lblProductName->setFont(big);
    Label1 = new QLabel(
        QStringLiteral("～ルミナリア Trading Card Game オンライン対戦ソフトウェア～"), this);
    Text1 = new QPlainTextEdit(this);
    Text1->setReadOnly(true);
    Text1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The two links; their pages are the project's own.
    auto* home = new QLabel(
        QStringLiteral("<a href=\"http://www.luminaria-online.example/\">ホームページ</a>"), this);
    auto* mail = new QLabel(
        QStringLiteral("<a href=\"mailto:author@luminaria-online.example\">作者へのメール</a>"),
        this);
    for (QLabel* link : {home, mail}) {
        link->setOpenExternalLinks(true);
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    }
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->addWidget(picture, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->addWidget(lblProductName);
    names->addWidget(Label1);
    head->addLayout(names, 1);
    // Where this program keeps its files: beside itself, in the user's data
    // folder when installed, or where --root said.
    const InstallLocation& where = CurrentInstallLocation();
    lblInstallation = new QLabel(QStringLiteral("インストール: ") + InstallModeName(where.Mode) +
                                     QStringLiteral(", ") + QDir::toNativeSeparators(where.Folder),
                                 this);
    lblInstallation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblInstallation->setWordWrap(true);
    auto* foot = new QHBoxLayout;
    foot->addWidget(home);
    foot->addWidget(mail);
    foot->addStretch();
    foot->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(Text1, 1);
    layout->addWidget(lblInstallation);
    layout->addLayout(foot);
    // 6030 x 3990 twips, or what the texts need in a larger font.
    Text1->setMinimumHeight(Text1->fontMetrics().lineSpacing() * 10);
    adjustSize();
    resize(size().expandedTo(QSize(402, 266)));

    const CardDatabase* db = &cards; // the program's, alive as long as its windows
    // Captures a copy of localAddress and the database pointer so the same fill serves the
    // placeholder now and the answer later from the timer.
    const auto fill = [this, db, localAddress](const QString& webAddress) {
        Text1->setPlainText(QString(VersionWindowText(*db, settings_, localAddress, webAddress))
                                .replace(CrLf, QStringLiteral("\n")));
    };
    // Without the setting or a reader, no lookup runs and the address text is built with an empty
    // answer.
    if (!settings.GetIPfromWeb || !web) {
        fill(QString());
        return;
    }
    // The lookup runs once the window is up: it is modal by then, so no
    // second command can start while the reader waits on the event loop.
    fill(QStringLiteral("収得中..."));
    QTimer::singleShot(0, this, [this, fill, web] {
        // The reader may run the event loop while it waits, so the window can be destroyed
        // meanwhile; QPointer becomes null then and nothing is touched.
        QPointer<frmVersion> self(this);
        const QString address = web->ReadURL15(settings_.GetIPURL);
        if (!self)
            return;
        fill(address);
        // Set only after a completed answer, never on the early return.
        WebAddressFetched = true;
    });
}

void frmVersion::ToggleHiddenMode() {
    // settings_ is the running client's own object, so the flip takes effect beyond this window at
    // once; the label, the message and the save follow.
    settings_.Moonpetal = !settings_.Moonpetal;
    lblProductName->setText(ProductName(settings_.Moonpetal));
    user_.messageBox({settings_.Moonpetal
                          ? QStringLiteral("隠し要素「Moonpetal Online」を有効にしました。")
                          : QStringLiteral("隠し要素「Moonpetal Online」を無効にしました。"),
                      ClientTitle, BoxButtons::OK, BoxIcon::Information, 0});
    // A failed write only loses the flag at the next start.
    SaveMoonpetal(settings_.Moonpetal, settingsFile_);
}

void frmVersion::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    // Only the three chord bits are compared, so all of Ctrl, Shift and Alt must be held and any
    // extra modifier is ignored. Other keys keep the dialog's default handling.
    if (event->key() == HiddenKey && (event->modifiers() & chord) == chord) {
        ToggleHiddenMode();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ------------------------------------------------------------------ frmDebugwindow

frmDebugwindow::frmDebugwindow(QWidget* owner, qsizetype capacity)
    : QWidget(owner, Qt::Tool), capacity_(std::max<qsizetype>(capacity, 3)) {
    setWindowTitle(QStringLiteral("デバッグ ウィンドウ"));
    auto* menu = new QMenuBar(this);
    QMenu* debug = menu->addMenu(QStringLiteral("デバッグ(&D)"));
    connect(debug->addAction(QStringLiteral("コピー(&C)")), &QAction::triggered, this,
            &frmDebugwindow::mnuCopy_Click);
    connect(debug->addAction(QStringLiteral("クリア(&L)")), &QAction::triggered, this,
            &frmDebugwindow::mnuClear_Click);
    txtPutpoint = new QPlainTextEdit(this);
    txtPutpoint->setReadOnly(true);
    txtPutpoint->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtPutpoint->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtPutpoint->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(menu);
    layout->addWidget(txtPutpoint);
    resize(362, 129); // 5430 x 1935 twips
    // Defaults to the system clipboard; the member can be replaced.
    toClipboard = [](const QString& text) { QApplication::clipboard()->setText(text); };
}

void frmDebugwindow::appendLine(const QString& line) {
    // A line longer than the whole log keeps its beginning, where the
    // request keyword is; it would never fit otherwise.
    const QString text = line.size() + 2 > capacity_ ? line.left(capacity_ - 2) : line;
    const qsizetype length = text.size() + 2;
    // The oldest lines leave from the top until the new one fits.
    while (size_ + length > capacity_ && !lengths_.empty()) {
        QTextCursor cursor(txtPutpoint->document()->firstBlock());
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        // With one block left there is no next block to move to, so the selection runs to the end
        // to remove that block whole.
        if (lengths_.size() == 1)
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        size_ -= lengths_.front();
        lengths_.pop_front();
    }
    // The first line replaces the emptied document and later ones become new blocks, keeping one
    // block per entry in lengths_.
    if (lengths_.empty())
        txtPutpoint->setPlainText(text);
    else
        txtPutpoint->appendPlainText(text);
    lengths_.push_back(length);
    size_ += length;
}

void frmDebugwindow::DebugPut(const QString& text) {
    appendLine(DebugWindowLine(text));
    // Keeps the view on the newest line.
    txtPutpoint->moveCursor(QTextCursor::End);
}

QString frmDebugwindow::log() const {
    if (lengths_.empty())
        return QString();
    // An empty log gives an empty string rather than a lone CR LF; otherwise each line gets its CR
    // LF back, matching the counted lengths.
    return txtPutpoint->toPlainText().replace(u'\n', CrLf) + CrLf;
}

void frmDebugwindow::setLog(const QString& text) {
    txtPutpoint->clear();
    lengths_.clear();
    size_ = 0;
    // Each line goes through appendLine, so an oversized text is trimmed from the top exactly as
    // live output would be.
    for (const QString& line : QString(text).replace(CrLf, QStringLiteral("\n")).split(u'\n'))
        appendLine(line);
}

void frmDebugwindow::mnuCopy_Click() {
    if (toClipboard)
        toClipboard(log());
}

void frmDebugwindow::mnuClear_Click() {
    // Resets the text and both counters together; if they got out of step, appendLine would remove
    // the wrong blocks.
    txtPutpoint->clear();
    lengths_.clear();
    size_ = 0;
}

void frmDebugwindow::closeEvent(QCloseEvent* event) {
    // The close box only hides the window; its lines are kept.
    event->ignore();
    // Hidden rather than closed, so DebugPut can keep writing to it; onHidden lets the owner
    // react, for example by updating a menu.
    hide();
    if (onHidden)
        onHidden();
}

// ------------------------------------------------------------------ frmSplash

frmSplash::frmSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::Tool) {
    // A splash that does not take focus from the window being started.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* picture = new QLabel(this);
    QImage art(317, 173, QImage::Format_RGB32); // 4755 x 2595 twips
    {
        QPainter p(&art);
        QLinearGradient g(0, 0, 0, art.height());
        g.setColorAt(0, QColor(40, 60, 120));
        g.setColorAt(1, QColor(150, 190, 240));
        p.fillRect(art.rect(), g);
        QFont f = font();
        f.setPixelSize(28);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(art.rect(), Qt::AlignCenter, QStringLiteral("Luminaria Online"));
    }
    picture->setPixmap(QPixmap::fromImage(art));
    // The drawn picture stretches with the label as the layout sizes it.
    picture->setScaledContents(true);
    Label2 = new QLabel(
        QStringLiteral("Version ") + VersionText() + QStringLiteral(" Public Beta Edition"), this);
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    Label2->setAlignment(Qt::AlignCenter);
    lblCap = new QLabel(QStringLiteral("Now Loading..."), this);
    lblCap->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(2);
    layout->addWidget(picture, 1);
    layout->addWidget(Label2);
    layout->addWidget(lblCap);
    // 4740 x 3135 twips, or what the version line needs in a larger font.
    adjustSize();
    resize(size().expandedTo(QSize(316, 209)));
    // Centred on the primary screen, when there is one; otherwise it keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

} // namespace lumi

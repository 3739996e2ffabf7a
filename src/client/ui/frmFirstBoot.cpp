/*
 * Runs the first-boot wizard as a modal dialog over a five-page stack driven by step numbers 0 to
 * 6. Steps 0 and 1 share the agreement page, step 2 is skipped in both directions, and steps 3 to
 * 6 map to the scan, name and preset, options and summary pages. GoStep sets the captions and
 * chooses the page for a step, and ShowPage switches the page and the button texts. Stepping past
 * 6 calls Finish, which writes the choices to the settings file and accepts the dialog only if
 * that save succeeds. The web address shown for the second option is fetched after the window
 * opens, and while ScanFiles runs the dialog refuses to close.
 */
#include "client/ui/frmFirstBoot.h"

#include "client/ui/InfoWindows.h"

#include "client/web/WebReader.h"
#include "client/web/WebServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lumi {

namespace {

// The two texts to accept. Plain text; the user must agree to both.
const QString TermsText = QStringLiteral(
    "ルミナリアOnline 使用条件\n"
    "\n"
    "1. このソフトウェアは無償で配布されるフリーソフトウェアです。個人で楽しむ範囲で自由に使用できます。\n"
    "2. このソフトウェアを使用したことによって生じたいかなる損害についても、作者は責任を負いません。\n"
    "3. このソフトウェアとその付属ファイルを改変して再配布することはできません。\n"
    "4. 対戦の相手には礼儀を守ってください。チャットでほかの人を傷つける発言はしないでください。\n"
    "5. カードの名前、絵、文章の権利はそれぞれの権利者にあります。\n"
    "\n"
    "以上の条件に同意できる場合のみ、このソフトウェアを使用してください。\n");

const QString ReleaseNoticeCaption = QStringLiteral("公開ベータ版についてのお知らせ");
const QString ReleaseNoticeText = QStringLiteral(
    "このソフトウェアは公開ベータ版です。\n"
    "\n"
    "・開発中のため、予告なく動作や画面が変わることがあります。\n"
    "・不具合が残っている可能性があります。大切な対戦の前には戦況を保存してください。\n"
    "・新しい版では、この版で保存したファイルを読み込めない場合があります。\n"
    "・不具合を見つけたときは、再現する手順を添えて報告してください。\n"
    "\n"
    "以上を了承したうえで使用してください。\n");

const QString SameSubcaption =
    QStringLiteral("このソフトウェアを使用するには、以下の条件に同意してください。");

const QStringList OptionTexts{
    QStringLiteral("コントロールパレットを使う"),
    QStringLiteral("IPアドレスをWebサイトから収得する"),
    QStringLiteral("フィールドに識別記号を表示する"),
    QStringLiteral("ターンエンド時、手札タブを開く"),
    QStringLiteral("ドローボタンをクリックするとき、確認をする"),
    QStringLiteral("戦況オートバックアップを使う"),
};

// Equals the ten entries of FirstBootScanEntries and is the progress bar's maximum, so the bar is
// full when the last entry is checked.
constexpr int ScanCount = 10;

// The deck builder's program file on this platform.
QString deckBuilderFile() {
#ifdef Q_OS_WIN
    return QStringLiteral("Lumideck.exe");
#else
    return QStringLiteral("lumideck");
#endif
}

// Whether `entry` (relative to `systemPath`, "/" separated, "*" allowed
// in the file name) names an existing file; letter case is not looked at,
// as on the system the installation began on.
bool entryPresent(const QString& systemPath, const QString& entry) {
    // With no slash, lastIndexOf gives -1, so folder is systemPath alone and name is the whole
    // entry; for "basepic/field_a.bmp" the slash is at 7, giving folder systemPath + "basepic/"
    // and name "field_a.bmp".
    const qsizetype slash = entry.lastIndexOf(u'/');
    const QString folder = systemPath + entry.left(slash + 1);
    const QString name = entry.mid(slash + 1);
    // A wildcard name counts as present as soon as any regular file in the folder matches,
    // ignoring case; a folder that does not exist lists nothing and gives false.
    if (name.contains(u'*')) {
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(name),
                                         QRegularExpression::CaseInsensitiveOption);
        for (const QString& file : QDir(folder).entryList(QDir::Files))
            if (pattern.match(file).hasMatch())
                return true;
        return false;
    }
    // The exact name is tried first, and the case-blind search runs only when that fails.
    return FileExists(folder + name) || !FindFileIgnoringCase(folder, name).isEmpty();
}

QFrame* etchedLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// ScanFiles checks these in order and stops at the first one missing; the deck builder is looked
// for one folder above the system path.
QStringList FirstBootScanEntries() {
    return {QStringLiteral("../") + deckBuilderFile(), QStringLiteral("basepic/field_a.bmp"),
            QStringLiteral("basepic/field_b.bmp"),     QStringLiteral("basepic/indicator.bmp"),
            QStringLiteral("basepic/object.bmp"),      QStringLiteral("basepic/standby.bmp"),
            QStringLiteral("basepic/stone.bmp"),       QStringLiteral("basepic/stone_blank.bmp"),
            QStringLiteral("state/state.dat"),         QStringLiteral("cards/*.lml")};
}

// Each heading is followed by CrLf and its values, each indented by an ideographic space; sections
// are separated by a blank line, and with no ticked options the text ends right after the last
// heading.
QString FirstBootSummary(const QString& name, const QString& preset,
                         const QStringList& tickedOptions) {
    const QString space = QStringLiteral("　");
    QString text = QStringLiteral("お名前") + CrLf + space + name + CrLf + CrLf +
                   QStringLiteral("基本設定") + CrLf + space + preset + CrLf + CrLf +
                   QStringLiteral("その他の設定") + CrLf;
    for (const QString& option : tickedOptions)
        text += space + option + CrLf;
    return text;
}

// item is a row of OptionTexts; each text starts with that row's label, joins its lines with CrLf
// and ends with one more CrLf, and a row outside 0 to 5 yields an empty string.
QString FirstBootOptionDescription(int item, const QString& localAddress,
                                   const QString& webAddress) {
    QStringList lines;
    switch (item) {
    case 0:
        lines = {
            OptionTexts[0],
            QStringLiteral("(使用推奨)"),
            QString(),
            QStringLiteral(
                "ルミナリアOnlineではフィールド上のモンスターを操作するときは基本的に右クリックで操作する必要があります。"),
            QStringLiteral("しかし、このポップアップメニューが表示されないことがあります。"),
            QStringLiteral(
                "そこで、操作を補助するサブウィンドウ「コントロール パレット」を表示させて操作できるようにします。"),
            QStringLiteral(
                "本来はポップアップメニューが出ない人のために作ったものですが、そうでない人にも「操作しやすい」と非常に好評です。")};
        break;
    case 1:
        lines = {
            OptionTexts[1],
            QString(),
            QStringLiteral(
                "ルミナリアOnlineではインターネットでのコンピューターの識別番号「IPアドレス」を対戦相手に教えて通信しますが、LAN環境などではルミナリアOnlineだけだと正しいアドレスを収得できません。"),
            QStringLiteral(
                "そこで、Webサイトに設置してあるIPアドレスを調べるCGIへアクセスしてIPアドレスを収得します。"),
            QStringLiteral("基本的に、以下の2つの数値が異なる場合はチェックを入れてください。"),
            QString()};
        // Only row 1 depends on the two addresses, which is why fetchWebAddress redraws the
        // description only when that row is showing.
        lines << WizardAddressLines(localAddress, webAddress);
        lines
            << QString()
            << QStringLiteral(
                   "※プロキシサーバーを利用していると、この機能も正しいアドレスを返しません。また、ロビーサーバー機能も使用することができません。");
        break;
    case 2:
        lines = {
            OptionTexts[2], QString(),
            QStringLiteral(
                "ルミナリアOnlineではモンスターに対する操作を実行したとき、(A)や(c)などのモンスターやマスターを識別する記号を表示します。"),
            QStringLiteral(
                "この記号をフィールドに表示して簡単にチェックできるようにすることができます。")};
        break;
    case 3:
        lines = {OptionTexts[3], QString(),
                 QStringLiteral(
                     "自分がターンエンドを宣言したとき、操作タブを「手札」に自動的に戻します。")};
        break;
    case 4:
        lines = {
            OptionTexts[4], QString(),
            QStringLiteral(
                "ルミナリアOnlineでフルオート操作を実行しているときは、基本的にドローボタンを使うことはありません。"),
            QStringLiteral("誤ったドローを防ぐために、ドローするときには確認をとるようにします。")};
        break;
    case 5:
        lines = {
            OptionTexts[5],
            QString(),
            QStringLiteral(
                "サーバーで対戦しているとき、各ターン開始時戦況をインストール先の「Backup.lms」へバックアップします。"),
            QStringLiteral(
                "バックアップを残しておけばバトル中の不意の強制終了・フリーズなどにも対応できます。"),
            QString(),
            QStringLiteral(
                "また、設定画面で各ターンごとに別ファイルにして保存していくように設定することもできます。")};
        break;
    default:
        return QString();
    }
    return lines.join(CrLf) + CrLf;
}

frmFirstBoot::frmFirstBoot(ClientSettings& settings, const InstallPaths& paths, UserPort& user,
                           WebReader* web, QWidget* parent)
    : QDialog(parent), settings_(settings), paths_(paths), user_(user), web_(web) {
    setWindowTitle(QStringLiteral("ルミナリアOnline 初期設定ウィザード"));
    // Without the minimize and maximize hints the dialog shows only a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // fetchWebAddress reads this address after the window is up.
    LookupURL = DefaultGetIPURL();

    // The white band at the top.
    auto* band = new QWidget(this);
    band->setAutoFillBackground(true);
    QPalette white = band->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    band->setPalette(white);
    lblCaption = new QLabel(band);
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    lblSubcaption = new QLabel(band);
    lblSubcaption->setWordWrap(true);
    auto* picture = new QLabel(band);
    picture->setPixmap(ProgramEmblem());
    {
        auto* texts = new QVBoxLayout;
        texts->addWidget(lblCaption);
        auto* sub = new QHBoxLayout;
        sub->addSpacing(14); // the subcaption sits further in than the caption
        sub->addWidget(lblSubcaption, 1);
        texts->addLayout(sub);
        auto* layout = new QHBoxLayout(band);
        layout->setContentsMargins(18, 8, 8, 8);
        layout->addLayout(texts, 1);
        layout->addWidget(picture, 0, Qt::AlignTop);
    }

    picWiz = new QStackedWidget(this);

    // page 0: the text to accept
    auto* page0 = new QWidget;
    txtAgreeText = new QPlainTextEdit(page0);
    txtAgreeText->setReadOnly(true);
    txtAgreeText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    optAgree = new QRadioButton(QStringLiteral("上記の文章に同意する(&A)"), page0);
    optNoagree = new QRadioButton(QStringLiteral("上記の文章に同意しない(&N)"), page0);
    {
        auto* layout = new QVBoxLayout(page0);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(txtAgreeText, 1);
        layout->addWidget(optAgree);
        layout->addWidget(optNoagree);
    }
    // Ticking the agree option is the only way to enable Next on the agreement page; GoStep ticks
    // the disagree option each time that page is entered.
    connect(optAgree, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            cmdNext->setEnabled(true);
    });
    connect(optNoagree, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            cmdNext->setEnabled(false);
    });
    picWiz->addWidget(page0);

    // page 1: the file scan
    auto* page1 = new QWidget;
    lblScanCaption = new QLabel(page1);
    lblScanningfile = new QLabel(page1);
    lblScanningfile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblScanningfile->setWordWrap(true);
    pgbScanning = new QProgressBar(page1);
    pgbScanning->setRange(0, ScanCount);
    pgbScanning->setValue(0);
    cmdRescan = new QPushButton(QStringLiteral("再スキャン(&R)"), page1);
    cmdRescan->setAutoDefault(false);
    // A rescan reruns the whole list from the first entry, so after a failure the user can fix the
    // files and try again without leaving the page.
    connect(cmdRescan, &QPushButton::clicked, this, [this] { ScanFiles(); });
    {
        auto* layout = new QVBoxLayout(page1);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(lblScanCaption);
        layout->addWidget(lblScanningfile);
        layout->addWidget(pgbScanning);
        auto* rescan = new QHBoxLayout;
        rescan->addStretch();
        rescan->addWidget(cmdRescan);
        layout->addLayout(rescan);
        layout->addStretch();
        layout->addWidget(wrapped(
            QStringLiteral(
                "※ここの確認は、起動に必要な最低限のファイルが正しく配置されているかの確認をしています。それらのファイルの内容や整合性の確認は行っていません。基本パッケージを展開した場合、最低限必要なファイルが正しく配置されていれば、その他のファイルも正しく配置されているでしょう。"),
            page1));
    }
    picWiz->addWidget(page1);

    // page 2: name and preset
    auto* page2 = new QWidget;
    txtName = new QLineEdit(page2);
    optSetAllAuto = new QRadioButton(QStringLiteral("オールオート(&A)"), page2);
    optSetSemiAuto = new QRadioButton(QStringLiteral("セミオート(&S)"), page2);
    optSetManual = new QRadioButton(QStringLiteral("マニュアル(&M)"), page2);
    // All auto is the preset chosen when the page first appears.
    optSetAllAuto->setChecked(true);
    {
        auto* layout = new QVBoxLayout(page2);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* nameLabel = wrapped(
            QStringLiteral("チャットやバトルに参加するときの名前を入力してください。(&N)"), page2);
        nameLabel->setBuddy(txtName);
        layout->addWidget(nameLabel);
        layout->addWidget(txtName);
        layout->addSpacing(6);
        layout->addWidget(wrapped(
            QStringLiteral(
                "基本設定を以下の中から選んでください。(詳しい設定や設定の変更はあとでできます)"),
            page2));
        const std::pair<QRadioButton*, QString> presets[] = {
            {optSetAllAuto,
             QStringLiteral(
                 "(推奨) セミオートの処理とターン開始時オートオープン、ターン終了時処理を自動で行います。")},
            {optSetSemiAuto,
             QStringLiteral("ターン開始時のストーン増加・ドローとスライドのみ自動で行います。")},
            {optSetManual, QStringLiteral("全ての処理を手動で行います。")},
        };
        for (const auto& [option, line] : presets) {
            layout->addWidget(option);
            auto* below = new QHBoxLayout;
            below->addSpacing(22);
            below->addWidget(wrapped(line, page2), 1);
            layout->addLayout(below);
        }
        layout->addStretch();
    }
    picWiz->addWidget(page2);

    // page 3: the six options
    auto* page3 = new QWidget;
    lstOptions = new QListWidget(page3);
    for (const QString& text : OptionTexts) {
        auto* item = new QListWidgetItem(text, lstOptions);
        // Rows follow OptionTexts, and Finish reads their check states by row number, so the order
        // of both must match.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    lstOptions->setMinimumWidth(257); // 3855 twips
    txtSettingDescription = new QPlainTextEdit(page3);
    txtSettingDescription->setReadOnly(true);
    // Moving the current row and clicking an item both show the description, so clicking the row
    // that is already current still refreshes it.
    connect(lstOptions, &QListWidget::currentRowChanged, this,
            [this](int row) { showDescription(row); });
    connect(lstOptions, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showDescription(lstOptions->row(item)); });
    {
        auto* layout = new QHBoxLayout(page3);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(lstOptions);
        layout->addWidget(txtSettingDescription, 1);
    }
    picWiz->addWidget(page3);

    // page 4: the summary
    auto* page4 = new QWidget;
    txtSettingList = new QPlainTextEdit(page4);
    txtSettingList->setReadOnly(true);
    {
        auto* layout = new QVBoxLayout(page4);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(wrapped(
            QStringLiteral(
                "必要な設定は完了しました。「完了」をクリックすると以下の設定でルミナリアOnlineが起動します。"),
            page4));
        layout->addWidget(txtSettingList, 1);
    }
    picWiz->addWidget(page4);

    cmdBack = new QPushButton(QStringLiteral("< 戻る(&B)"), this);
    cmdBack->setAutoDefault(false);
    cmdNext = new QPushButton(QStringLiteral("次へ(&N) >"), this);
    cmdNext->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cmdCancel->setAutoDefault(false);
    connect(cmdBack, &QPushButton::clicked, this, &frmFirstBoot::cmdBack_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmFirstBoot::cmdNext_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFirstBoot::cmdCancel_Click);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(band);
    layout->addWidget(etchedLine(this));
    auto* pages = new QHBoxLayout;
    pages->setContentsMargins(8, 4, 8, 4);
    pages->addWidget(picWiz);
    layout->addLayout(pages, 1);
    layout->addWidget(etchedLine(this));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addStretch();
    buttons->addWidget(cmdBack);
    buttons->addWidget(cmdNext);
    buttons->addSpacing(12);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    picWiz->setMinimumSize(553, 210);
    band->setMinimumHeight(58); // 866 twips
    // A fixed size constraint makes the dialog take its layout's size and stops the user from
    // resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // ---- Form_Load
    StepCaptions = {QStringLiteral("ソフトウェアの使用条件"),
                    ReleaseNoticeCaption,
                    QString(),
                    QStringLiteral("ファイル構成のスキャン中..."),
                    QStringLiteral("基本設定"),
                    QStringLiteral("詳細設定"),
                    QStringLiteral("設定の完了")};
    StepSubcaptions = {
        SameSubcaption,
        SameSubcaption,
        QString(),
        QStringLiteral(
            "必要なファイルが正しくインストールされているか確認されるまで、しばらくお待ちください。"),
        QStringLiteral("バトル時の名前と基本設定セットを選んでください。"),
        QStringLiteral("その他の設定を決めてください。"),
        QString()};
    completed = false;
    LocalAddressText = LocalAddress();
    // The first option starts ticked, and its description is shown before the user picks any row.
    lstOptions->item(0)->setCheckState(Qt::Checked);
    showDescription(0);
    GoStep(0);
    adjustSize();
    // Only a dialog without a parent is centred on the primary screen.
    if (!parent)
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    // The address is fetched once the window is up; the reader's wait runs
    // the event loop, so the window keeps answering meanwhile.
    QTimer::singleShot(0, this, &frmFirstBoot::fetchWebAddress);
}

void frmFirstBoot::fetchWebAddress() {
    // The guard notices if the dialog is deleted while ReadURL15 runs the event loop, so no member
    // is touched after that.
    QPointer<frmFirstBoot> self(this);
    // Without a reader the address stays empty but is still marked as fetched.
    const QString address = web_ ? web_->ReadURL15(LookupURL) : QString();
    if (!self)
        return;
    WebAddress = address;
    WebAddressFetched = true;
    if (descriptionItem_ == 1)
        showDescription(1);
}

void frmFirstBoot::showDescription(int item) {
    // Rows outside 0 to 5 are ignored and descriptionItem_ keeps its value; this includes the -1
    // that currentRowChanged sends when the list has no current row.
    if (item < 0 || item >= OptionTexts.size())
        return;
    descriptionItem_ = item;
    txtSettingDescription->setPlainText(
        FirstBootOptionDescription(item, LocalAddressText, WebAddress));
}

void frmFirstBoot::GoStep(int step) {
    // Next on the summary page arrives here with step 7. CurrentStep stays 6, so a failed save
    // leaves the summary page showing.
    if (step > 6) {
        Finish();
        return;
    }
    CurrentStep = step;
    lblCaption->setText(StepCaptions[size_t(step)]);
    lblSubcaption->setText(StepSubcaptions[size_t(step)]);
    switch (step) {
    case 0:
    case 1:
        // Each entry to steps 0 and 1 resets the choice to disagree, so each text needs its own
        // consent.
        txtAgreeText->setPlainText(step == 0 ? TermsText : ReleaseNoticeText);
        optNoagree->setChecked(true);
        cmdNext->setEnabled(false);
        ShowPage(0);
        // This runs after ShowPage because ShowPage(0) turns Back off. Moving from step 0 to 1
        // keeps page 0, so ShowPage returns early and would not enable Back for step 1.
        cmdBack->setEnabled(step == 1);
        break;
    case 3:
        ShowPage(1);
        // The scan runs each time step 3 is entered, including when Back is pressed on step 4.
        ScanFiles();
        break;
    case 4:
        ShowPage(2);
        break;
    case 5:
        ShowPage(3);
        break;
    case 6: {
        // The summary is rebuilt from the current controls on every visit, so changes made after
        // going back are shown.
        QStringList ticked;
        for (int i = 0; i < lstOptions->count(); ++i)
            if (lstOptions->item(i)->checkState() == Qt::Checked)
                ticked.append(lstOptions->item(i)->text());
        txtSettingList->setPlainText(FirstBootSummary(txtName->text(), presetText(), ticked));
        ShowPage(4);
        break;
    }
    // Step 2 has no page; cmdNext_Click and cmdBack_Click never choose it.
    default:
        break;
    }
}

void frmFirstBoot::ShowPage(int page) {
    // Returning early leaves the button states alone; GoStep depends on this for steps 0 and 1.
    if (page == CurrentPage)
        return;
    CurrentPage = page;
    picWiz->setCurrentIndex(page);
    if (page == 0) {
        cmdNext->setText(QStringLiteral("次へ(&N) >"));
        cmdBack->setEnabled(false);
    } else if (page == 4) {
        // Next becomes the finish button on the summary page; its click still goes through
        // cmdNext_Click to GoStep(7).
        cmdNext->setText(QStringLiteral("完了"));
        cmdBack->setEnabled(true);
    } else {
        cmdNext->setText(QStringLiteral("次へ(&N) >"));
        cmdBack->setEnabled(true);
    }
}

bool frmFirstBoot::ScanFiles() {
    // scanning_ makes reject and closeEvent refuse while the loop below lets Qt process events.
    scanning_ = true;
    lblScanCaption->setText(QStringLiteral("以下のファイルをスキャン中..."));
    pgbScanning->setRange(0, ScanCount);
    // Next stays off afterwards unless every entry is found, so after a failed scan the user
    // cannot go on until a rescan succeeds.
    for (QPushButton* b : {cmdNext, cmdRescan, cmdBack, cmdCancel})
        b->setEnabled(false);
    const QStringList entries = FirstBootScanEntries();
    bool all = true;
    for (int i = 0; i < entries.size(); ++i) {
        lblScanningfile->setText(QDir::toNativeSeparators(paths_.SystemPath + entries[i]));
        pgbScanning->setValue(i + 1);
        // At the first missing entry the label keeps that entry's path and the bar stays at its
        // position; for example, a missing "basepic/object.bmp" leaves the bar at 5 of 10.
        if (!entryPresent(paths_.SystemPath, entries[i])) {
            lblScanCaption->setText(QStringLiteral("以下のファイルが見つかりませんでした。"));
            all = false;
            break;
        }
        // User input is left out, so no button can be clicked mid-scan while the label and bar
        // still repaint.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (all) {
        lblScanCaption->setText(QStringLiteral("ファイルは正しくセットアップされています。"));
        lblScanningfile->clear();
        cmdNext->setEnabled(true);
    }
    // Only these three are enabled again here; Next was enabled above, and only when every entry
    // was found.
    for (QPushButton* b : {cmdRescan, cmdBack, cmdCancel})
        b->setEnabled(true);
    scanning_ = false;
    return all;
}

// Manual is checked first, then semi-auto; anything else counts as all auto.
QString frmFirstBoot::presetText() const {
    if (optSetManual->isChecked())
        return QStringLiteral("マニュアル");
    if (optSetSemiAuto->isChecked())
        return QStringLiteral("セミオート");
    return QStringLiteral("オールオート");
}

void frmFirstBoot::Finish() {
    // The choices go into a copy, so settings_ changes only after a successful save.
    ClientSettings s = settings_;
    s.DefaultName = txtName->text();
    // All auto turns on two settings and manual turns on one. Semi-auto changes neither, so those
    // fields keep whatever the loaded settings held.
    if (optSetAllAuto->isChecked()) {
        s.AutoopenOnTurnstart = true;
        s.TurnendFunction = true;
    } else if (optSetManual->isChecked()) {
        s.ManuallyTurnstart = true;
    }
    const auto ticked = [this](int i) { return lstOptions->item(i)->checkState() == Qt::Checked; };
    s.UsePalette = ticked(0);
    s.GetIPfromWeb = ticked(1);
    s.FieldSign = ticked(2);
    s.TurnEndReturn = ticked(3);
    s.DrawCheck = ticked(4);
    // AutoBackup holds a number: 1 when the sixth option is ticked, otherwise 0.
    s.AutoBackup = ticked(5) ? 1 : 0;
    s.FieldColor = DefaultFieldColor;
    // A settings file that could not be written would bring the wizard back
    // at the next start; the report has been shown, and the wizard stays
    // open so that the user may try again or cancel.
    if (!SaveINISetting(s, paths_.SettingsFile, &user_))
        return;
    settings_ = s;
    completed = true;
    accept();
}

void frmFirstBoot::cmdNext_Click() {
    // Next on the first agreement goes to the second, and Next on the second jumps to the scan at
    // step 3, skipping step 2.
    if (CurrentStep == 0)
        GoStep(1);
    else if (CurrentStep == 1)
        GoStep(3);
    else
        GoStep(CurrentStep + 1);
}

void frmFirstBoot::cmdBack_Click() {
    // Back from the scan returns to step 1, and Back at step 0 does nothing.
    if (CurrentStep == 3)
        GoStep(1);
    else if (CurrentStep > 0)
        GoStep(CurrentStep - 1);
}

void frmFirstBoot::cmdCancel_Click() {
    reject();
}

void frmFirstBoot::reject() {
    // While the scan runs the window cannot be closed (its buttons are off).
    if (scanning_)
        return;
    QDialog::reject();
}

void frmFirstBoot::closeEvent(QCloseEvent* event) {
    // The title-bar close button is ignored while the scan runs.
    if (scanning_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace lumi

/*
 * A settings dialog over ClientSettings. The constructor builds seven tabs, hides two of them, and
 * copies the settings into the controls. OK checks the SSTP port first; on success it writes every
 * control back and accepts, and on failure it changes nothing. Cancel, Esc and the close button go
 * through reject, which leaves Canceled true. The field colour is kept in fieldColor_ as a
 * Windows-order integer. A click on the swatch reaches the colour dialog through the event filter.
 */
#include "client/ui/frmSetting.h"

#include "carddata/ReportError.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace lumi {

// Reads the low byte as red, the next as green and the third as blue; the top byte is ignored. For
// example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor ColourFromWindows(std::int32_t value) {
    const auto v = std::uint32_t(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The inverse of ColourFromWindows; the top byte is always zero. Red 255, green 128, blue 0 gives
// 0x000080FF.
std::int32_t ColourToWindows(const QColor& colour) {
    return std::int32_t(std::uint32_t(colour.red()) | (std::uint32_t(colour.green()) << 8) |
                        (std::uint32_t(colour.blue()) << 16));
}

QString SSTPDescriptionText() {
    // These three lines are used twice, once under the battle start event and once under the
    // battle end event.
    const QStringList battlers{
        QStringLiteral("Reference0:   対戦者1の名前"),
        QStringLiteral("Reference1:   対戦者2の名前"),
        QStringLiteral("Reference2:   対戦者1は自分かどうか｡自分なら1､そうでないなら0｡"),
    };
    QStringList lines{
        QStringLiteral("このページは伺かへSSTPを送る、"),
        QStringLiteral("どうでもいい隠し機能の設定です。"),
        QStringLiteral("隠し機能だけど言いふらしてもOK。"),
        QString(),
        QStringLiteral("以下、LMNからNOTFYで通知されるイベント一覧。"),
        QString(),
        QStringLiteral("・OnLMNJoin (入室)"),
        QStringLiteral("Reference0:   入室者の名前"),
        QStringLiteral("・OnLMNPart (退室)"),
        QStringLiteral("Reference0:   退室者の名前"),
        QStringLiteral("・OnLMNBattleStart (バトル開始)"),
    };
    lines << battlers << QStringLiteral("・OnLMNBattleEnd (バトル終了)") << battlers;
    lines << QStringLiteral("・OnLMNTurnStart (ターン開始)")
          << QStringLiteral("Reference0:   ターンが回ってきた人の名前")
          << QStringLiteral("Reference1:   ターンが回ってきた人の相手の名前")
          << QStringLiteral("Reference2:   ターンが回ってきた人の残りHP")
          << QStringLiteral("Reference3:   ターンが回ってきた人の相手の残りHP")
          << QStringLiteral(
                 "Reference4:   ターンが回ってきた人は自分かどうか｡自分なら1､そうでないなら0｡")
          << QStringLiteral("Reference5:   そのルールでの最大HP");
    // The CrLf after the join makes every line, the last one included, end with CrLf.
    return lines.join(CrLf) + CrLf;
}

namespace {

QCheckBox* check(const QString& caption, const QString& tip, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setToolTip(tip);
    return box;
}

// With a buddy set, the & mnemonic in the caption moves focus to the buddy control.
QLabel* labelFor(const QString& caption, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

// Size of the field colour swatch, in pixels.
constexpr int SwatchWidth = 64;
constexpr int SwatchHeight = 24;

} // namespace

frmSetting::frmSetting(ClientSettings& settings, UserPort& user, QWidget* parent)
    : QDialog(parent), settings_(settings), user_(user) {
    setWindowTitle(QStringLiteral("設定"));
    // Only a title and a close button; no minimize, maximize or help buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    tabSetting = new QTabWidget(this);
    tabSetting->setToolTip(
        QStringLiteral("ターンエンド時、全行動済みを解除し、行動済みがなければきあいだめをつける"));

    // ---- 0 全般
    auto* general = new QWidget;
    chkGeneralPremanual = check(
        QStringLiteral("ターン開始処理を手動で行う(&S)"),
        QStringLiteral(
            "チェックを入れるとターン開始時カードのドロー、ストーンの追加、スライドなどのターン開始時処理が自動的に行われなくなります。"),
        general);
    chkGeneralTurnstartopen = check(
        QStringLiteral("ターン開始処理時、自動的にカードをオープン(&O)"),
        QStringLiteral(
            "ターン開始時にカードをオープンします。ターン開始処理が自動で行われるときに有効です。"),
        general);
    chkGeneralTurnend = check(
        QStringLiteral("ターンエンド追加処理(&K)"),
        QStringLiteral(
            "ターン終了時、きあいだめの付加と行動済みの解除が行われなくなります。データベースにHPが登録されていない場合は「4」になります。"),
        general);
    chkGeneralDrawCheck = check(
        QStringLiteral("ドローボタンをクリックするとき、確認する(&D)"),
        QStringLiteral(
            "誤ドローを防ぐため、ドローボタンをクリックしたときにホントにドローするか確認をします。"),
        general);
    chkGeneralUseControlPalette = check(
        QStringLiteral("コントロールパレットを使う(&P)"),
        QStringLiteral(
            "モンスターをクリックするとHPやレベルなどの変更、ワザの宣言ができる補助ウィンドウを出します。右クリック使えないときは必須。そうでなくても結構便利かも。"),
        general);
    chkGeneralTrunEndReturn =
        check(QStringLiteral("ターンエンド時、手札タブを開く(&T)"),
              QStringLiteral(
                  "ターンエンドを宣言したときに、操作タブのページを自動的に手札に切り替えます。"),
              general);
    // The index is stored as AutoBackup (0 to 2), so the order of these entries must stay as it
    // is.
    cboGeneralAutoBackup = new QComboBox(general);
    cboGeneralAutoBackup->addItems(
        {QStringLiteral("行わない。"), QStringLiteral("インストール先\\Backup.lms に保存する"),
         QStringLiteral("インストール先\\StatBkup\\ の中に連番で保存する")});
    cboGeneralAutoBackup->setToolTip(
        QStringLiteral("ターン開始処理終了時に、戦況を自動的にバックアップします。"));
    // The index is stored as AutoBackupSecurityLevel, so the order matters here as well.
    cboGeneralSecurityLevel = new QComboBox(general);
    cboGeneralSecurityLevel->addItems({QStringLiteral("Ｌ０：全セキュリティオン"),
                                       QStringLiteral("Ｌ１：手札出力許可"),
                                       QStringLiteral("Ｌ２：Ｌ１＋山札出力許可")});
    {
        auto* grid = new QGridLayout(general);
        int row = 0;
        // Each check box takes a full row across both columns, in this order.
        for (QCheckBox* c :
             {chkGeneralPremanual, chkGeneralTurnstartopen, chkGeneralTurnend, chkGeneralDrawCheck,
              chkGeneralUseControlPalette, chkGeneralTrunEndReturn})
            grid->addWidget(c, row++, 0, 1, 2);
        grid->addWidget(
            labelFor(QStringLiteral("戦況オートバックアップ(&B)："), cboGeneralAutoBackup, general),
            row, 0);
        grid->addWidget(cboGeneralAutoBackup, row++, 1);
        grid->addWidget(labelFor(QStringLiteral("オートバックアップ時のセキュリティレベル(&L)："),
                                 cboGeneralSecurityLevel, general),
                        row, 0);
        grid->addWidget(cboGeneralSecurityLevel, row++, 1);
        // The stretch row below the last control keeps the controls at the top.
        grid->setRowStretch(row, 1);
    }
    tabSetting->addTab(general, QStringLiteral("全般"));

    // ---- 1 接続/通信
    auto* connection = new QWidget;
    txtConnectionDefaultname = new QLineEdit(connection);
    chkConnectionAddrfromWeb =
        check(QStringLiteral("IPアドレスをWebサイトから収得する(&W)"),
              QStringLiteral(
                  "ルーター環境の方はこれにチェックを入れると正しいIPアドレスが収得できます。"),
              connection);
    txtConnectionAddrURL = new QLineEdit(connection);
    txtConnectionAddrURL->setToolTip(
        QStringLiteral("IPアドレスを収得するためのCGIのある場所を指定してください。"));
    txtConnectionLobbyURL = new QLineEdit(connection);
    txtConnectionLobbyURL->setToolTip(QStringLiteral("ロビーサーバーCGIのURLを指定してください。"));
    {
        auto* grid = new QGridLayout(connection);
        grid->addWidget(
            labelFor(QStringLiteral("既定の名前(&N)："), txtConnectionDefaultname, connection), 0,
            0);
        grid->addWidget(txtConnectionDefaultname, 0, 1);
        grid->addWidget(chkConnectionAddrfromWeb, 1, 0, 1, 2);
        grid->addWidget(
            labelFor(QStringLiteral("収得に使うURL(&R)："), txtConnectionAddrURL, connection), 2,
            0);
        grid->addWidget(txtConnectionAddrURL, 2, 1);
        grid->addWidget(
            labelFor(QStringLiteral("ロビーCGIのURL(&L)："), txtConnectionLobbyURL, connection), 3,
            0);
        grid->addWidget(txtConnectionLobbyURL, 3, 1);
        grid->setRowStretch(4, 1);
    }
    tabSetting->addTab(connection, QStringLiteral("接続/通信"));

    // ---- 2 表示
    auto* view = new QWidget;
    chkViewChangefieldcolor = new QCheckBox(QStringLiteral("フィールドの色を変える(&C)"), view);
    picViewFieldColor = new QLabel(view);
    picViewFieldColor->setFixedSize(SwatchWidth, SwatchHeight);
    picViewFieldColor->setFrameShape(QFrame::Panel);
    picViewFieldColor->setFrameShadow(QFrame::Sunken);
    picViewFieldColor->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter turns a mouse release on it into
    // picViewFieldColor_Click.
    picViewFieldColor->installEventFilter(this);
    chkViewFieldSign = new QCheckBox(QStringLiteral("フィールドに識別記号を表示する(&S)"), view);
    {
        auto* layout = new QVBoxLayout(view);
        auto* colour = new QHBoxLayout;
        colour->addWidget(chkViewChangefieldcolor);
        colour->addWidget(picViewFieldColor);
        colour->addStretch();
        layout->addLayout(colour);
        layout->addWidget(chkViewFieldSign);
        layout->addStretch();
    }
    tabSetting->addTab(view, QStringLiteral("表示"));

    // ---- 3 ショートカット: designed, never offered
    auto* shortcut = new QWidget;
    {
        auto* layout = new QVBoxLayout(shortcut);
        auto* listLabel =
            new QLabel(QStringLiteral("ショートカットアイコンの一覧(&L)："), shortcut);
        layout->addWidget(listLabel);
        auto* icons = new QGridLayout;
        // Sixteen icons in two rows of eight. For example, i = 10 goes to row 1 (10 / 8), column 2
        // (10 % 8).
        for (int i = 0; i < 16; ++i) {
            picShortcut[size_t(i)] = new QLabel(shortcut);
            picShortcut[size_t(i)]->setFixedSize(32, 32);
            picShortcut[size_t(i)]->setFrameShape(QFrame::Box);
            icons->addWidget(picShortcut[size_t(i)], i / 8, i % 8);
        }
        layout->addLayout(icons);
        lstShortcutAdd = new QListWidget(shortcut);
        lstShortcutAdd->addItems({QStringLiteral("D:きあいだめ"), QStringLiteral("D:行動終了"),
                                  QStringLiteral("D:(ステータス)を付加"),
                                  QStringLiteral("D:ステータスクリア"),
                                  QStringLiteral("D:ついほう"), QStringLiteral("C:ターンエンド")});
        layout->addWidget(
            labelFor(QStringLiteral("登録可能リスト(&A)："), lstShortcutAdd, shortcut));
        layout->addWidget(lstShortcutAdd);
        auto* note = new QLabel(
            QStringLiteral(
                "※ショートカットアイコンを使えばよく使う機能へのアクセスが簡単に出来ます。登録可能リストのDはドロップタイプ(フィールドにドロップしてステータス変化などをする)を示し、Cはクリックタイプ(クリックすれば動作が実行される)を示します。"),
            shortcut);
        note->setWordWrap(true);
        layout->addWidget(note);
        // findChildren is recursive, so the labels, icons, list and note are all disabled; the tab
        // itself is hidden in the load section.
        for (QWidget* w : shortcut->findChildren<QWidget*>())
            w->setEnabled(false);
    }
    tabSetting->addTab(shortcut, QStringLiteral("ショートカット"));

    // ---- 4 サウンド
    auto* sound = new QWidget;
    {
        const QString captions[5] = {
            QStringLiteral("誰かが接続してきたとき："), QStringLiteral("誰かが切断したとき："),
            QStringLiteral("バトル開始時："), QStringLiteral("バトル終了時："),
            QStringLiteral("ターン開始時：")};
        auto* grid = new QGridLayout(sound);
        // Each sound row gets a caption, a path box and a browse button. The lambda captures i by
        // value, so each button passes its own row.
        for (int i = 0; i < 5; ++i) {
            txtSound[size_t(i)] = new QLineEdit(sound);
            cmdSound[size_t(i)] = new QPushButton(sound);
            cmdSound[size_t(i)]->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
            // Without auto-default, a focused browse button does not become the default, so Enter
            // still goes to OK.
            cmdSound[size_t(i)]->setAutoDefault(false);
            connect(cmdSound[size_t(i)], &QPushButton::clicked, this,
                    [this, i] { cmdSound_Click(i); });
            grid->addWidget(labelFor(captions[i], txtSound[size_t(i)], sound), i, 0);
            grid->addWidget(txtSound[size_t(i)], i, 1);
            grid->addWidget(cmdSound[size_t(i)], i, 2);
        }
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(5, 1);
    }
    tabSetting->addTab(sound, QStringLiteral("サウンド"));

    // ---- 5 SSTP
    auto* sstp = new QWidget;
    chkSSTPEnable = new QCheckBox(QStringLiteral("SSTPを有効にする(&E)"), sstp);
    // The text is replaced by the stored port below. A length of 5 allows the five digits of
    // 65535.
    txtSSTPPort = new QLineEdit(QStringLiteral("9801"), sstp);
    txtSSTPPort->setMaxLength(5);
    txtDescriptionSSTP = new QPlainTextEdit(sstp);
    txtDescriptionSSTP->setReadOnly(true);
    txtDescriptionSSTP->setPlainText(SSTPDescriptionText());
    {
        auto* layout = new QGridLayout(sstp);
        layout->addWidget(chkSSTPEnable, 0, 0, 1, 2);
        layout->addWidget(labelFor(QStringLiteral("送信先ポート："), txtSSTPPort, sstp), 1, 0);
        layout->addWidget(txtSSTPPort, 1, 1);
        // The description fills column 2 beside the check box and the port, across three rows.
        layout->addWidget(txtDescriptionSSTP, 0, 2, 3, 1);
        layout->setColumnStretch(2, 1);
        layout->setRowStretch(2, 1);
    }
    tabSetting->addTab(sstp, QStringLiteral("SSTP"));

    // ---- 6 マイマスター: designed, never offered
    auto* myMaster = new QWidget;
    chkMymasterUse = new QCheckBox(QStringLiteral("マイマスターを使う(&U)"), myMaster);
    txtMymasterPath = new QLineEdit(myMaster);
    cmdBrowseMyMaster = new QPushButton(QStringLiteral("..."), myMaster);
    cmdBrowseMyMaster->setAutoDefault(false);
    connect(cmdBrowseMyMaster, &QPushButton::clicked, this, &frmSetting::cmdBrowseMyMaster_Click);
    {
        auto* layout = new QGridLayout(myMaster);
        layout->addWidget(chkMymasterUse, 0, 0, 1, 2);
        layout->addWidget(
            labelFor(
                QStringLiteral("画像ファイル [LMN モンスターアイコン形式に準拠したもの](&I)："),
                txtMymasterPath, myMaster),
            1, 0, 1, 2);
        layout->addWidget(txtMymasterPath, 2, 0);
        layout->addWidget(cmdBrowseMyMaster, 2, 1);
        layout->addWidget(new QLabel(QStringLiteral("※10KB制限"), myMaster), 3, 0);
        layout->setRowStretch(4, 1);
    }
    tabSetting->addTab(myMaster, QStringLiteral("マイマスター"));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cmdCancel->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &frmSetting::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSetting::cmdCancel_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabSetting, 1);
    layout->addLayout(buttons);
    // 7320 x 3495 twips; the dialog takes what its texts need beyond that
    // and is not resized by hand.
    tabSetting->setMinimumSize(473, 185);
    // The dialog takes the size its layout asks for and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // ---- Form_Load
    tabSetting->setTabVisible(3, false);
    tabSetting->setTabVisible(6, false);
    tabSetting->setCurrentIndex(0);
    // Stays true until OK succeeds, so every other way of closing reads as a cancel.
    Canceled = true;
    chkGeneralPremanual->setChecked(settings.ManuallyTurnstart);
    chkGeneralTurnstartopen->setChecked(settings.AutoopenOnTurnstart);
    chkGeneralTurnend->setChecked(settings.TurnendFunction);
    chkGeneralDrawCheck->setChecked(settings.DrawCheck);
    chkGeneralUseControlPalette->setChecked(settings.UsePalette);
    chkGeneralTrunEndReturn->setChecked(settings.TurnEndReturn);
    // Clamping maps a stored value outside the list to the nearest entry: 5 selects 2 and -1
    // selects 0.
    cboGeneralAutoBackup->setCurrentIndex(std::clamp(int(settings.AutoBackup), 0, 2));
    cboGeneralSecurityLevel->setCurrentIndex(
        std::clamp(int(settings.AutoBackupSecurityLevel), 0, 2));
    txtConnectionDefaultname->setText(settings.DefaultName);
    chkConnectionAddrfromWeb->setChecked(settings.GetIPfromWeb);
    txtConnectionAddrURL->setText(settings.GetIPURL);
    txtConnectionLobbyURL->setText(settings.LobbyURL);
    chkViewChangefieldcolor->setChecked(settings.ChangeFieldColor);
    // The colour lives in fieldColor_, not in any control; cmdOK copies it back.
    setSwatch(settings.FieldColor);
    chkViewFieldSign->setChecked(settings.FieldSign);
    const QString sounds[5] = {settings.OnJoin, settings.OnLeave, settings.OnBattleStart,
                               settings.OnBattleEnd, settings.OnTurnStart};
    for (int i = 0; i < 5; ++i)
        txtSound[size_t(i)]->setText(sounds[i]);
    txtSSTPPort->setText(QString::number(settings.SSTPPort));
    // The SSTP tab is shown only when the level is above 0, and the check box is on only at level
    // 2.
    tabSetting->setTabVisible(5, settings.SSTPLevel > 0);
    chkSSTPEnable->setChecked(settings.SSTPLevel == 2);
    chkMymasterUse->setChecked(settings.MyMasterEnabled);
    txtMymasterPath->setText(settings.MyMasterPath);
}

// Stores the value for cmdOK and paints the label with it. A QLabel paints its Window colour only
// with auto-fill on.
void frmSetting::setSwatch(std::int32_t colour) {
    fieldColor_ = colour;
    QPalette p = picViewFieldColor->palette();
    p.setColor(QPalette::Window, ColourFromWindows(colour));
    picViewFieldColor->setPalette(p);
    picViewFieldColor->setAutoFillBackground(true);
}

void frmSetting::cmdOK_Click() {
    // The port is checked first, so a refused port leaves the settings as
    // they were and the dialog open.
    int port = settings_.SSTPPort;
    // Tab visibility still reflects SSTPLevel > 0 from construction, so a level of 0 is never
    // written over below.
    const bool sstpShown = tabSetting->isTabVisible(5);
    if (sstpShown) {
        bool ok = false;
        // trimmed() accepts " 9801 "; "0", "70000" and "abc" are all refused.
        port = txtSSTPPort->text().trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            user_.messageBox(
                {QStringLiteral("送信先ポートには 1 から 65535 までの数を入力してください。"),
                 ClientTitle, BoxButtons::OK, BoxIcon::Warning, 0});
            // Brings the offending field into view with its text selected, ready to be retyped.
            tabSetting->setCurrentIndex(5);
            txtSSTPPort->setFocus();
            txtSSTPPort->selectAll();
            return;
        }
    }
    Canceled = false;
    ClientSettings& s = settings_;
    s.ManuallyTurnstart = chkGeneralPremanual->isChecked();
    s.AutoopenOnTurnstart = chkGeneralTurnstartopen->isChecked();
    s.TurnendFunction = chkGeneralTurnend->isChecked();
    s.DrawCheck = chkGeneralDrawCheck->isChecked();
    s.UsePalette = chkGeneralUseControlPalette->isChecked();
    s.TurnEndReturn = chkGeneralTrunEndReturn->isChecked();
    // The combo indexes are 0 to 2, matching the clamp used when loading.
    s.AutoBackup = std::int16_t(cboGeneralAutoBackup->currentIndex());
    s.AutoBackupSecurityLevel = std::int16_t(cboGeneralSecurityLevel->currentIndex());
    s.DefaultName = txtConnectionDefaultname->text();
    s.GetIPfromWeb = chkConnectionAddrfromWeb->isChecked();
    // An emptied address would be written empty and read back as the
    // default; taking the default now keeps the running program alike.
    s.GetIPURL =
        txtConnectionAddrURL->text().isEmpty() ? DefaultGetIPURL() : txtConnectionAddrURL->text();
    s.LobbyURL =
        txtConnectionLobbyURL->text().isEmpty() ? DefaultLobbyURL() : txtConnectionLobbyURL->text();
    s.ChangeFieldColor = chkViewChangefieldcolor->isChecked();
    s.FieldColor = fieldColor_;
    s.FieldSign = chkViewFieldSign->isChecked();
    s.OnJoin = txtSound[0]->text();
    s.OnLeave = txtSound[1]->text();
    s.OnBattleStart = txtSound[2]->text();
    s.OnBattleEnd = txtSound[3]->text();
    s.OnTurnStart = txtSound[4]->text();
    if (sstpShown) {
        // Gives 2 when the check box is on and 1 when it is off; level 0 is never produced here.
        s.SSTPLevel = std::int16_t(1 + (chkSSTPEnable->isChecked() ? 1 : 0));
        s.SSTPPort = port;
    }
    s.MyMasterEnabled = chkMymasterUse->isChecked();
    s.MyMasterPath = txtMymasterPath->text();
    // Hidden first, then the dialog is finished with Accepted.
    hide();
    done(QDialog::Accepted);
}

void frmSetting::cmdCancel_Click() {
    reject();
}

// QDialog routes Esc and the close button to reject, so all of these set Canceled.
void frmSetting::reject() {
    Canceled = true;
    QDialog::reject();
}

// Returns an empty string on cancel, and callers treat that as no change. The default suffix is
// added to a typed name that has none.
QString frmSetting::chooseOpenFile(const QString& title, const QString& filter,
                                   const QString& suffix) {
    // The dialog of Qt itself, so it looks and behaves alike everywhere.
    QFileDialog dialog(this, title, QString(), filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Gives the path with the platform's separators, which is how it is stored in the settings.
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

void frmSetting::cmdSound_Click(int index) {
    // Guards the index into the five sound rows.
    if (index < 0 || index >= int(txtSound.size()))
        return;
    const QString path =
        chooseOpenFile(QStringLiteral("サウンドを設定"),
                       QStringLiteral("Wave サウンド(*.wav) (*.wav)"), QStringLiteral("wav"));
    if (!path.isEmpty())
        txtSound[size_t(index)]->setText(path);
}

void frmSetting::cmdBrowseMyMaster_Click() {
    const QString path =
        chooseOpenFile(QStringLiteral("マイマスターを設定"),
                       QStringLiteral("LMN モンスターアイコン(*.bmp) (*.bmp)"), QString());
    if (!path.isEmpty())
        txtMymasterPath->setText(path);
}

void frmSetting::picViewFieldColor_Click() {
    // Opens at the current swatch colour. Only an accepted, valid colour changes the swatch, and
    // the settings stay untouched until OK.
    QColorDialog dialog(ColourFromWindows(fieldColor_), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QStringLiteral("フィールドの色"));
    if (dialog.exec() == QDialog::Accepted && dialog.selectedColor().isValid())
        setSwatch(ColourToWindows(dialog.selectedColor()));
}

bool frmSetting::eventFilter(QObject* watched, QEvent* event) {
    // Consumes the release on the swatch; every other event goes on to the dialog's own handling.
    if (watched == picViewFieldColor && event->type() == QEvent::MouseButtonRelease) {
        picViewFieldColor_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lumi

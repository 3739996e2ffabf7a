#pragma once
// The battle client's main window: the card page view, the drawn field,
// the tabs of commands, the chat, the member list, the menus and the status
// bar. It is the window half of the client: the session (ClientCore) does
// the work and calls back through the ports this window implements.

#include "client/core/ClientCore.h"
#include "client/paint/FieldPainter.h"
#include "client/startup/ClientStartup.h"
#include "common/Ports.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace lumi {

class CardInfoView;
class FieldView;
class frmControlPalette;
class frmDebugwindow;
class frmDBExplorer;
class frmViewer;
class frmReplay;

// The chat log text after appending one line (CR LF before it), dropping
// whole first lines while the text would pass `limit` characters, as a
// full text box refuses the text until its first line is removed.
QString AppendChatLine(const QString& log, const QString& line, qsizetype limit);

class frmMain : public QMainWindow, public UserPort, public LogPort, public ClientDialogs {
    Q_OBJECT
public:
    // `boxes` answers message and input boxes (Qt boxes in the program, a
    // script in tests); status text, beeps and the dialogs are the window's.
    frmMain(ClientStartup& startup, UserPort& boxes, QWidget* parent = nullptr);
    ~frmMain() override;

    // Form_Load: wires the session and runs the loading steps.
    void attach(ClientCore& core);
    ClientCore& core() { return *core_; }

    // ---- UserPort
    BoxResult messageBox(const MessageBoxRequest& box) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    void statusText(int panel, const QString& text) override;
    void statusToolTip(int panel, const QString& text) override;
    void beep() override;
    void setClipboardText(const QString& text) override;
    void endProgram(int exitCode) override;

    // ---- LogPort
    void ChatPut(const QString& line) override;
    void DebugPut(const QString& line) override;

    // ---- ClientDialogs
    void showBattleSetting(frmBattleSetting& dialog) override;
    void showLobby(frmLobby& dialog) override;
    void showChangeStatus(frmChangeStatus& dialog) override;
    void showCmacNarabekae(frmCmacNarabekae& dialog) override;
    std::optional<QString> chooseSaveFile(const QString& title, const QString& filter) override;
    std::optional<QString> chooseOpenFile(const QString& title, const QString& filter) override;

    // ---- drawing
    void RedrawField();
    void PicturesLoad();
    void SetSetting();
    const FieldPainter& painter() const { return painter_; }

    // ---- field interaction
    void picField_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pixel,
                          QPoint globalPos);
    void picField_DragDrop(QPoint pixel, QObject* source);
    void OpenPopup(int area, QPoint globalPos);
    void SetMenuInfoToPalette();
    void SetMenuInfoToMainform(int lParam, int rParam);
    // Pressing a mouse button on a hand entry: its page, then a drag for a
    // monster or super card. True when a drag may start.
    bool lstHandCard_MouseDown(QTreeWidgetItem* item);
    void lstHandCard_DblClick(QTreeWidgetItem* item);

    // ---- commands the menus and buttons run
    void mnuFileSetting_Click();
    void mnuInfoWindow_Click();
    void mnuDBExplorer_Click();
    void mnuVersion_Click();
    void mnuBattleReplay_Click();
    // The product name in the title, from the hidden mode flag.
    void UpdateProductName();
    // Shows a page in the card page view.
    void ShowCardPage(const QString& path) { ShowPage(path); }
    void mnuConnectServer_Click();
    void mnuConnectClient_Click();
    void mnuLogClear_Click();
    void mnuDebugWindow_Click();
    void mnuAnyRequest_Click();
    void mnuResendField_Click();
    void mnuReloadDatabase_Click();
    void mnuBattleSaveLMS_Click();
    void mnuBattleLoadLMS_Click();
    void lstMembers_MouseUp(Qt::MouseButton button, QPoint globalPos);
    void txtChatSend_Enter();
    // The one entry point of the card pane's links ("lmn://" command links
    // among them): true when the pane must not navigate.
    bool HandleCommandLink(const QUrl& link);

    // Hooks other windows fill in; until then each says so in a box.
    std::function<void()> showSettings;        // "設定(&S)..."
    std::function<void()> showInformation;     // "情報ウィンドウ(&V)"
    std::function<void()> showDatabaseExplorer; // "データベース エクスプローラ(&E)"
    std::function<void()> showVersion;         // "バージョン情報(&V)"
    // How a popup menu is shown (the menu's exec() at the mouse); tests
    // look at the prepared menu instead.
    std::function<void(QMenu*, QPoint)> popupShower;

    // The number of beeps so far (the field's refusals are beeps).
    int BeepCount = 0;
    QString OriginalCaption;
    int SelectedTarget() const;

    // ---- controls
    CardInfoView* wbrCardInfo;
    FieldView* picField;
    QTabWidget* sstInfos;
    QLabel* lblMembers;
    QListWidget* lstMembers;
    QPlainTextEdit* txtChatLog;
    QLineEdit* txtChatSend;
    std::array<QLabel*, 3> SBPanels{};
    // tab 0
    QTreeWidget* lstHandCard;
    QPushButton* cmdDrawCard;
    QPushButton* cmdTrashCard;
    // tab 1
    QLabel* picInfoShape;
    QPlainTextEdit* txtInfoBaseinfo;
    QListWidget* lstInfoStatus;
    QStringList lstInfoStatusIds;
    // tab 2
    QLabel* picMasterHP;
    QPushButton* cmdHPMinus;
    QPushButton* cmdHPPlus;
    QPushButton* cmdSelfDamage;
    QPushButton* cmdStoneMinus;
    QLabel* lblStone;
    QPushButton* cmdStonePlus;
    std::array<QRadioButton*, 6> optZoubun{};
    QComboBox* cboZoubun;
    // tab 3
    std::array<QPushButton*, 2> cmdRotation{};
    std::array<QCheckBox*, 4> chkMove{};
    QPushButton* cmdExecMove;
    QCheckBox* chkMovement;
    // tab 4
    QPushButton* cmdTurnStart;
    QPushButton* cmdTurnend;
    QPushButton* cmdSelfMakeStone;
    QPushButton* cmdSelfMakeCard;
    QPushButton* cmdDice;
    // tab 5
    std::array<QLabel*, 16> picShortcut{};

    // ---- menus
    QMenu* mnuFile;
    QMenu* mnuConnect;
    QMenu* mnuBattle;
    QMenu* mnuTool;
    QMenu* mnuHelp;
    QMenu* mnuDebug;
    QAction* mnuFileDeckBuilder;
    QAction* mnuFileRuleEditor;
    QAction* mnuFileSetting;
    QAction* mnuFileExit;
    QAction* mnuConnectServer;
    QAction* mnuConnectClient;
    QAction* mnuConnectDisconnect;
    QMenu* mnuLobby;
    QAction* mnuLobbyList;
    QMenu* mnuLobbyWait;
    QAction* mnuLobbyRegister;
    QAction* mnuLobbyComment;
    QAction* mnuCopyIP;
    QAction* mnuBattlePrepare;
    QAction* mnuBattleEnd;
    QAction* mnuBattleSaveLMS;
    QAction* mnuBattleLoadLMS;
    QAction* mnuBattleReplay;
    QAction* mnuBattleTurnEnd;
    QAction* mnuBattleDice;
    QMenu* mnuSpecial;
    QMenu* mnuBattleSetting;
    QAction* mnuHandView;
    QAction* mnuLogClear;
    QAction* mnuInfoWindow;
    QAction* mnuDBExplorer;
    QMenu* mnuLinks;
    QAction* mnuVersion;
    QAction* mnuDebugWindow;
    QAction* mnuSecondStart;
    QAction* mnuAnyRequest;
    QAction* mnuReloadDatabase;
    QAction* mnuReloadBasePicture;
    QAction* mnuRedrawField;
    QAction* mnuResendField;

    // The popups of the hidden menu "右クリックメニュー".
    QMenu* mnuRClickMaster;   // "味方マスター"
    QMenu* mnuRClickMonster;  // "味方モンスター"
    QMenu* mnuRClickMember;   // "接続者右クリック(Server)"
    QMenu* mnuMasterAbility;  // "特技使用宣言(&D)"
    QAction* mnuMasterStatus;
    QAction* mnuMasterTurnEnd;
    std::array<QAction*, 7> mnuHP{};
    QAction* mnuStandby;
    QAction* mnuReturn;
    QMenu* mnuLevel;
    std::array<QAction*, 4> mnuLevels{};
    QMenu* mnuWaza;
    QAction* mnuWaza1;
    QAction* mnuWaza2;
    QAction* mnuAway;
    QMenu* mnuStatus;
    QAction* mnuActed;
    QAction* mnuCharge;
    QAction* mnuStatusAdd;
    QAction* mnuKick;

    frmControlPalette* controlPalette() const { return palette_; }
    frmDebugwindow* debugWindow() const { return debug_; }
    // The information window and the explorer while they are open.
    frmViewer* viewerWindow() const;
    frmDBExplorer* explorerWindow() const;
    frmReplay* replayWindow() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool heldDuringWebRead(QObject* watched, QEvent* event) const;

private:
    void buildMenus();
    void buildControls();
    void MenuReset();
    void RefreshMembers();
    void ShowAreaInfo(int area);
    void ShowPage(const QString& path);
    // Runs a handler inside the error trap: an exception goes to the report.
    void trapped(const char* place, const std::function<void()>& handler);
    BattleEngine& engine() { return core_->Engine(); }
    int handIndexOf(QTreeWidgetItem* item) const;
    QTreeWidgetItem* selectedHandItem() const;

    ClientStartup& startup_;
    UserPort& boxes_;
    ClientCore* core_ = nullptr;
    FieldPainter painter_;
    QImage canvas_;
    QImage hpMeter_;
    frmControlPalette* palette_ = nullptr;
    frmDebugwindow* debug_ = nullptr;
    QPointer<frmViewer> viewer_;
    QPointer<frmDBExplorer> explorer_;
    QPointer<frmReplay> replay_;
    QPoint dragStart_;
    QTreeWidgetItem* dragItem_ = nullptr;
};

} // namespace lumi

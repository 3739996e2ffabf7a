#pragma once
// The windows of the client's dialogs whose logic lives in the core and the
// engine: the connection dialog, the battle dialog, the status dialog and
// the special-operation dialog. Each shows its model's members and hands
// every click to the model's handler.

#include "client/engine/ChangeStatus.h"
#include "client/engine/CmacNarabekae.h"
#include "client/net/BattleSetting.h"
#include "client/web/WebServices.h"
#include "common/Ports.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace lumi {

// frmConnection: the server form (host fixed to this computer, lobby fields
// shown) or the client form.
class frmConnection : public QDialog {
    Q_OBJECT
public:
    enum class Form { Server, Client };
    frmConnection(Form form, const QString& defaultName, UserPort& user,
                  QWidget* parent = nullptr);

    // OK "接続(&C)": refuses an empty host, port or name with its warning.
    void cmdOK_Click();
    void cmdCancel_Click();

    bool Canceled = true;
    Form form;
    QLineEdit* txtHost;
    QLineEdit* txtPort;
    QLineEdit* txtName;
    QCheckBox* chkLobby;
    QLineEdit* txtComment;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    UserPort& user_;
};

// frmBattleSetting's window over its model.
class frmBattleSettingView : public QDialog {
    Q_OBJECT
public:
    frmBattleSettingView(frmBattleSetting& model, const QString& deckPath, UserPort& user,
                         QWidget* parent = nullptr);

    // Shows the model's members again after a handler changed them.
    void Refresh();
    // "...": the deck dialog, then the check.
    void cmdBrowseDeck_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    frmBattleSetting& model;
    QComboBox* cboBattlerList;
    QComboBox* cboRule;
    QListWidget* lstRuleStr;
    QLabel* lblUseDeck;
    QLineEdit* txtUseDeck;
    QPushButton* cmdBrowseDeck;
    QLabel* lblDeckCheck;
    QComboBox* cboJanken;
    QLabel* lblMessage;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void reject() override;

private:
    QString deckPath_;
    UserPort& user_;
    bool refreshing_ = false;
};

// frmChangeStatus's window: one tick per status, the two boxes, OK/キャンセル.
class frmChangeStatusView : public QDialog {
    Q_OBJECT
public:
    explicit frmChangeStatusView(frmChangeStatus& model, QWidget* parent = nullptr);
    void cmdOK_Click();
    void cmdCancel_Click();

    frmChangeStatus& model;
    QListWidget* lstStatus;
    QCheckBox* chkCharge;
    QCheckBox* chkEnd;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void reject() override;
};

// frmCmacNarabekae's window.
class frmCmacNarabekaeView : public QDialog {
    Q_OBJECT
public:
    explicit frmCmacNarabekaeView(frmCmacNarabekae& model, QWidget* parent = nullptr);
    void Refresh();

    frmCmacNarabekae& model;
    QLabel* lblStep1;
    QRadioButton* optSelf;
    QRadioButton* optEnemy;
    QPushButton* cmdExecute;
    QLabel* lblStep2;
    QListWidget* lstCards;
    QPushButton* cmdUp;
    QPushButton* cmdDown;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void reject() override;

private:
    bool refreshing_ = false;
};

// frmLobby: the waiting servers of the lobby; "接続" connects to the chosen one.
class frmLobbyView : public QDialog {
    Q_OBJECT
public:
    explicit frmLobbyView(frmLobby& model, QWidget* parent = nullptr);
    void cmdConnect_Click();
    void cmdCancel_Click();

    frmLobby& model;
    QLabel* lblTitle;
    QLabel* lblTime;
    QTreeWidget* lsvLobby;
    QPushButton* cmdConnect;
    QPushButton* cmdCancel;

    void reject() override;
};

} // namespace lumi

#pragma once
// frmSetting: the settings dialog. It edits a copy of the settings in its
// controls and copies them back only on OK; the caller then writes the
// settings file and applies them.

#include "carddata/ClientSettings.h"
#include "common/Ports.h"

#include <QColor>
#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace lumi {

// Windows colour values (0x00BBGGRR) as the settings file keeps them.
QColor ColourFromWindows(std::int32_t value);
std::int32_t ColourToWindows(const QColor& colour);

// The SSTP tab's description: 25 lines, each ended by CR LF.
QString SSTPDescriptionText();

class frmSetting : public QDialog {
    Q_OBJECT
public:
    // Loads every control from `settings`; OK writes them back into it.
    // `user` shows the box that refuses a bad port.
    frmSetting(ClientSettings& settings, UserPort& user, QWidget* parent = nullptr);

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdSound_Click(int index);
    void cmdBrowseMyMaster_Click();
    void picViewFieldColor_Click();

    bool Canceled = true;
    // The swatch's colour as a Windows colour value.
    std::int32_t FieldColor() const { return fieldColor_; }

    QTabWidget* tabSetting;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    // tab 0 "全般"
    QCheckBox* chkGeneralPremanual;
    QCheckBox* chkGeneralTurnstartopen;
    QCheckBox* chkGeneralTurnend;
    QCheckBox* chkGeneralDrawCheck;
    QCheckBox* chkGeneralUseControlPalette;
    QCheckBox* chkGeneralTrunEndReturn;
    QComboBox* cboGeneralAutoBackup;
    QComboBox* cboGeneralSecurityLevel;
    // tab 1 "接続/通信"
    QLineEdit* txtConnectionDefaultname;
    QCheckBox* chkConnectionAddrfromWeb;
    QLineEdit* txtConnectionAddrURL;
    QLineEdit* txtConnectionLobbyURL;
    // tab 2 "表示"
    QCheckBox* chkViewChangefieldcolor;
    QLabel* picViewFieldColor;
    QCheckBox* chkViewFieldSign;
    // tab 3 "ショートカット" (never shown)
    std::array<QLabel*, 16> picShortcut{};
    QListWidget* lstShortcutAdd;
    // tab 4 "サウンド"
    std::array<QLineEdit*, 5> txtSound{};
    std::array<QPushButton*, 5> cmdSound{};
    // tab 5 "SSTP"
    QCheckBox* chkSSTPEnable;
    QLineEdit* txtSSTPPort;
    QPlainTextEdit* txtDescriptionSSTP;
    // tab 6 "マイマスター" (never shown)
    QCheckBox* chkMymasterUse;
    QLineEdit* txtMymasterPath;
    QPushButton* cmdBrowseMyMaster;

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSwatch(std::int32_t colour);
    QString chooseOpenFile(const QString& title, const QString& filter, const QString& suffix);

    ClientSettings& settings_;
    UserPort& user_;
    std::int32_t fieldColor_ = DefaultFieldColor;
};

} // namespace lumi

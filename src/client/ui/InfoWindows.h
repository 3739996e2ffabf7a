#pragma once
// The client's small windows that show and change nothing in a battle: the
// information window, the database explorer, the version window, the debug
// window and the splash.

#include "carddata/CardList.h"
#include "carddata/ClientSettings.h"
#include "carddata/InstallPaths.h"
#include "carddata/StatusList.h"
#include "client/engine/BattleData.h"
#include "client/engine/PlayState.h"
#include "common/Ports.h"

#include <QPixmap>
#include <QDialog>
#include <QWidget>
#include <deque>
#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lumi {

class ClientCore;
class WebReader;

// ------------------------------------------------------------------ frmViewer

// The entries the information window offers now, as (number, text) in
// order: the prompt, the chat log, and the hands and trash piles that the
// battle allows to be seen.
struct ViewerEntry {
    int number;
    QString text;
    bool operator==(const ViewerEntry&) const = default;
};
QList<ViewerEntry> ViewerEntries(const PlayState& state, const BattleData& data);

class frmViewer : public QWidget {
    Q_OBJECT
public:
    // `chatLog` gives the main window's chat log at the moment it is asked;
    // `showPage` shows a page in the main window's card page view.
    frmViewer(ClientCore& core, UserPort& user, std::function<QString()> chatLog,
              std::function<void(const QString&)> showPage, QWidget* owner);

    void MakeList();
    void SetView();
    void CallUpdate(int kind);
    // The number of the selected entry, -1 when none.
    int SelectedNumber() const;
    void lstData_MouseDown(int row);

    QComboBox* cboMenu;
    QListWidget* lstData;
    QPlainTextEdit* txtData;
    QLabel* lblLastUp;

private:
    void CheckSel(int index);
    void SetCardData();
    void trapped(const char* place, const std::function<void()>& handler);

    ClientCore& core_;
    UserPort& user_;
    std::function<QString()> chatLog_;
    std::function<void(const QString&)> showPage_;
    CardList cards_;
    bool haveCards_ = false;
};

// ------------------------------------------------------------------ frmDBExplorer

// Tree nodes keep their key and picture name in these roles.
inline constexpr int NodeKeyRole = Qt::UserRole;
inline constexpr int NodePictureRole = Qt::UserRole + 1;

class frmDBExplorer : public QWidget {
    Q_OBJECT
public:
    frmDBExplorer(const CardDatabase& cards, const StatusDatabase& statuses,
                  const InstallPaths& paths, std::function<void(const QString&)> showPage,
                  QWidget* owner);

    // The page a click on `node` shows; empty for nodes without one.
    QString PageOf(const QTreeWidgetItem* node) const;
    void trvDB_NodeClick(QTreeWidgetItem* node);
    // The node with `key`, nullptr when there is none.
    QTreeWidgetItem* findKey(const QString& key) const;

    QTreeWidget* trvDB;

private:
    InstallPaths paths_;
    std::function<void(const QString&)> showPage_;
};

// ------------------------------------------------------------------ frmVersion

// The version window's text; `webAddress` is the lookup's answer (used
// only with GetIPfromWeb).
QString VersionWindowText(const CardDatabase& cards, const ClientSettings& settings,
                          const QString& localAddress, const QString& webAddress);

// The product name shown for the hidden mode flag.
QString ProductName(bool moonpetal);

// The program's 48 x 48 emblem, shown by the version window and the
// first-boot wizard.
QPixmap ProgramEmblem();

class frmVersion : public QDialog {
    Q_OBJECT
public:
    // `settings` is the running client's; the hidden chord flips its
    // Moonpetal and writes it to `settingsFile` at once. `web` answers the
    // address lookup when GetIPfromWeb is on.
    frmVersion(ClientSettings& settings, const CardDatabase& cards, const QString& settingsFile,
               const QString& localAddress, WebReader* web, UserPort& user,
               QWidget* parent = nullptr);

    // Ctrl + Shift + Alt + this letter flips the hidden mode.
    static constexpr int HiddenKey = Qt::Key_M;
    void ToggleHiddenMode();
    // True once the address lookup (with GetIPfromWeb) has answered.
    bool WebAddressFetched = false;

    QLabel* lblProductName;
    QLabel* Label1;
    QPlainTextEdit* Text1;
    QLabel* lblInstallation; // the installation mode and folder
    QPushButton* cmdOK;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ClientSettings& settings_;
    QString settingsFile_;
    UserPort& user_;
};

// ------------------------------------------------------------------ frmDebugwindow

// The debug log keeps at most this many characters (each line with its
// CR LF), dropping the oldest lines first.
inline constexpr qsizetype DebugLogCapacity = 65535;

class frmDebugwindow : public QWidget {
    Q_OBJECT
public:
    explicit frmDebugwindow(QWidget* owner, qsizetype capacity = DebugLogCapacity);
    void DebugPut(const QString& text);
    // The whole log, each line ended by CR LF.
    QString log() const;
    void setLog(const QString& text);
    void mnuCopy_Click();
    void mnuClear_Click();

    // Called when the close box hid the window.
    std::function<void()> onHidden;
    // Where "コピー(&C)" puts the log.
    std::function<void(const QString&)> toClipboard;

    QPlainTextEdit* txtPutpoint;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void appendLine(const QString& line);
    qsizetype capacity_;
    qsizetype size_ = 0;
    std::deque<qsizetype> lengths_;
};

// ------------------------------------------------------------------ frmSplash

class frmSplash : public QWidget {
    Q_OBJECT
public:
    frmSplash();
    QLabel* Label2;
    QLabel* lblCap;
};

} // namespace lumi

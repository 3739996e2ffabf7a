#pragma once
// frmFirstBoot: the wizard of the first start. Terms and release notice to
// accept, a scan for the files the client cannot start without, the name
// and a preset, six options, a summary; finishing writes the settings file.
// Closing it before it finished ends the program (the caller's part).

#include "carddata/ClientSettings.h"
#include "carddata/InstallPaths.h"
#include "common/Ports.h"

#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace lumi {

class WebReader;

// The files looked for by the scan, relative to the system folder.
QStringList FirstBootScanEntries();

// The summary of the last step: name, preset, ticked options, each line
// ended by CR LF.
QString FirstBootSummary(const QString& name, const QString& preset,
                         const QStringList& tickedOptions);

// The description of option `item` (0 to 5); item 1 carries the two
// addresses.
QString FirstBootOptionDescription(int item, const QString& localAddress,
                                   const QString& webAddress);

class frmFirstBoot : public QDialog {
    Q_OBJECT
public:
    // `settings` are the loaded settings (defaults without a file); the
    // finish changes them and writes them to `paths.SettingsFile`. `web`
    // fetches the address of the default lookup page once the window shows
    // (none: the address stays empty). `user` gets the save's error report.
    frmFirstBoot(ClientSettings& settings, const InstallPaths& paths, UserPort& user,
                 WebReader* web, QWidget* parent = nullptr);

    void GoStep(int step);
    void ShowPage(int page);
    // True when all ten entries were found.
    bool ScanFiles();
    void Finish();

    void cmdNext_Click();
    void cmdBack_Click();
    void cmdCancel_Click();

    int CurrentStep = 0;
    int CurrentPage = -1;
    std::array<QString, 7> StepCaptions;
    std::array<QString, 7> StepSubcaptions;
    QString WebAddress;
    QString LocalAddressText;
    bool completed = false;
    // The lookup page fetched at load: the default one, never the
    // configured one (there is none yet).
    QString LookupURL;
    // True once the fetch of the address has returned.
    bool WebAddressFetched = false;

    QLabel* lblCaption;
    QLabel* lblSubcaption;
    QPushButton* cmdBack;
    QPushButton* cmdNext;
    QPushButton* cmdCancel;
    QStackedWidget* picWiz;
    // page 0
    QPlainTextEdit* txtAgreeText;
    QRadioButton* optAgree;
    QRadioButton* optNoagree;
    // page 1
    QLabel* lblScanCaption;
    QLabel* lblScanningfile;
    QProgressBar* pgbScanning;
    QPushButton* cmdRescan;
    // page 2
    QLineEdit* txtName;
    QRadioButton* optSetAllAuto;
    QRadioButton* optSetSemiAuto;
    QRadioButton* optSetManual;
    // page 3
    QListWidget* lstOptions;
    QPlainTextEdit* txtSettingDescription;
    // page 4
    QPlainTextEdit* txtSettingList;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fetchWebAddress();
    void showDescription(int item);
    QString presetText() const;

    ClientSettings& settings_;
    InstallPaths paths_;
    UserPort& user_;
    WebReader* web_;
    bool scanning_ = false;
    int descriptionItem_ = 0;
};

} // namespace lumi

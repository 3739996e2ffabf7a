#pragma once
// The battle client's start-up, shared by the window and the console: the
// installation folders, the first-boot hook, the settings, the three
// database loads with their warnings, the debug window's opening lines and
// the wiring of the session. Each front end shows the steps its own way.

#include "carddata/CardList.h"
#include "carddata/ClientSettings.h"
#include "carddata/InstallPaths.h"
#include "carddata/StatusList.h"
#include "client/core/ClientCore.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace lumi {

// What a front end shows while the client starts.
class StartupView {
public:
    virtual ~StartupView() = default;
    // The splash caption of the step about to run.
    virtual void startupCaption(const QString& caption) {}
    // The first-boot wizard; it must leave a complete settings file behind.
    // False (closed before it finished) ends the program.
    virtual bool runFirstBootWizard(const InstallPaths& paths) { return true; }
};

// A debug text as the debug window shows it: NUL as "◆", line breaks as
// "[↓]", so one entry stays one line.
QString DebugWindowLine(QString text);

class ClientStartup {
public:
    // `appPath` is the installation folder (the program's own, or --root).
    explicit ClientStartup(const QString& appPath);
    // The installation as StartInstallation prepared it.
    explicit ClientStartup(InstallPaths paths);

    // Whether the first-boot wizard runs at all: the console never writes
    // the settings file, so it never runs one.
    bool WizardAllowed = true;

    // Main's steps from the empty battle template to the last database load.
    // `commandLine` is the program's argument text ("/install" runs the
    // wizard even when a settings file exists). False when the program must
    // end (a database warning, or the wizard closed early).
    bool Load(StartupView& view, const ReportTarget& report, const QString& commandLine);

    // "Reload Database": the three loads again, the status bar told of each.
    void ReloadDatabase(UserPort& user, const ReportTarget& report);

    const InstallPaths& Paths() const { return paths_; }
    ClientSettings& Settings() { return settings_; }
    const CardDatabase& Cards() const { return cards_; }
    const StatusDatabase& Statuses() const { return statuses_; }
    // The command line kept after start-up ("/install" is not kept); the
    // client dialog offers it as the server address.
    const QString& ConnectTarget() const { return connectTarget_; }

    // The session over the loaded installation; the startup must outlive it.
    std::unique_ptr<ClientCore> MakeCore(ClientCore::Ports ports);

    // The debug window's opening lines, written once it is loaded.
    static QStringList DebugIntroduction();
    // The chat log's first line.
    static QString ChatIntroduction();

private:
    InstallPaths paths_;
    ClientSettings settings_;
    CardDatabase cards_;
    StatusDatabase statuses_;
    QString connectTarget_;
};

} // namespace lumi

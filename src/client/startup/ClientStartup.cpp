/*
 * Runs the client's start-up in a fixed order and keeps what it loads. Load ensures the folders,
 * may run the first-boot wizard, reads the settings file, then loads the master, normal and status
 * databases in that order, putting a caption on the StartupView before each step. It stops at the
 * wizard or at the first load that answers MustEnd. ReloadDatabase repeats the three loads for a
 * running client. MakeCore builds the session from this object's paths, settings and databases.
 */
#include "client/startup/ClientStartup.h"

#include "common/Version.h"

namespace lumi {

// Order matters: CRLF is replaced before a lone CR or LF, so a Windows line break becomes one
// "[↓]", not two. For example "a\r\nb" gives "a[↓]b".
QString DebugWindowLine(QString text) {
    text.replace(QChar(0), QStringLiteral("◆"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("[↓]"));
    text.replace(u'\r', QStringLiteral("[↓]"));
    text.replace(u'\n', QStringLiteral("[↓]"));
    return text;
}

ClientStartup::ClientStartup(const QString& appPath)
    : paths_(InstallPaths::fromAppPath(AddDirSep(appPath))) {}

ClientStartup::ClientStartup(InstallPaths paths) : paths_(std::move(paths)) {}

bool ClientStartup::Load(StartupView& view, const ReportTarget& report, const QString& commandLine) {
    view.startupCaption(QStringLiteral("フィールド情報の初期化中..."));
    // The empty battle template is EmptyBattleData(), built where it is used.
    view.startupCaption(QStringLiteral("パスの検索中..."));
    EnsureInstallFolders(paths_);

    QString command = commandLine;
    // The wizard runs before LoadINISetting below, so the settings are read from the file the
    // wizard has just written.
    const bool install = command == QStringLiteral("/install");
    if (WizardAllowed && (install || !FileExists(paths_.SettingsFile))) {
        if (!view.runFirstBootWizard(paths_))
            return false;
    }
    // Clearing it here keeps "/install" out of connectTarget_, and so out of the server-address
    // field.
    if (install)
        command.clear();

    view.startupCaption(QStringLiteral("設定ファイルの読み込み中..."));
    settings_ = LoadINISetting(paths_.SettingsFile);
    view.startupCaption(QStringLiteral("マスターカードデータベースのロード中..."));
    // Only a MustEnd verdict stops start-up. The later databases then stay unloaded and
    // connectTarget_ keeps its previous value.
    if (cards_.LoadMasterlist(paths_.CardsPath, report) == LoadVerdict::MustEnd)
        return false;
    view.startupCaption(QStringLiteral("一般カードデータベースのロード中..."));
    if (cards_.LoadCardlist(paths_.CardsPath, report) == LoadVerdict::MustEnd)
        return false;
    view.startupCaption(QStringLiteral("ステータスデータベースのロード中..."));
    if (statuses_.LoadStatusList(paths_.StatePath, report) == LoadVerdict::MustEnd)
        return false;
    view.startupCaption(QStringLiteral("ロード完了"));
    // Set only once every load has passed.
    connectTarget_ = command;
    return true;
}

// Unlike Load, the verdicts are ignored. All three loads always run, and status slot 1 always ends
// with "Complete!".
void ClientStartup::ReloadDatabase(UserPort& user, const ReportTarget& report) {
    user.statusText(1, QStringLiteral("Loading MasterCard Database..."));
    cards_.LoadMasterlist(paths_.CardsPath, report);
    user.statusText(1, QStringLiteral("Loading NormalCard Database..."));
    cards_.LoadCardlist(paths_.CardsPath, report);
    user.statusText(1, QStringLiteral("Loading Status Database..."));
    statuses_.LoadStatusList(paths_.StatePath, report);
    user.statusText(1, QStringLiteral("Complete!"));
}

// The core is built from the members as they stand. Before a successful Load they hold no loaded
// settings or databases.
std::unique_ptr<ClientCore> ClientStartup::MakeCore(ClientCore::Ports ports) {
    return std::make_unique<ClientCore>(ports, paths_, settings_, cards_, statuses_);
}

// The empty strings become the blank lines around the version lines in the debug window.
QStringList ClientStartup::DebugIntroduction() {
    return {QStringLiteral("Luminaria Online ver.") + VersionText(),
            QStringLiteral("Public Beta Edition"),
            QString(),
            QStringLiteral("Zenith ver.1.10"),
            QStringLiteral("Falcon ver.1.13"),
            QStringLiteral("Walrus ver.1.13"),
            QString()};
}

QString ClientStartup::ChatIntroduction() {
    return QStringLiteral("Luminaria Online Version") + VersionText() +
           QStringLiteral("(Public Beta Edition)");
}

} // namespace lumi

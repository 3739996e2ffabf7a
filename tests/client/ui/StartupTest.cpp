// The client's start-up as both front ends run it: captions in order, the
// folders, the first-boot hook and "/install", the connect target, and the
// window opening the client dialog by itself for a target.

#include "WindowHarness.h"
#include "client/ui/Dialogs.h"
#include "client/ui/FieldView.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace lumi {
namespace {

// A start-up view that records each caption in order and counts wizard runs. finishWizard sets
// what the wizard reports; false stands for a wizard closed before finishing.
class RecordingView : public StartupView {
public:
    QStringList captions;
    int wizards = 0;
    bool finishWizard = true;
    void startupCaption(const QString& caption) override { captions.append(caption); }
    bool runFirstBootWizard(const InstallPaths& paths) override {
        ++wizards;
        return finishWizard;
    }
};

// Only the exact lowercase "/install" runs the wizard; "/INSTALL" is taken as a connect target
// instead. Empty input gives no target. The same seven captions appear in every case.
TEST(Startup, CommandLinesDecideWizardAndConnectTarget) {
    test::SampleInstallation inst;
    struct Case {
        QString commandLine;
        int wizards;
        QString target;
    };
    const Case cases[] = {
        {QString(), 0, QString()},
        {QStringLiteral("/install"), 1, QString()},
        {QStringLiteral("/INSTALL"), 0, QStringLiteral("/INSTALL")},
        {QStringLiteral("192.0.2.7"), 0, QStringLiteral("192.0.2.7")},
    };
    for (const Case& c : cases) {
        ClientStartup startup(inst.root);
        RecordingView view;
        test::ScriptedUser user;
        ASSERT_TRUE(startup.Load(view, ReportTarget{user}, c.commandLine));
        EXPECT_EQ(view.wizards, c.wizards) << c.commandLine.toStdString();
        EXPECT_EQ(startup.ConnectTarget(), c.target) << c.commandLine.toStdString();
        EXPECT_EQ(view.captions,
                  (QStringList{QStringLiteral("フィールド情報の初期化中..."),
                               QStringLiteral("パスの検索中..."),
                               QStringLiteral("設定ファイルの読み込み中..."),
                               QStringLiteral("マスターカードデータベースのロード中..."),
                               QStringLiteral("一般カードデータベースのロード中..."),
                               QStringLiteral("ステータスデータベースのロード中..."),
                               QStringLiteral("ロード完了")}));
    }
}

// An empty folder has no installation, so the wizard runs once and the listed folders are created.
// Load then fails on the missing card list with exactly one message.
TEST(Startup, FirstStartInAnEmptyFolder) {
    QTemporaryDir dir;
    RecordingView view;
    test::ScriptedUser user;
    user.expect(CardListMissingText, BoxResult::OK);
    ClientStartup startup(dir.path());
    EXPECT_FALSE(startup.Load(view, ReportTarget{user}, QString()));
    EXPECT_EQ(view.wizards, 1);
    for (const char* folder :
         {"system", "system/cards", "system/state", "system/rules", "system/documents", "deck",
          "StatBkup"})
        EXPECT_TRUE(QDir(dir.filePath(QString::fromLatin1(folder))).exists()) << folder;
    user.verify();

    // A wizard closed before it finished ends the start-up before any load.
    RecordingView closing;
    closing.finishWizard = false;
    test::ScriptedUser quiet;
    ClientStartup again(dir.path());
    EXPECT_FALSE(again.Load(closing, ReportTarget{quiet}, QString()));
    // The caption for reading the settings file must never appear, showing that loading stopped
    // right after the wizard.
    EXPECT_FALSE(closing.captions.contains(QStringLiteral("設定ファイルの読み込み中...")));
}

// With a connect target on the command line, attaching the window opens the client dialog by
// itself, with the host filled in. Cancelling it leaves the client out of server mode.
TEST(Startup, TheWindowOffersTheConnectTargetInTheClientDialog) {
    test::SampleInstallation inst;
    ClientStartup startup(inst.root);
    RecordingView view;
    test::ScriptedUser user;
    ASSERT_TRUE(startup.Load(view, ReportTarget{user}, QStringLiteral("192.0.2.7")));
    frmMain window(startup, user);
    MersenneRandom random(1);
    SystemClock clock;
    auto core = startup.MakeCore({window, window, window, random, clock, nullptr});
    QString shownHost;
    // Registered before attach(), because attach is what opens the modal dialog.
    test::onModal<frmConnection>([&](frmConnection* d) {
        shownHost = d->txtHost->text();
        QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    });
    window.attach(*core);
    ASSERT_TRUE(test::waitFor([&] { return !shownHost.isEmpty(); }));
    EXPECT_EQ(shownHost, QStringLiteral("192.0.2.7"));
    // The target is consumed once the dialog has shown it.
    EXPECT_TRUE(core->ConnectTarget.isEmpty()); // the dialog used it
    EXPECT_FALSE(core->State().ServerMode);
    // Before any battle the field shows the record as never filled.
    EXPECT_TRUE(window.picField->image() ==
                window.painter().RedrawField(BattleData{}, false, QColor(0xC0, 0xFF, 0xC0)));
    // Before any chat, the log holds only the version line.
    EXPECT_EQ(window.txtChatLog->toPlainText(),
              QStringLiteral("Luminaria Online Version0.54.0292(Public Beta Edition)"));
}

} // namespace
} // namespace lumi

// The settings dialog: every control from the settings file and back
// through OK, the settings file written and read again; Cancel; the hidden
// tabs and the SSTP tab by level; the colour and sound choices through
// Qt's own dialogs; a port that is not one.

#include "WindowHarness.h"
#include "client/ui/frmSetting.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace lumi {
namespace {

// Settings different from the defaults in every field the dialog edits.
ClientSettings unusualSettings() {
    // unusualSettings() is the reference both for the round trip through the file and for what OK
    // must produce from the edited controls.
    ClientSettings s;
    s.DefaultName = QStringLiteral("たろう");
    s.GetIPfromWeb = true;
    s.GetIPURL = QStringLiteral("http://example.org/ip.php");
    s.LobbyURL = QStringLiteral("http://example.org/lobby.php");
    s.AutoopenOnTurnstart = true;
    s.ManuallyTurnstart = true;
    s.TurnendFunction = true;
    s.DrawCheck = true;
    s.UsePalette = true;
    s.TurnEndReturn = true;
    s.AutoBackup = 2;
    s.AutoBackupSecurityLevel = 1;
    s.SSTPLevel = 2;
    s.SSTPPort = 9802;
    s.ChangeFieldColor = true;
    // The change lambda reaches this value by picking QColor(255, 0, 0) in the colour dialog, and
    // the later comparison with unusualSettings() requires that red gives 255.
    s.FieldColor = 255;
    s.FieldSign = true;
    s.OnJoin = QStringLiteral("/snd/join.wav");
    s.OnLeave = QStringLiteral("/snd/leave.wav");
    s.OnBattleStart = QStringLiteral("/snd/start.wav");
    s.OnBattleEnd = QStringLiteral("/snd/end.wav");
    s.OnTurnStart = QStringLiteral("/snd/turn.wav");
    s.MyMasterEnabled = true;
    s.MyMasterPath = QStringLiteral("/pic/me.bmp");
    return s;
}

// The round trip covers save, load, the dialog filling its controls, OK with no edits, then save
// and load again. Any field lost at any step breaks the final equality.
TEST(SettingWindow, OkWithoutChangesKeepsEverySettingThroughTheFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Lumiplay.ini"));
    ASSERT_TRUE(SaveINISetting(unusualSettings(), file));
    ClientSettings settings = LoadINISetting(file);
    ASSERT_EQ(settings, unusualSettings());

    test::ScriptedUser user;
    frmSetting dialog(settings, user);
    // The combo indices equal the stored numbers: AutoBackup 2 selects item 2 and SecurityLevel 1
    // selects item 1.
    EXPECT_EQ(dialog.cboGeneralAutoBackup->currentIndex(), 2);
    EXPECT_EQ(dialog.cboGeneralSecurityLevel->currentIndex(), 1);
    EXPECT_EQ(dialog.txtSSTPPort->text(), QStringLiteral("9802"));
    // SSTPLevel 2 shows as a ticked box; the TabsShownBySSTPLevel cases give the whole mapping.
    EXPECT_TRUE(dialog.chkSSTPEnable->isChecked());
    // The sound boxes run join, leave, battle start, battle end, turn start, so index 3 is
    // OnBattleEnd.
    EXPECT_EQ(dialog.txtSound[3]->text(), QStringLiteral("/snd/end.wav"));
    QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
    EXPECT_FALSE(dialog.Canceled);
    // OK wrote back into `settings`, the object the dialog was built on; that object is what gets
    // saved here.
    ASSERT_TRUE(SaveINISetting(settings, file));
    EXPECT_EQ(LoadINISetting(file), unusualSettings());
}

TEST(SettingWindow, OkTakesEveryControlAndCancelTakesNone) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Lumiplay.ini"));
    ClientSettings defaults;
    defaults.SSTPLevel = 1; // shows the SSTP tab, box not ticked
    ASSERT_TRUE(SaveINISetting(defaults, file));

    // Every control set as in unusualSettings().
    const auto change = [](frmSetting& d) {
        d.chkGeneralPremanual->setChecked(true);
        d.chkGeneralTurnstartopen->setChecked(true);
        d.chkGeneralTurnend->setChecked(true);
        d.chkGeneralDrawCheck->setChecked(true);
        d.chkGeneralUseControlPalette->setChecked(true);
        d.chkGeneralTrunEndReturn->setChecked(true);
        d.cboGeneralAutoBackup->setCurrentIndex(2);
        d.cboGeneralSecurityLevel->setCurrentIndex(1);
        d.txtConnectionDefaultname->setText(QStringLiteral("たろう"));
        d.chkConnectionAddrfromWeb->setChecked(true);
        d.txtConnectionAddrURL->setText(QStringLiteral("http://example.org/ip.php"));
        d.txtConnectionLobbyURL->setText(QStringLiteral("http://example.org/lobby.php"));
        d.chkViewChangefieldcolor->setChecked(true);
        // The handler is registered before the click that opens the modal colour dialog, since the
        // click does not return until the dialog closes.
        test::onModal<QColorDialog>([](QColorDialog* c) {
            c->setCurrentColor(QColor(255, 0, 0));
            c->accept();
        });
        QTest::mouseClick(d.picViewFieldColor, Qt::LeftButton);
        d.chkViewFieldSign->setChecked(true);
        const char* sounds[] = {"/snd/join.wav", "/snd/leave.wav", "/snd/start.wav", "/snd/end.wav",
                                "/snd/turn.wav"};
        for (int i = 0; i < 5; ++i)
            d.txtSound[size_t(i)]->setText(QString::fromLatin1(sounds[i]));
        // With SSTP level 1 loaded, ticking the box makes OK store level 2.
        d.chkSSTPEnable->setChecked(true);
        d.txtSSTPPort->setText(QStringLiteral("9802"));
        d.chkMymasterUse->setChecked(true);
        d.txtMymasterPath->setText(QStringLiteral("/pic/me.bmp"));
    };

    test::ScriptedUser user;
    {
        ClientSettings settings = LoadINISetting(file);
        frmSetting dialog(settings, user);
        EXPECT_TRUE(dialog.tabSetting->isTabVisible(5));
        EXPECT_FALSE(dialog.chkSSTPEnable->isChecked());
        change(dialog);
        QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
        EXPECT_TRUE(dialog.Canceled);
        EXPECT_EQ(settings, defaults);
    }
    {
        ClientSettings settings = LoadINISetting(file);
        frmSetting dialog(settings, user);
        change(dialog);
        // Esc is Cancel too.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.Canceled);
        EXPECT_EQ(settings, defaults);
    }
    // Only this third dialog is confirmed, so only this one may take the edited controls.
    ClientSettings settings = LoadINISetting(file);
    frmSetting dialog(settings, user);
    change(dialog);
    QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
    EXPECT_FALSE(dialog.Canceled);
    EXPECT_EQ(settings, unusualSettings());
    ASSERT_TRUE(SaveINISetting(settings, file));
    EXPECT_EQ(LoadINISetting(file), unusualSettings());
    // No message box may be left expected and unshown.
    user.verify();
}

// Tabs 3 and 6 stay hidden at every level. Tab 5 (SSTP) appears from level 1. When it is shown, a
// ticked box stores level 2 and an unticked one stores 1. At level 0 OK changes neither the level
// nor the port.
TEST(SettingWindow, TabsShownBySSTPLevel) {
    struct Case {
        int level;
        bool sstpTab;
        bool ticked;
        bool tickOnOk;
        int storedLevel;
    };
    const Case cases[] = {
        {0, false, false, true, 0}, // tab absent: OK leaves level and port alone
        {1, true, false, true, 2},
        {2, true, true, false, 1},
    };
    for (const Case& c : cases) {
        ClientSettings settings;
        settings.SSTPLevel = std::int16_t(c.level);
        settings.SSTPPort = 9900;
        test::ScriptedUser user;
        frmSetting dialog(settings, user);
        EXPECT_FALSE(dialog.tabSetting->isTabVisible(3));
        EXPECT_FALSE(dialog.tabSetting->isTabVisible(6));
        // The dialog always opens on the first tab.
        EXPECT_EQ(dialog.tabSetting->currentIndex(), 0);
        EXPECT_EQ(dialog.tabSetting->isTabVisible(5), c.sstpTab) << c.level;
        EXPECT_EQ(dialog.chkSSTPEnable->isChecked(), c.ticked) << c.level;
        dialog.chkSSTPEnable->setChecked(c.tickOnOk);
        dialog.txtSSTPPort->setText(QStringLiteral("1234"));
        dialog.cmdOK_Click();
        EXPECT_EQ(settings.SSTPLevel, c.storedLevel) << c.level;
        // The port is taken from the text box only when the SSTP tab is visible; otherwise 9900
        // stays.
        EXPECT_EQ(settings.SSTPPort, c.sstpTab ? 1234 : 9900) << c.level;
    }
}

// The texts cover empty, both ends just out of range (0 and 65536), a letter inside digits, and a
// negative number. Each one must be refused with the same message.
TEST(SettingWindow, PortThatIsNoPortIsRefused) {
    for (const char* text : {"", "0", "65536", "98o1", "-5"}) {
        ClientSettings settings;
        // Level 1 shows the SSTP tab, so the port box is validated.
        settings.SSTPLevel = 1;
        test::ScriptedUser user;
        user.expect(QStringLiteral("送信先ポートには 1 から 65535 までの数を入力してください。"),
                    BoxResult::OK);
        frmSetting dialog(settings, user);
        // A changed control that must not be taken shows that a refused port leaves every setting
        // untouched, not just the port.
        dialog.chkGeneralDrawCheck->setChecked(true);
        dialog.txtSSTPPort->setText(QString::fromLatin1(text));
        dialog.cmdOK_Click();
        EXPECT_TRUE(dialog.Canceled) << text;
        EXPECT_FALSE(settings.DrawCheck) << text;
        // After the refusal the SSTP tab is brought to the front.
        EXPECT_EQ(dialog.tabSetting->currentIndex(), 5) << text;
        user.verify();
    }
}

TEST(SettingWindow, ColourAndSoundChoicesCancelledChangeNothing) {
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("ding.wav"));
    // An empty file is enough, as the file dialog only has to select an existing path.
    QFile(wav).open(QIODevice::WriteOnly);
    ClientSettings settings;
    settings.OnTurnStart = QStringLiteral("old.wav");
    test::ScriptedUser user;
    frmSetting dialog(settings, user);

    test::onModal<QColorDialog>([](QColorDialog* c) {
        EXPECT_EQ(c->windowTitle(), QStringLiteral("フィールドの色"));
        // Default settings offer the field colour (0xC0, 0xFF, 0xC0).
        EXPECT_EQ(c->currentColor(), QColor(0xC0, 0xFF, 0xC0));
        c->setCurrentColor(Qt::blue);
        c->reject();
    });
    dialog.picViewFieldColor_Click();
    // Rejecting the colour dialog keeps the default, even though a colour was picked inside it.
    EXPECT_EQ(dialog.FieldColor(), DefaultFieldColor);

    test::onModal<QFileDialog>([](QFileDialog* f) { f->reject(); });
    QTest::mouseClick(dialog.cmdSound[4], Qt::LeftButton);
    EXPECT_EQ(dialog.txtSound[4]->text(), QStringLiteral("old.wav"));

    test::onModal<QFileDialog>([&](QFileDialog* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("サウンドを設定"));
        EXPECT_TRUE(f->nameFilters().join(u';').contains(QStringLiteral("*.wav")));
        f->setDirectory(dir.path());
        f->selectFile(wav);
        // QFileDialog overrides accept() as protected. Calling it through QDialog* compiles and
        // still reaches the override.
        static_cast<QDialog*>(f)->accept();
    });
    QTest::mouseClick(dialog.cmdSound[4], Qt::LeftButton);
    // The chosen path is shown with native separators, and OK stores it in that form.
    EXPECT_EQ(dialog.txtSound[4]->text(), QDir::toNativeSeparators(wav));
    dialog.cmdOK_Click();
    EXPECT_EQ(settings.OnTurnStart, QDir::toNativeSeparators(wav));
    // The rejected colour choice survives OK as the default.
    EXPECT_EQ(settings.FieldColor, DefaultFieldColor);
}

TEST(SettingWindow, CaptionsAndDescription) {
    ClientSettings settings;
    test::ScriptedUser user;
    frmSetting dialog(settings, user);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("設定"));
    const QStringList tabs{QStringLiteral("全般"),        QStringLiteral("接続/通信"),
                           QStringLiteral("表示"),        QStringLiteral("ショートカット"),
                           QStringLiteral("サウンド"),    QStringLiteral("SSTP"),
                           QStringLiteral("マイマスター")};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(dialog.tabSetting->tabText(i), tabs[i]);
    EXPECT_EQ(dialog.cboGeneralAutoBackup->itemText(2),
              QStringLiteral("インストール先\\StatBkup\\ の中に連番で保存する"));
    const QString text = SSTPDescriptionText();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Reference5:   そのルールでの最大HP\r\n")));
    const QStringList lines = text.split(CrLf);
    ASSERT_EQ(lines.size(), 26); // 25 lines and the empty text after the last CR LF
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[15], lines[11]);
    EXPECT_EQ(lines[17], lines[13]);
    // The text box shows the same text with each CR LF replaced by a single line feed.
    EXPECT_EQ(dialog.txtDescriptionSSTP->toPlainText(), QString(text).replace(CrLf, "\n"));
}

} // namespace
} // namespace lumi

// The first-boot wizard walked with clicks: the agreements, the file scan,
// the summary, the settings file it writes, cancelling; and the window
// program started without a settings file, from the wizard to the main
// window.

#include "WindowHarness.h"
#include "client/ui/WindowProgram.h"
#include "client/ui/frmFirstBoot.h"
#include "client/ui/frmMain.h"
#include "client/web/WebReader.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

namespace lumi {
namespace {

// A sample installation with the deck builder's program file beside it,
// so that the scan finds all ten entries.
class WizardInstallation : public test::SampleInstallation {
public:
    // Opening the deck builder's file for writing creates it empty, which is all the scan checks.
    // The settings file is removed so that each test starts without one and can check when the
    // wizard writes it.
    WizardInstallation() : paths(InstallPaths::fromAppPath(AddDirSep(root))) {
        QFile deckBuilder(root + QStringLiteral("/lumideck"));
        deckBuilder.open(QIODevice::WriteOnly);
        QFile::remove(paths.SettingsFile);
    }
    InstallPaths paths;
};

// The summary helpers return CRLF text, while the wizard's text boxes give back LF, so expected
// strings pass through here before a comparison.
QString plain(const QString& crlf) {
    return QString(crlf).replace(CrLf, QStringLiteral("\n"));
}

// Qt ignores a click on a disabled button, so the assertion makes such a case fail here, with the
// button's caption in the message, rather than at a later step.
void click(QAbstractButton* b) {
    ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

// Each agreement page opens with the disagree choice checked, so agree must be picked again on
// every visit before Next is enabled.
void agreeAndGoOn(frmFirstBoot& w) {
    w.optAgree->click();
    click(w.cmdNext);
}

// Walks both agreement pages and checks that Next follows the choice. A second agreement goes from
// step 1 straight to step 3, the scan on page 1 of picWiz, which runs on arrival.
TEST(FirstBoot, AgreementsMustBeAcceptedEachTime) {
    WizardInstallation inst;
    ClientSettings settings;
    test::ScriptedUser user;
    frmFirstBoot w(settings, inst.paths, user, nullptr);
    EXPECT_EQ(w.CurrentStep, 0);
    EXPECT_EQ(w.lblCaption->text(), QStringLiteral("ソフトウェアの使用条件"));
    EXPECT_TRUE(w.optNoagree->isChecked());
    EXPECT_FALSE(w.cmdNext->isEnabled());
    EXPECT_FALSE(w.cmdBack->isEnabled());
    // Next follows the radio buttons both ways: agreeing enables it, and going back to disagree
    // disables it again.
    w.optAgree->click();
    EXPECT_TRUE(w.cmdNext->isEnabled());
    w.optNoagree->click();
    EXPECT_FALSE(w.cmdNext->isEnabled());

    agreeAndGoOn(w);
    EXPECT_EQ(w.CurrentStep, 1);
    EXPECT_EQ(w.lblSubcaption->text(),
              QStringLiteral("このソフトウェアを使用するには、以下の条件に同意してください。"));
    EXPECT_TRUE(w.optNoagree->isChecked());
    EXPECT_FALSE(w.cmdNext->isEnabled());
    EXPECT_TRUE(w.cmdBack->isEnabled());

    agreeAndGoOn(w);
    EXPECT_EQ(w.CurrentStep, 3);
    EXPECT_EQ(w.picWiz->currentIndex(), 1);
    EXPECT_EQ(w.lblScanCaption->text(),
              QStringLiteral("ファイルは正しくセットアップされています。"));
    // Back from the scan goes to the release notice, which asks again.
    click(w.cmdBack);
    EXPECT_EQ(w.CurrentStep, 1);
    EXPECT_FALSE(w.cmdNext->isEnabled());
    EXPECT_TRUE(w.optNoagree->isChecked());
    // At step 0 Back is disabled, so the first page is the only one with no way back.
    click(w.cmdBack);
    EXPECT_EQ(w.CurrentStep, 0);
    EXPECT_FALSE(w.cmdBack->isEnabled());
}

// Each case hides one entry by renaming it with an ".off" suffix. The progress bar then stops at
// the 1-based position of that entry in FirstBootScanEntries, and the label shows its path. For
// example, state.dat missing leaves the bar at 9 and the label at entry [8] under SystemPath.
TEST(FirstBoot, ScanStopsAtTheFirstMissingEntry) {
    struct Case {
        const char* removed; // relative to the installation
        int stopsAt;
    };
    const Case cases[] = {
        {"lumideck", 1},
        {"system/basepic/field_b.bmp", 3},
        {"system/state/state.dat", 9},
        {"system/cards/*.lml", 10},
    };
    for (const Case& c : cases) {
        WizardInstallation inst;
        const QString removed = QString::fromLatin1(c.removed);
        QStringList gone;
        // The wildcard entry counts as missing only when no card file matches, so every .lml file
        // is renamed. The scan then stops at 10, the last entry.
        if (removed.endsWith(QLatin1String("*.lml"))) {
            QDir cards(inst.paths.CardsPath);
            for (const QString& f : cards.entryList({QStringLiteral("*.lml")}, QDir::Files)) {
                gone << cards.filePath(f);
                ASSERT_TRUE(cards.rename(f, f + QStringLiteral(".off")));
            }
        } else {
            gone << inst.root + u'/' + removed;
            ASSERT_TRUE(QFile::rename(gone[0], gone[0] + QStringLiteral(".off")));
        }
        ClientSettings settings;
        test::ScriptedUser user;
        frmFirstBoot w(settings, inst.paths, user, nullptr);
        // GoStep(3) skips the agreements and runs the scan at once.
        w.GoStep(3);
        EXPECT_EQ(w.lblScanCaption->text(),
                  QStringLiteral("以下のファイルが見つかりませんでした。"))
            << c.removed;
        EXPECT_EQ(w.pgbScanning->value(), c.stopsAt) << c.removed;
        EXPECT_EQ(
            w.lblScanningfile->text(),
            QDir::toNativeSeparators(inst.paths.SystemPath + FirstBootScanEntries()[c.stopsAt - 1]))
            << c.removed;
        // After a failed scan only Next is blocked; Rescan, Back and Cancel stay usable.
        EXPECT_FALSE(w.cmdNext->isEnabled());
        EXPECT_TRUE(w.cmdRescan->isEnabled());
        EXPECT_TRUE(w.cmdBack->isEnabled());
        EXPECT_TRUE(w.cmdCancel->isEnabled());

        // The files are restored before Rescan. A full pass then clears the file label and fills
        // the bar to 10.
        for (const QString& f : gone)
            ASSERT_TRUE(QFile::rename(f + QStringLiteral(".off"), f));
        click(w.cmdRescan);
        EXPECT_EQ(w.lblScanCaption->text(),
                  QStringLiteral("ファイルは正しくセットアップされています。"));
        EXPECT_EQ(w.lblScanningfile->text(), QString());
        EXPECT_EQ(w.pgbScanning->value(), 10);
        EXPECT_TRUE(w.cmdNext->isEnabled());
    }
}

// Returning from step 4 to step 3 scans again rather than keeping the earlier result. Deleting
// state.dat while on step 4 therefore shows as a stop at 9, with Next disabled.
TEST(FirstBoot, BackFromTheNameRunsTheScanAgain) {
    WizardInstallation inst;
    ClientSettings settings;
    test::ScriptedUser user;
    frmFirstBoot w(settings, inst.paths, user, nullptr);
    w.GoStep(3);
    click(w.cmdNext);
    EXPECT_EQ(w.CurrentStep, 4);
    EXPECT_EQ(w.lblCaption->text(), QStringLiteral("基本設定"));
    QFile::remove(inst.paths.StatePath + QStringLiteral("state.dat"));
    click(w.cmdBack);
    EXPECT_EQ(w.CurrentStep, 3);
    EXPECT_FALSE(w.cmdNext->isEnabled());
    EXPECT_EQ(w.pgbScanning->value(), 9);
}

TEST(FirstBoot, SummaryAndSettingsFileOfTheExample) {
    // The summary uses one heading per section, values indented by a full-width space, a blank
    // line between sections and CRLF after every line.
    EXPECT_EQ(FirstBootSummary(QStringLiteral("Taro"), QStringLiteral("セミオート"),
                               {QStringLiteral("コントロールパレットを使う"),
                                QStringLiteral("戦況オートバックアップを使う")}),
              QStringLiteral("お名前\r\n　Taro\r\n\r\n基本設定\r\n　セミオート\r\n\r\n"
                             "その他の設定\r\n　コントロールパレットを使う\r\n"
                             "　戦況オートバックアップを使う\r\n"));

    WizardInstallation inst;
    // The settings file was removed by the installation, so this loads from a missing file. The
    // wizard edits this object in place, and it is compared with the expected values at the end.
    ClientSettings settings = LoadINISetting(inst.paths.SettingsFile);
    test::ScriptedUser user;
    frmFirstBoot w(settings, inst.paths, user, nullptr);
    agreeAndGoOn(w);
    agreeAndGoOn(w);
    click(w.cmdNext);
    QTest::keyClicks(w.txtName, QStringLiteral("Taro"));
    w.optSetSemiAuto->click();
    click(w.cmdNext);
    EXPECT_EQ(w.CurrentStep, 5);
    // Item 0 starts checked; the saved UsePalette follows it. Checking item 5 as well gives the
    // summary's second option line and AutoBackup 1.
    EXPECT_EQ(w.lstOptions->item(0)->checkState(), Qt::Checked);
    w.lstOptions->item(5)->setCheckState(Qt::Checked);
    click(w.cmdNext);
    EXPECT_EQ(w.CurrentStep, 6);
    EXPECT_EQ(w.cmdNext->text(), QStringLiteral("完了"));
    EXPECT_EQ(w.txtSettingList->toPlainText(),
              plain(FirstBootSummary(QStringLiteral("Taro"), QStringLiteral("セミオート"),
                                     {QStringLiteral("コントロールパレットを使う"),
                                      QStringLiteral("戦況オートバックアップを使う")})));
    // Nothing is written until the final click on 完了.
    EXPECT_FALSE(QFile::exists(inst.paths.SettingsFile));
    click(w.cmdNext);
    EXPECT_TRUE(w.completed);
    EXPECT_EQ(w.result(), QDialog::Accepted);

    ClientSettings expected;
    expected.DefaultName = QStringLiteral("Taro");
    expected.UsePalette = true;
    expected.AutoBackup = 1;
    EXPECT_EQ(LoadINISetting(inst.paths.SettingsFile), expected);
    EXPECT_EQ(settings, expected);
}

// The preset and item 0 are set before the pages holding them are reached, so choices made on
// hidden pages must survive the walk. DrawCheck true and FieldColor 255 in the loaded settings
// must not reach the file.
TEST(FirstBoot, PresetsSetOnlyTheirOwnFlags) {
    struct Case {
        int preset; // 0 オールオート, 1 セミオート, 2 マニュアル
        bool autoopen, manually, turnend;
    };
    // Loaded: auto-open on, the others off; the option items all off.
    const Case cases[] = {{0, true, false, true}, {1, true, false, false}, {2, true, true, false}};
    for (const Case& c : cases) {
        WizardInstallation inst;
        ClientSettings loaded;
        loaded.AutoopenOnTurnstart = true;
        loaded.DrawCheck = true;
        loaded.FieldColor = 255;
        ClientSettings settings = loaded;
        test::ScriptedUser user;
        frmFirstBoot w(settings, inst.paths, user, nullptr);
        QRadioButton* presets[] = {w.optSetAllAuto, w.optSetSemiAuto, w.optSetManual};
        presets[c.preset]->click();
        w.lstOptions->item(0)->setCheckState(Qt::Unchecked);
        agreeAndGoOn(w);
        agreeAndGoOn(w);
        for (int step : {4, 5, 6}) {
            click(w.cmdNext);
            ASSERT_EQ(w.CurrentStep, step);
        }
        // Seven line breaks: three headings, the name line, the preset line and two blank lines.
        // That leaves no option line, so every option item ended unchecked.
        EXPECT_EQ(w.txtSettingList->toPlainText().count(u'\n'), 7) << c.preset;
        click(w.cmdNext);
        const ClientSettings saved = LoadINISetting(inst.paths.SettingsFile);
        EXPECT_EQ(saved.AutoopenOnTurnstart, c.autoopen) << c.preset;
        EXPECT_EQ(saved.ManuallyTurnstart, c.manually) << c.preset;
        EXPECT_EQ(saved.TurnendFunction, c.turnend) << c.preset;
        EXPECT_FALSE(saved.DrawCheck); // the option list decides
        EXPECT_FALSE(saved.UsePalette);
        // The loaded colour 255 is not kept; the file gets DefaultFieldColor.
        EXPECT_EQ(saved.FieldColor, DefaultFieldColor);
    }
}

// Cancel is tried on the first page, the scan and the summary. Each time the dialog is rejected
// with completed false and no settings file.
TEST(FirstBoot, CancelWritesNothing) {
    WizardInstallation inst;
    for (int step : {0, 3, 6}) {
        ClientSettings settings;
        test::ScriptedUser user;
        frmFirstBoot w(settings, inst.paths, user, nullptr);
        w.GoStep(step);
        click(w.cmdCancel);
        EXPECT_FALSE(w.completed);
        EXPECT_EQ(w.result(), QDialog::Rejected);
        EXPECT_FALSE(QFile::exists(inst.paths.SettingsFile));
    }
    // Closing the window with its close button counts as cancelling too.
    ClientSettings settings;
    test::ScriptedUser user;
    frmFirstBoot w(settings, inst.paths, user, nullptr);
    w.show();
    w.close();
    EXPECT_FALSE(w.completed);
    EXPECT_FALSE(QFile::exists(inst.paths.SettingsFile));
}

TEST(FirstBoot, WebAddressArrivesInTheOptionDescription) {
    WizardInstallation inst;
    test::AddressPage page("203.0.113.9");
    QtWebReader web;
    ClientSettings settings;
    test::ScriptedUser user;
    frmFirstBoot w(settings, inst.paths, user, &web);
    w.LookupURL = page.url(); // before the window's first event
    w.GoStep(5);
    // The item's centre is clicked in the viewport, as a user would select it, and selecting item
    // 1 starts the address lookup through the web reader.
    QTest::mouseClick(w.lstOptions->viewport(), Qt::LeftButton, {},
                      w.lstOptions->visualItemRect(w.lstOptions->item(1)).center());
    // waitFor keeps polling while events run, until the reply sets WebAddressFetched.
    ASSERT_TRUE(test::waitFor([&] { return w.WebAddressFetched; }));
    const QString description = w.txtSettingDescription->toPlainText();
    EXPECT_TRUE(description.startsWith(QStringLiteral("IPアドレスをWebサイトから収得する\n\n")));
    EXPECT_TRUE(description.contains(QStringLiteral("\nLMN 認識アドレス：") + w.LocalAddressText +
                                     QStringLiteral("\nWeb 収得アドレス：203.0.113.9\n\n")))
        << description.toStdString();
    // Moving to another row rebuilds the description from that row. For row 3 it matches the text
    // produced with both addresses empty.
    w.lstOptions->setCurrentRow(3);
    EXPECT_EQ(w.txtSettingDescription->toPlainText(),
              plain(FirstBootOptionDescription(3, QString(), QString())));
}

// Done when: with no settings file the program shows the wizard, writes
// the settings and opens the main window.
TEST(FirstBoot, ProgramWithoutSettingsFileRunsTheWizardThenTheMainWindow) {
    // The whole program runs with no settings file. onModal answers the wizard when it shows
    // modally, within 30 s, and a timer closes the main window once it appears so that
    // RunWindowProgram returns.
    WizardInstallation inst;
    bool wizardSeen = false;
    bool mainSeen = false;
    test::onModal<frmFirstBoot>(
        [&](frmFirstBoot* w) {
            wizardSeen = true;
            // With no lookup address, the wizard makes no web request during the walk.
            w->LookupURL.clear();
            w->optAgree->click();
            w->cmdNext->click();
            w->optAgree->click();
            w->cmdNext->click();
            // The two agreements, then Next past the scan to step 4; the name is typed; three more
            // clicks reach step 5, step 6 and 完了.
            w->cmdNext->click();
            w->txtName->setText(QStringLiteral("はじめて"));
            w->cmdNext->click();
            w->cmdNext->click();
            w->cmdNext->click();
        },
        30000);
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    // Every 50 ms the top-level windows are searched for a visible frmMain. After 60 s all windows
    // are closed, so a stuck run fails instead of hanging.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* main = qobject_cast<frmMain*>(top); main && main->isVisible()) {
                mainSeen = true;
                main->close();
                return;
            }
        }
        if (waited.elapsed() > 60000)
            for (QWidget* top : QApplication::topLevelWidgets())
                top->close();
    });
    poll.start(50);
    const int status = RunWindowProgram(inst.root, {});
    poll.stop();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(wizardSeen);
    EXPECT_TRUE(mainSeen);
    // The name typed in the wizard must be in the file the program wrote.
    EXPECT_EQ(LoadINISetting(inst.paths.SettingsFile).DefaultName, QStringLiteral("はじめて"));
}

} // namespace
} // namespace lumi

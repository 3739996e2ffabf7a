// The sample scripts of data/scripts run as a person would use them, and
// their windows are photographed for a person to look at.
#include "script/host/WindowHost.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace lumi;
using namespace lumi::test;

namespace {

std::string U(const QString& s) {
    return s.toStdString();
}

// LUMI_SAMPLE_DIR is a string macro given at build time; the adjacent literals join into one path.
QString sample(const char* name) {
    return QStringLiteral(LUMI_SAMPLE_DIR "/scripts/") + QLatin1String(name);
}

// The picture is only for looking at, so the result of the save is not checked and a failure does
// not fail the test.
void shoot(QWidget* window, const QString& name) {
    const QString folder = QDir::temp().filePath(QStringLiteral("kotodama-shots"));
    QDir().mkpath(folder);
    window->grab().toImage().save(QDir(folder).filePath(name));
}

struct SampleRun : WindowRun {
    // The poll is started before RunFile because RunFile does not return until the run stops.
    // whileWaiting then runs inside the script's wait, and DoStop ends the run.
    void runFile(const QString& file, std::function<void()> whileWaiting) {
        actOnceWaiting(std::move(whileWaiting));
        ktd.RunFile(file, system.number, 0);
    }
    // Only the names ボタン1 to ボタン30 are searched, in order; the first button whose text equals the
    // caption wins, and nullptr means none matched.
    QPushButton* button(const QString& caption) {
        for (int i = 1; i <= 30; ++i)
            if (auto* b = widget<QPushButton>(QStringLiteral("ボタン%1").arg(i)); b && b->text() == caption)
                return b;
        return nullptr;
    }
    void press(const QString& keys) {
        // Each character is one button caption, so a key string is pressed one button at a time.
        for (const QChar c : keys) {
            QPushButton* b = button(QString(c));
            // ASSERT_NE in a void helper leaves only press itself, so the caller's later steps
            // still run and read the display as it stands.
            ASSERT_NE(b, nullptr) << U(QString(c));
            QTest::mouseClick(b, Qt::LeftButton);
        }
    }
};

} // namespace

// Traced: 12 + 3 = gives 15; × 2 = goes on from that result, giving 30; C clears, then 7 ÷ 2 =
// gives 3.5; a digit typed after = starts a new number, and 9 − 4 − 1 = works left to right to
// give 4; C alone shows 0.
TEST(SampleScripts, CalculatorComputesWithItsButtons) {
    SampleRun r;
    QStringList shown;
    r.runFile(sample("calculator.ktd"), [&] {
        auto* display = r.widget<QLineEdit>(QStringLiteral("テキスト1"));
        ASSERT_NE(display, nullptr);
        r.press(QStringLiteral("12＋3＝"));
        shown << display->text();
        r.press(QStringLiteral("×2＝"));
        shown << display->text();
        r.press(QStringLiteral("Ｃ7÷2＝"));
        shown << display->text();
        r.press(QStringLiteral("9－4－1＝"));
        shown << display->text();
        r.press(QStringLiteral("Ｃ"));
        shown << display->text();
        shoot(r.host.mainWindow(), QStringLiteral("calculator.png"));
    });
    // The readings are joined with spaces, so a mismatch shows the whole sequence at once.
    EXPECT_EQ(U(shown.join(u' ')), U(QStringList{QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("3.5"),
                                  QStringLiteral("4"), QStringLiteral("0")}.join(u' ')));
    // Empty output means the sample printed nothing and reported no error.
    EXPECT_EQ(U(r.user.output), "");
}

TEST(SampleScripts, TurtleDrawsItsPicture) {
    SampleRun r;
    // Only exact pure colours are counted, against lower bounds, so other changes to the drawing
    // pass as long as each colour stays.
    int blue = 0, red = 0, green = 0;
    r.runFile(sample("turtle.ktd"), [&] {
        // The canvas is read inside the wait, after the sample has drawn and before the run stops.
        const QImage& image = r.host.mainWindow()->canvas()->image();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                blue += p == qRgb(0, 0, 255);
                red += p == qRgb(255, 0, 0);
                green += p == qRgb(0, 128, 0);
            }
        shoot(r.host.mainWindow(), QStringLiteral("turtle.png"));
    });
    EXPECT_GT(blue, 2000);
    EXPECT_GT(red, 500);
    EXPECT_GT(green, 300);
    EXPECT_EQ(U(r.user.output), "");
}

TEST(SampleScripts, EditorKeepsAListWithItsMenus) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("memo.txt"));
    SampleRun r;
    // singleShot with delay 0 runs once the dialog's own event loop has started, so accept()
    // closes the open modal dialog; with d as the context object, the call is dropped if the
    // dialog is destroyed first.
    r.host.onDialog = [&](QWidget* d) {
        QTimer::singleShot(0, d, [d, file] {
            // Both dialogs the sample opens here, for save and for open, are expected to be file
            // dialogs.
            auto* files = qobject_cast<QFileDialog*>(d);
            files->selectFile(file);
            static_cast<QDialog*>(files)->accept();
        });
    };
    QStringList afterDelete, afterOpen;
    QString label;
    r.runFile(sample("editor.ktd"), [&] {
        auto* text = r.widget<QLineEdit>(QStringLiteral("テキスト1"));
        auto* list = r.widget<QListWidget>(QStringLiteral("リスト1"));
        ASSERT_NE(text, nullptr);
        ASSERT_NE(list, nullptr);
        // Each item is typed into the text box and added with the button registered as 追加.
        for (const QString& item : {QStringLiteral("ねぎ"), QStringLiteral("かぶ"), QStringLiteral("いも")}) {
            text->setText(item);
            QTest::mouseClick(r.widget(QStringLiteral("追加")), Qt::LeftButton);
        }
        QMenuBar* bar = r.host.mainWindow()->menuBar();
        QMenu* fileMenu = bar->actions().at(0)->menu();
        QMenu* edit = bar->actions().at(1)->menu();
        // Row 1 is the second item, かぶ, so the delete leaves ねぎ and いも.
        list->setCurrentRow(1);
        edit->actions().at(1)->trigger(); // 削除
        for (int i = 0; i < list->count(); ++i)
            afterDelete << list->item(i)->text();
        shoot(r.host.mainWindow(), QStringLiteral("editor.png"));
        fileMenu->actions().at(1)->trigger(); // 保存
        // The list is emptied by hand before opening, so the items in afterOpen can only have come
        // from the saved file.
        list->clear();
        fileMenu->actions().at(0)->trigger(); // 開く
        for (int i = 0; i < list->count(); ++i)
            afterOpen << list->item(i)->text();
        // The label is read after the open, so its count reflects the reloaded list.
        label = r.widget<QLabel>(QStringLiteral("ラベル1"))->text();
    });
    EXPECT_EQ(afterDelete, (QStringList{QStringLiteral("ねぎ"), QStringLiteral("いも")}));
    EXPECT_EQ(afterOpen, afterDelete);
    EXPECT_EQ(U(label), U(QStringLiteral("2件のメモ")));
    EXPECT_EQ(U(r.user.output), "");
}

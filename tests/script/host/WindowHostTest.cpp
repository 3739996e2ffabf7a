// Script windows and objects: names, properties, events, menus, dialogs.
#include "script/host/KtdColours.h"
#include "script/host/WindowHost.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTableWidget>
#include <QTest>

using namespace lumi;
using namespace lumi::test;

namespace {

std::string U(const QString& s) {
    return s.toStdString();
}

} // namespace

// Ｉ holds 1, so ボタンＩ names the same button as the full-width ボタン１ and the ASCII ボタン1.
TEST(ScriptWindows, KindWordAndNumberNameOneObject) {
    WindowRun r;
    r.run({QStringLiteral("Ｉは　１"), QStringLiteral("ボタン１を　作る"),
           QStringLiteral("ボタン1の内容は　「はい」"),
           QStringLiteral("ボタンＩの内容を　表示"),
           QStringLiteral("ボタン１の名前を　表示")});
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("はい\nボタン1\n")));
    // The name printed and the registry key both use the ASCII digit.
    ASSERT_NE(r.widget<QPushButton>(QStringLiteral("ボタン1")), nullptr);
    EXPECT_EQ(U(r.widget<QPushButton>(QStringLiteral("ボタン1"))->text()), U(QStringLiteral("はい")));
}

TEST(ScriptWindows, ObjectsOfAnotherWindowAreKeyedByItsName) {
    WindowRun r;
    // Objects made while window 2 is in use are keyed with the window prefix, so the two ボタン１ stay
    // separate, and the bare name reaches the one in window 0.
    r.run({QStringLiteral("ウィンドウ２を　使う"), QStringLiteral("ボタン１を　作る"),
           QStringLiteral("ボタン１の内容は　「二」"), QStringLiteral("ウィンドウ０を　使う"),
           QStringLiteral("ボタン１を　作る"), QStringLiteral("ボタン１の内容は　「一」"),
           QStringLiteral("ウィンドウ２のボタン１の内容を　表示"),
           QStringLiteral("ボタン１の内容を　表示")});
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("二\n一\n")));
    EXPECT_NE(r.host.find(QStringLiteral("ウィンドウ2のボタン1")), nullptr);
    EXPECT_NE(r.host.find(QStringLiteral("ボタン1")), nullptr);
    // The two buttons sit in different top-level windows.
    EXPECT_NE(r.widget(QStringLiteral("ウィンドウ2のボタン1"))->window(),
              r.widget(QStringLiteral("ボタン1"))->window());
}

TEST(ScriptWindows, NamesGivenAtCreation) {
    WindowRun r;
    r.run({QStringLiteral("「決定」として　ボタンを　作る"),
           QStringLiteral("「決定」として　ボタンを　作る"),
           QStringLiteral("決定の内容は　「ＯＫ」"), QStringLiteral("決定の内容を　表示"),
           QStringLiteral("それの内容を　表示")});
    EXPECT_EQ(U(r.user.output),
              U(QStringLiteral("決定は、すでに使われています。\n［2行目　エラー番号0］\nＯＫ\nＯＫ\n")));
}

TEST(ScriptWindows, UnknownObjectsAndKinds) {
    WindowRun r;
    // Property reads of unknown objects are plain text; writes and 消 report.
    r.run({QStringLiteral("ボタン５の内容を　表示"), QStringLiteral("ボタン５の内容を「x」に変えろ"),
           QStringLiteral("ぶたを　作る"), QStringLiteral("ボタン５を　消す"),
           QStringLiteral("もし　ボタン５は　\"オブジェクト\"　なら　「ある」を表示"),
           QStringLiteral("ボタン５を　作る"),
           QStringLiteral("もし　ボタン５は　\"オブジェクト\"　なら　「ある」を表示")});
    EXPECT_EQ(U(r.user.output),
              U(QStringLiteral("ボタン５の内容\n"
                               "「ボタン５」と言うオブジェクトは見つかりません。\n［2行目　エラー番号104］\n"
                               "「ぶた」と言うオブジェクトはありません。\nオブジェクトを作成できません。\n"
                               "［3行目　エラー番号103］\n"
                               "消すオブジェクトが正しくありません。\n［4行目　エラー番号101］\nある\n")));
}

TEST(ScriptWindows, PropertiesOfTheMainKinds) {
    struct Case {
        // read names a different property to read back; left empty, the written property is read.
        QString kind, word, value, expected, read = {};
    };
    // The cases also show forms being changed on the way: the ASCII comma in 60,30 reads back as
    // 、, and the colour 赤 reads as &hFF0000.
    const QList<Case> cases = {
        {QStringLiteral("ボタン"), QStringLiteral("内容"), QStringLiteral("「押す」"), QStringLiteral("押す")},
        {QStringLiteral("テキスト"), QStringLiteral("内容"), QStringLiteral("「abc」"), QStringLiteral("abc")},
        {QStringLiteral("文章テキスト"), QStringLiteral("内容"), QStringLiteral("「a」＆改行＆「b」"), QStringLiteral("2"), QStringLiteral("行数")},
        {QStringLiteral("ラベル"), QStringLiteral("内容"), QStringLiteral("「見出し」"), QStringLiteral("見出し")},
        {QStringLiteral("リスト"), QStringLiteral("一覧"), QStringLiteral("「a」＆改行＆「b」＆改行＆「c」"), QStringLiteral("3"), QStringLiteral("数")},
        {QStringLiteral("選択リスト"), QStringLiteral("一覧"), QStringLiteral("「x、y」"), QStringLiteral("x\r\ny")},
        {QStringLiteral("チェック"), QStringLiteral("チェック"), QStringLiteral("1"), QStringLiteral("1")},
        {QStringLiteral("オプション"), QStringLiteral("チェック"), QStringLiteral("1"), QStringLiteral("1")},
        {QStringLiteral("横スクロールバー"), QStringLiteral("数字"), QStringLiteral("４０"), QStringLiteral("40")},
        {QStringLiteral("スライダ"), QStringLiteral("最大値"), QStringLiteral("５０"), QStringLiteral("50")},
        {QStringLiteral("プロセスバー"), QStringLiteral("数字"), QStringLiteral("30"), QStringLiteral("30")},
        {QStringLiteral("タイマー"), QStringLiteral("時間"), QStringLiteral("250"), QStringLiteral("250")},
        {QStringLiteral("ボタン"), QStringLiteral("位置"), QStringLiteral("10、20"), QStringLiteral("10、20")},
        {QStringLiteral("ボタン"), QStringLiteral("大きさ"), QStringLiteral("60,30"), QStringLiteral("60、30")},
        {QStringLiteral("ボタン"), QStringLiteral("有効"), QStringLiteral("0"), QStringLiteral("0")},
        {QStringLiteral("テキスト"), QStringLiteral("背景"), QStringLiteral("赤"), QStringLiteral("&hFF0000")},
        {QStringLiteral("ボタン"), QStringLiteral("情報"), QStringLiteral("「メモ」"), QStringLiteral("メモ")},
        {QStringLiteral("ボタン"), QStringLiteral("無い言葉"), QStringLiteral("1"), QStringLiteral("ボタン1の無い言葉")},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh run, so objects and errors do not carry over between cases.
        WindowRun r;
        r.run({c.kind + QStringLiteral("１を　作る"),
               c.kind + QStringLiteral("１の") + c.word + QStringLiteral("は　") + c.value,
               QStringLiteral("Ｒは　") + c.kind + QStringLiteral("１の") +
                   (c.read.isEmpty() ? c.word : c.read),
               QStringLiteral("Ｒを　表示")});
        QString expected = c.expected;
        // Output ends lines with \n, so the \r\n in an expected value is changed to match.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Reading an unknown property gives the written reference back as plain text, with the
        // full-width １ as written, so the expected text is rebuilt from the kind.
        if (c.word == QStringLiteral("無い言葉"))
            expected = c.kind + QStringLiteral("１の無い言葉");
        EXPECT_EQ(U(r.user.output), U(expected + QLatin1Char('\n')))
            << U(c.kind) << " " << U(c.word);
    }
}

TEST(ScriptWindows, ListItemsAddedAndDeleted) {
    WindowRun r;
    // Item numbers start at 1: deleting number 2 removes みかん, and selecting number 2 afterwards
    // picks ぶどう.
    r.run({QStringLiteral("リスト１を　作る"), QStringLiteral("「りんご」を　リスト１に　追加"),
           QStringLiteral("「みかん」を　リスト１に　追加"), QStringLiteral("「ぶどう」を　リスト１に　追加"),
           QStringLiteral("リスト１の２を　消す"), QStringLiteral("リスト１の一覧を　表示"),
           QStringLiteral("リスト１の番号は　２"), QStringLiteral("リスト１の内容を　表示")});
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("りんご\nぶどう\nぶどう\n")));
}

TEST(ScriptWindows, SubjectOfAbout) {
    WindowRun r;
    // Inside the ついて block a bare property word applies to テキスト１; after ついておわり, 内容 is plain text
    // again.
    r.run({QStringLiteral("テキスト１を　作る"), QStringLiteral("テキスト１に　ついて"),
           QStringLiteral("内容は　「話題」"), QStringLiteral("内容を　表示"),
           QStringLiteral("ついておわり"), QStringLiteral("内容を　表示")});
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("話題\n内容\n")));
    EXPECT_EQ(U(r.widget<QLineEdit>(QStringLiteral("テキスト1"))->text()), U(QStringLiteral("話題")));
}

// Button 1 has its own procedure and button 2 only matches the procedure for the whole kind;
// button 1 runs just the specific one, since the output has no どれか for it. これ names the clicked
// object.
TEST(ScriptWindows, ClickRunsTheMostSpecificProcedure) {
    WindowRun r;
    const QStringList script = {
        QStringLiteral("ボタン１を　作る"), QStringLiteral("ボタン２を　作る"),
        QStringLiteral("待機"), QStringLiteral("手順は　ボタン１をクリック"),
        QStringLiteral("「一番」を　表示"), QStringLiteral("これの名前を　表示"),
        QStringLiteral("終わり"), QStringLiteral("手順は　ボタンをクリック"),
        QStringLiteral("「どれか」を　表示"), QStringLiteral("終わり")};
    r.run(script, [&] {
        QTest::mouseClick(r.widget(QStringLiteral("ボタン1")), Qt::LeftButton);
        QTest::mouseClick(r.widget(QStringLiteral("ボタン2")), Qt::LeftButton);
    });
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("一番\nボタン1\nどれか\n")));
}

TEST(ScriptWindows, EventsOfTheMainKinds) {
    WindowRun r;
    const QStringList script = {
        QStringLiteral("テキスト１を　作る"), QStringLiteral("チェック１を　作る"),
        QStringLiteral("リスト１を　作る"), QStringLiteral("リスト１の一覧は　「a、b」"),
        QStringLiteral("横スクロールバー１を　作る"), QStringLiteral("待機"),
        QStringLiteral("手順は　テキスト１に入力"), QStringLiteral("テキスト１の内容を　表示"),
        QStringLiteral("終わり"), QStringLiteral("手順は　チェック１をクリック"),
        QStringLiteral("チェック１のチェックを　表示"), QStringLiteral("終わり"),
        QStringLiteral("手順は　リスト１をクリック"), QStringLiteral("リスト１の内容を　表示"),
        QStringLiteral("終わり"), QStringLiteral("手順は　横スクロールバー１をクリック"),
        QStringLiteral("横スクロールバー１の数字を　表示"), QStringLiteral("終わり"),
        QStringLiteral("手順は　ウィンドウでマウスのボタンを下げる"),
        QStringLiteral("押したボタン＆「:」＆マウスの横＆「,」＆マウスの縦を　表示"),
        QStringLiteral("終わり")};
    // The expected lines are, in order, the typed z, the check state 1 after the click, the second
    // list item b, the scroll bar value 10 after one page step, and button 2 of the right click at
    // canvas point (300, 200).
    r.run(script, [&] {
        QTest::keyClicks(r.widget(QStringLiteral("テキスト1")), QStringLiteral("z"));
        QTest::mouseClick(r.widget(QStringLiteral("チェック1")), Qt::LeftButton);
        auto* list = r.widget<QListWidget>(QStringLiteral("リスト1"));
        // List items take clicks through the viewport, so the centre of item 1's rectangle is
        // clicked there.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        r.widget<QScrollBar>(QStringLiteral("横スクロールバー1"))->triggerAction(
            QAbstractSlider::SliderPageStepAdd);
        QTest::mousePress(r.host.mainWindow()->canvas(), Qt::RightButton, {}, QPoint(300, 200));
    });
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("z\n1\nb\n10\n2:300,200\n")));
}

TEST(ScriptWindows, TimerRunsItsProcedure) {
    WindowRun r;
    // No whileWaiting is given, so nothing calls DoStop; the run ends only when the timer
    // procedure reaches 終了 on its third tick.
    r.run({QStringLiteral("タイマー１の時間は　10"), QStringLiteral("Ｎは　０"), QStringLiteral("待機"),
           QStringLiteral("手順は　タイマー１が時間になった"), QStringLiteral("Ｎは　Ｎ＋１"),
           QStringLiteral("もし　Ｎ＝３　なら　「三回」を表示"),
           QStringLiteral("もし　Ｎ＝３　なら　終了"), QStringLiteral("終わり")});
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("三回\n")));
}

TEST(ScriptWindows, CloseIsCancelledOnceByDoNotClose) {
    WindowRun r;
    bool visibleAfterFirst = false, visibleAfterSecond = true;
    // On the first close 回数 is 0, so 閉じない cancels it; the procedure then sets 回数 to 1, so the
    // second close goes through. Both closes print.
    r.run({QStringLiteral("回数は　０"), QStringLiteral("ボタン１を　作る"), QStringLiteral("待機"),
           QStringLiteral("手順は　ウィンドウを閉じる"), QStringLiteral("「閉じる?」を　表示"),
           QStringLiteral("もし　回数＝０　なら　閉じない"), QStringLiteral("回数は　１"),
           QStringLiteral("終わり")},
          [&] {
              r.host.mainWindow()->close();
              visibleAfterFirst = r.host.mainWindow()->isVisible();
              r.host.mainWindow()->close();
              // mainWindow() is checked for null before use, since the window may be gone after it
              // closes.
              visibleAfterSecond = r.host.mainWindow() && r.host.mainWindow()->isVisible();
          });
    EXPECT_TRUE(visibleAfterFirst);
    EXPECT_FALSE(visibleAfterSecond);
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("閉じる?\n閉じる?\n")));
    // Closing the last window ended the run.
    EXPECT_EQ(r.ktd.GetStatus(), 1);
}

TEST(ScriptWindows, MenusAreBuiltAndClicked) {
    WindowRun r;
    // 「-」 adds a separator, 「＞最近」 opens a submenu and 「＜」 ends it, so the file menu's actions are
    // 開く, the separator, 最近 and 終わる at indexes 0 to 3. The チェックする prefix is the only thing that
    // checks the edit menu's item.
    const QStringList script = {
        QStringLiteral("メニュー「ファイル」を　作る"), QStringLiteral("サブメニュー「開く」を　作る"),
        QStringLiteral("サブメニュー「-」を　作る"), QStringLiteral("サブメニュー「＞最近」を　作る"),
        QStringLiteral("サブメニュー「一」を　作る"), QStringLiteral("サブメニュー「＜」を　作る"),
        QStringLiteral("サブメニュー「終わる」を　作る"), QStringLiteral("メニュー「編集」を　作る"),
        QStringLiteral("サブメニュー「チェックする折り返し」を　作る"),
        QStringLiteral("メニューの終わるの有効は　０"), QStringLiteral("メニューの無いのチェックは　1"),
        QStringLiteral("待機"), QStringLiteral("手順は　ファイルの開くをクリック"),
        QStringLiteral("「開く」を　表示"), QStringLiteral("終わり"),
        QStringLiteral("手順は　ファイルの最近の一をクリック"), QStringLiteral("「一」を　表示"),
        QStringLiteral("終わり")};
    QStringList titles;
    bool endEnabled = true, wrapChecked = false;
    r.run(script, [&] {
        QMenuBar* bar = r.host.mainWindow()->menuBar();
        for (QAction* a : bar->actions())
            titles << a->text();
        QMenu* file = bar->actions().at(0)->menu();
        file->actions().at(0)->trigger();
        // Index 2 is the 最近 submenu, because the separator takes index 1.
        file->actions().at(2)->menu()->actions().at(0)->trigger();
        endEnabled = file->actions().at(3)->isEnabled();
        wrapChecked = bar->actions().at(1)->menu()->actions().at(0)->isChecked();
    });
    EXPECT_EQ(titles, (QStringList{QStringLiteral("ファイル"), QStringLiteral("編集")}));
    EXPECT_FALSE(endEnabled);
    EXPECT_TRUE(wrapChecked);
    EXPECT_EQ(U(r.user.output),
              U(QStringLiteral("無いのチェックと言うメニューの項目が見つかりませんでした。\n"
                               "メニュー項目名だけを指定してください。\n［11行目　エラー番号0］\n開く\n一\n")));
}

TEST(ScriptWindows, CommonDialogsAnswerThroughTheChoiceWindow) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    // The file is created empty so that the open dialog has an existing file to select.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    WindowRun r;
    int dialogs = 0;
    // File dialogs select the file and accept, colour dialogs pick #123456 and accept, and any
    // other dialog is rejected, which here is the font dialog.
    r.host.onDialog = [&](QWidget* d) {
        ++dialogs;
        QTimer::singleShot(0, d, [d, file] {
            if (auto* files = qobject_cast<QFileDialog*>(d)) {
                files->selectFile(file);
                static_cast<QDialog*>(files)->accept();
            } else if (auto* colours = qobject_cast<QColorDialog*>(d)) {
                colours->setCurrentColor(QColor(0x12, 0x34, 0x56));
                colours->accept();
            } else
                static_cast<QDialog*>(d)->reject();
        });
    };
    r.run({QStringLiteral("選択ウィンドウのフィルタは　「テキスト|*.txt|」"),
           QStringLiteral("開くファイルを　選択"), QStringLiteral("選択ウィンドウのファイル名を　表示"),
           QStringLiteral("選択ウィンドウのキャンセルを　表示"), QStringLiteral("色を　選択"),
           QStringLiteral("選択ウィンドウの色を　表示"), QStringLiteral("フォントを　選択"),
           QStringLiteral("選択ウィンドウのキャンセルを　表示"), QStringLiteral("ぶたを　選択"),
           QStringLiteral("選択ウィンドウのフィルタを　表示")});
    // Three dialogs open; the unknown choice ぶた reports error 106 without opening one.
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(U(r.user.output),
              U(file + QStringLiteral("\n0\n&h123456\n1\n「ぶた」は、選択できません。\n［9行目　エラー番号106］\n"
                                   "テキスト|*.txt|\n")));
}

TEST(ScriptWindows, ColourForms) {
    struct Case {
        QString written;
        QColor expected;
    };
    // Worked cases: the # form is a decimal number with red in the lowest byte, so #255 = 0x0000FF
    // is red and #16711680 = 0xFF0000 is blue. The eight-digit &h000000FF is also red, while the
    // six-digit &hFF0000 puts red first. 1 gives navy, and unknown names and 99 give black.
    const QList<Case> cases = {
        {QStringLiteral("赤"), QColor(255, 0, 0)},          {QStringLiteral("赤色"), QColor(255, 0, 0)},
        {QStringLiteral("あかいろ"), QColor(255, 0, 0)},    {QStringLiteral("12"), QColor(255, 0, 0)},
        {QStringLiteral("「&hFF0000」"), QColor(255, 0, 0)}, {QStringLiteral("「&h000000FF」"), QColor(255, 0, 0)},
        {QStringLiteral("「#255」"), QColor(255, 0, 0)},     {QStringLiteral("「#16711680」"), QColor(0, 0, 255)},
        {QStringLiteral("1"), QColor(0, 0, 128)},            {QStringLiteral("オレンジ"), QColor(255, 128, 0)},
        {QStringLiteral("「なにか」"), QColor(0, 0, 0)},      {QStringLiteral("99"), QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        WindowRun r;
        r.run({QStringLiteral("色は　") + c.written});
        // Both sides go through ktdcolour::text, so the comparison does not depend on how the
        // colour is formatted.
        EXPECT_EQ(U(r.host.drawingColour()), U(ktdcolour::text(c.expected))) << U(c.written);
    }
}

TEST(ScriptWindows, ExtensionComponentsComeFromPlugins) {
    WindowRun r;
    // The plugin folder must be set before the run, since the script loads the component on first
    // use.
    r.host.setPluginFolder(QStringLiteral(LUMI_BIN_DIR "/plugins/kotodama"));
    // Counting twice gives 2; after the count is set to 40, one more count gives 41. The mail
    // component is not found, so it reports error 603 with the class name it looked for.
    r.run({QStringLiteral("拡張オブジェクトKTDSample.Counterを　数える"),
           QStringLiteral("拡張オブジェクトKTDSample.Counterを　数える"),
           QStringLiteral("拡張オブジェクトKTDSample.Counterの数を　表示"),
           QStringLiteral("拡張オブジェクトKTDSample.Counterの数は　４０"),
           QStringLiteral("拡張オブジェクトKTDSample.Counterを　数える"),
           QStringLiteral("拡張オブジェクトKTDSample.Counterの数を　表示"),
           QStringLiteral("メールを　送る")});
    EXPECT_EQ(U(r.user.output),
              U(QStringLiteral("2\n41\n拡張コンポーネントの利用に失敗しました。\n"
                               "プログラム名([プロジェクト名].[クラス名])が正しいか確認してください。\n"
                               "KTDNet.MailClass\n［7行目　エラー番号603］\n")));
}

TEST(ScriptWindows, PrinterAndDriveObjects) {
    WindowRun r;
    // A4-style sizes are read back with an ASCII A5, a numeric size is kept as 70, and an unknown
    // printer setting 色 reports error 102; the drive check only needs a total size above 0.
    r.run({QStringLiteral("プリンタの用紙方向は　「横」"), QStringLiteral("プリンタの用紙方向を　表示"),
           QStringLiteral("プリンタの用紙サイズは　「Ａ５」"), QStringLiteral("プリンタの用紙サイズを　表示"),
           QStringLiteral("プリンタの用紙サイズは　７０"), QStringLiteral("プリンタの用紙サイズを　表示"),
           QStringLiteral("プリンタのモノクロは　「モノクロ」"), QStringLiteral("プリンタのモノクロを　表示"),
           QStringLiteral("プリンタの色を　表示"), QStringLiteral("ドライブＣのドライブ名を　表示"),
           QStringLiteral("もし　ドライブＣの合計サイズ＞０　なら　「ある」を表示")});
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("横\nA5\n70\n1\n「色」と言う設定は、ありません。\n"
                                                 "［9行目　エラー番号102］\n\n/\nある\n")));
}

TEST(ScriptWindows, FindAndReplaceWorksOnATextBox) {
    WindowRun r;
    QStringList seen;
    // The callback clicks the dialog's buttons directly. The text is abcABCabc with the cursor at
    // 0: the first find selects abc at 0, the second, ignoring case, finds ABC at 3, and then
    // matchCase is turned on.
    r.host.onDialog = [&](QWidget* d) {
        auto click = [d](const char* name) {
            d->findChild<QPushButton*>(QString::fromLatin1(name))->click();
        };
        auto* text = r.widget<QLineEdit>(QStringLiteral("テキスト1"));
        text->setCursorPosition(0); // the search starts after the selection
        click("findNext");
        seen << text->selectedText();
        click("findNext"); // case-insensitive: ABC
        seen << QString::number(text->selectionStart());
        d->findChild<QCheckBox*>(QStringLiteral("matchCase"))->setChecked(true);
        // With case matching, the selected ABC is not replaced and the next abc at 6 is selected
        // instead; the following replace turns it into x.
        click("replace"); // ABC is not abc: only finds the next
        seen << QString::number(text->selectionStart());
        click("replace");
        seen << text->text();
        // Replace all changes only the lowercase abc left at 0 and keeps ABC, giving xABCx.
        click("replaceAll");
        seen << text->text();
        click("close");
    };
    r.run({QStringLiteral("テキスト１を　作る"), QStringLiteral("テキスト１の内容は　「abcABCabc」"),
           QStringLiteral("「abc」を　「x」に　テキスト１から　置き換え"),
           QStringLiteral("「a」を　「b」に　ボタン１から　置き換え")});
    EXPECT_EQ(U(seen.join(u' ')), "abc 3 6 abcABCx xABCx");
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("すべて検索しました\n"
                                                 "オブジェクトを指定してください。\n［4行目　エラー番号105］\n")));
}

TEST(ScriptWindows, DroppedFilesAndKeysReachTheWindowProcedures) {
    WindowRun r;
    r.run({QStringLiteral("ボタン１を　作る"), QStringLiteral("待機"),
           QStringLiteral("手順は　ウィンドウドラッグ＆ドロップされた"), QStringLiteral("それを　表示"),
           QStringLiteral("終わり"), QStringLiteral("手順は　ウィンドウでＡを押す"),
           QStringLiteral("「Ａ」＆押したキーを　表示"), QStringLiteral("終わり"),
           QStringLiteral("手順は　ウィンドウでシフト＋Ｂを押す"), QStringLiteral("「シフトＢ」を　表示"),
           QStringLiteral("終わり")},
          [&] {
              KtdCanvas* canvas = r.host.mainWindow()->canvas();
              QMimeData files;
              files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/one.txt")),
                             QUrl::fromLocalFile(QStringLiteral("/tmp/two.txt"))});
              // The drag-enter is sent before the drop, as in a real drag, and each dropped path
              // is printed on its own line.
              QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
              QApplication::sendEvent(canvas, &enter);
              QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
              QApplication::sendEvent(canvas, &drop);
              // Key A prints its code, 65, and the shifted B goes to its own procedure, not to the
              // plain one.
              QTest::keyClick(canvas, Qt::Key_A);
              QTest::keyClick(canvas, Qt::Key_B, Qt::ShiftModifier);
          });
    EXPECT_EQ(U(r.user.output), "/tmp/one.txt\n/tmp/two.txt\nＡ65\nシフトＢ\n");
}

TEST(ScriptWindows, BrowserGoesBackAndForward) {
    QTemporaryDir dir;
    for (const char* name : {"one.html", "two.html"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("<html><head><title>") + name + "</title></head><body>x</body></html>");
    }
    WindowRun r;
    // The two pages have their file names as titles, so each title shows which page is loaded;
    // going back, going forward and going home read one, two and one.
    r.run({QStringLiteral("ブラウザ１を　作る"),
           QStringLiteral("ブラウザ１のアドレスは　「") + dir.filePath(QStringLiteral("one.html")) + QStringLiteral("」"),
           QStringLiteral("ブラウザ１のアドレスは　「") + dir.filePath(QStringLiteral("two.html")) + QStringLiteral("」"),
           QStringLiteral("ブラウザ１を　戻る"), QStringLiteral("ブラウザ１のタイトルを　表示"),
           QStringLiteral("ブラウザ１を　進む"), QStringLiteral("ブラウザ１のタイトルを　表示"),
           QStringLiteral("ブラウザ１を　ホームページ"), QStringLiteral("ブラウザ１のタイトルを　表示")});
    EXPECT_EQ(U(r.user.output), "one.html\ntwo.html\none.html\n");
}

TEST(ScriptWindows, PopupMenuAndStatusPanels) {
    WindowRun r;
    bool popupShown = false;
    r.run({QStringLiteral("メニュー「道具」を　作る"), QStringLiteral("サブメニュー「はさみ」を　作る"),
           QStringLiteral("ステータスバー１を　作る"), QStringLiteral("「二つ目」を　ステータスバー１に　追加"),
           QStringLiteral("ステータスバー１の１番目の内容は　「一つ目」"),
           QStringLiteral("ステータスバー１の２番目の内容を　表示"),
           QStringLiteral("ステータスバー１の内容を　表示"),
           QStringLiteral("ステータスバー１の３番目の内容は　「x」"), QStringLiteral("待機"),
           QStringLiteral("手順は　ウィンドウを右クリック"),
           QStringLiteral("「道具」を　20、30で　ポップアップメニュー"), QStringLiteral("終わり"),
           QStringLiteral("手順は　道具のはさみをクリック"), QStringLiteral("「切る」を　表示"),
           QStringLiteral("終わり")},
          [&] {
              QTest::mouseClick(r.host.mainWindow()->canvas(), Qt::RightButton);
              // The popup is the same menu as the first one in the menu bar, so its position and
              // items are checked there.
              QMenu* popup = r.host.mainWindow()->menuBar()->actions().at(0)->menu();
              popupShown = popup->isVisible() && popup->pos() == QPoint(20, 30);
              popup->actions().at(0)->trigger();
              // The popup is hidden after its item runs, so no open menu is left behind.
              popup->hide();
          });
    EXPECT_TRUE(popupShown);
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("二つ目\n一つ目\nパネルの番号を指定してください。\n"
                                                 "［8行目　エラー番号107］\n切る\n")));
}

TEST(ScriptWindows, ListViewItemsAndTableCells) {
    WindowRun r;
    // Reading the check gives 2, the number of the checked item. Table rows are comma-separated,
    // and ascending sort puts a,1 first. Cell row 2, column 1, counted from 1, is then the b of
    // b,2, and its background and bold apply to that cell.
    r.run({QStringLiteral("リストビュー１を　作る"), QStringLiteral("リストビュー１のチェックボックスは　1"),
           QStringLiteral("「りんご」を　リストビュー１に　追加"), QStringLiteral("「みかん」を　リストビュー１に　追加"),
           QStringLiteral("リストビュー１の２番目のチェックは　1"),
           QStringLiteral("リストビュー１のチェックを　表示"),
           QStringLiteral("リストビュー１の１番目の内容を　表示"),
           QStringLiteral("表１を　作る"), QStringLiteral("表１の一覧は　「b,2」＆改行＆「a,1」"),
           QStringLiteral("表１のソートは　「昇順」"), QStringLiteral("表１の一覧を　表示"),
           QStringLiteral("表１のセルの縦は　2"), QStringLiteral("表１のセルの横は　1"),
           QStringLiteral("表１のセルの背景色は　黄"), QStringLiteral("表１のセルの太字は　1")});
    EXPECT_EQ(U(r.user.output), "2\nりんご\na,1\nb,2\n");
    auto* table = r.widget<QTableWidget>(QStringLiteral("表1"));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->currentItem(), nullptr);
    EXPECT_EQ(U(table->currentItem()->text()), "b");
    EXPECT_EQ(table->currentItem()->background().color(), QColor(255, 255, 0));
    EXPECT_TRUE(table->currentItem()->font().bold());
}

TEST(ScriptWindows, RichTextSelectionFormats) {
    WindowRun r;
    // The selection start counts from 0, so start 1 with length 2 selects いう. Once the selection
    // moves to the first character, bold reads 0, since the format was applied only to いう.
    r.run({QStringLiteral("拡張テキスト１を　作る"), QStringLiteral("拡張テキスト１の内容は　「あいうえお」"),
           QStringLiteral("拡張テキスト１の選択スタートは　1"), QStringLiteral("拡張テキスト１の選択長さは　2"),
           QStringLiteral("拡張テキスト１の選択太字は　1"), QStringLiteral("拡張テキスト１の選択色は　赤"),
           QStringLiteral("拡張テキスト１の選択を　表示"), QStringLiteral("拡張テキスト１の選択太字を　表示"),
           QStringLiteral("拡張テキスト１の選択色を　表示"), QStringLiteral("拡張テキスト１の選択スタートは　0"),
           QStringLiteral("拡張テキスト１の選択長さは　1"), QStringLiteral("拡張テキスト１の選択太字を　表示")});
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("いう\n1\n&hFF0000\n0\n")));
}

TEST(ScriptWindows, ClearForgetsErrorsAndEmptiesObjects) {
    WindowRun r;
    // With errors ignored, the failed creation only stores its message, which prints inside the
    // brackets. クリア on errors empties the message, and on the list it removes every item, so the
    // count reads 0.
    r.run({QStringLiteral("エラーは　無視"), QStringLiteral("ぶたを　作る"),
           QStringLiteral("「[」＆エラーメッセージ＆「]」を　表示"), QStringLiteral("エラーを　クリア"),
           QStringLiteral("「[」＆エラーメッセージ＆「]」を　表示"), QStringLiteral("乱数を　クリア"),
           QStringLiteral("リスト１を　作る"), QStringLiteral("リスト１の一覧は　「a、b」"),
           QStringLiteral("リスト１を　クリア"), QStringLiteral("リスト１の数を　表示")});
    EXPECT_EQ(U(r.user.output), U(QStringLiteral("[「ぶた」と言うオブジェクトはありません。\n"
                                                 "オブジェクトを作成できません。]\n[]\n0\n")));
}

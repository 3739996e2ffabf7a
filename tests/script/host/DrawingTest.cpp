// The turtle and drawing, pictures and their filters, and screenshots of
// script windows.
#include "script/host/KtdImages.h"
#include "script/host/WindowHost.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace lumi;
using namespace lumi::test;

namespace {

// gtest can print std::string values in failure messages, so texts are compared and streamed as
// std::string.
std::string U(const QString& s) {
    return s.toStdString();
}

// A pixel counts as drawn when its grey level on the 0 to 255 scale is below 64, so the white
// background (255) never counts.
bool dark(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 64;
}

// Where screenshots of script windows go, for a person to look at.
QString shotFolder() {
    // mkpath also creates missing parents and succeeds if the folder already exists; its result is
    // not checked, so a folder that cannot be made only shows up when saving into it.
    const QString folder = QDir::temp().filePath(QStringLiteral("kotodama-shots"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// Traced from the centre (cx, cy) facing up: 100 steps reach (cx, cy − 100), the right turn and 50
// steps draw to (cx + 50, cy − 100), the 50 steps with the pen lifted move to (cx + 100, cy − 100)
// without drawing, and after a second right turn the 20 steps draw down to (cx + 100, cy − 80).
TEST(ScriptTurtle, LinesFollowHeadingAndPen) {
    WindowRun r;
    r.run({QStringLiteral("前へ　１００"), QStringLiteral("右へ　９０"), QStringLiteral("前へ　５０"),
           QStringLiteral("上げろ"), QStringLiteral("前へ　５０"), QStringLiteral("下げろ"),
           QStringLiteral("右へ　９０"), QStringLiteral("前へ　２０")});
    KtdCanvas* c = r.host.mainWindow()->canvas();
    const QImage& image = c->image();
    // The turtle starts at the canvas centre, and screen y grows downward, so moving up lowers y.
    const int cx = c->width() / 2, cy = c->height() / 2;
    // Up from the centre.
    for (int y : {cy - 1, cy - 50, cy - 99})
        EXPECT_TRUE(dark(image, cx, y)) << y;
    // Three pixels to the side of the line must stay white, so the default pen is narrower than
    // that.
    EXPECT_FALSE(dark(image, cx + 3, cy - 50));
    // Nothing is drawn below the start point, so the first move went up and not down.
    EXPECT_FALSE(dark(image, cx, cy + 5));
    // Right at the top.
    EXPECT_TRUE(dark(image, cx + 25, cy - 100));
    // cx + 49 is one pixel short of the end of the 50-step line, which checks that the line
    // reaches its end.
    EXPECT_TRUE(dark(image, cx + 49, cy - 100));
    // Pen up: no line from x + 50 to x + 100.
    EXPECT_FALSE(dark(image, cx + 75, cy - 100));
    // Pen down again, heading down.
    EXPECT_TRUE(dark(image, cx + 100, cy - 90));
    // The heading began at 90 and each right turn subtracted 90, giving −90, which is read back as
    // 270; headings are kept within 0 to 360.
    EXPECT_EQ(r.host.turtlePosition().toPoint(), QPoint(cx + 100, cy - 80));
    EXPECT_DOUBLE_EQ(r.host.heading(), 270);
}

// The −90 and 270 cases expect the same icon, 2180, so a heading is brought into 0 to 360 before
// its icon is chosen.
TEST(ScriptTurtle, DirectionIconsByHeading) {
    struct Case {
        double heading;
        int icon;
    };
    for (const Case& c : {Case{90, 101}, Case{0, 2090}, Case{180, 2270}, Case{270, 2180},
                          Case{75, 2015}, Case{-90, 2180}, Case{359, 2105}})
        EXPECT_EQ(turtleIconNumber(c.heading), c.icon) << c.heading;
}

// The fill starts at (20, 20), inside the red outline drawn from (10, 10) to (40, 30), and the
// blue point at (5, 5) is drawn after the colour changes, outside the shape.
TEST(ScriptTurtle, ShapesColourAndFill) {
    WindowRun r;
    r.run({QStringLiteral("色は　赤"), QStringLiteral("10、10から　40、30で　四角形"),
           QStringLiteral("位置は　20、20"), QStringLiteral("塗る"), QStringLiteral("色は　青"),
           QStringLiteral("5、5で　点")});
    const QImage& image = r.host.mainWindow()->canvas()->image();
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(255, 0, 0));
    // (30, 25) lies inside the rectangle and away from its outline, so it is red only if the fill
    // spread to it.
    EXPECT_EQ(QColor(image.pixel(30, 25)), QColor(255, 0, 0)); // filled inside
    // (60, 60) is outside the outline, so the fill stops at the red edge.
    EXPECT_EQ(QColor(image.pixel(60, 60)), QColor(Qt::white)); // outside stays
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(0, 0, 255));
}

// The same script runs once for PNG and once for BMP: it draws a red line along row 0 of picture 1
// from x 0 to 30, saves the picture, then loads the file into a new picture 2.
TEST(ScriptPictures, SaveAndLoadRoundTrip) {
    QTemporaryDir dir;
    for (const QString& name : {QStringLiteral("a.png"), QStringLiteral("a.bmp")}) {
        const QString file = dir.filePath(name);
        WindowRun r;
        r.run({QStringLiteral("ピクチャー１を　作る"), QStringLiteral("場所は　ピクチャー１"),
               QStringLiteral("色は　赤"), QStringLiteral("位置は　0、0"),
               QStringLiteral("30、0で　線"),
               QStringLiteral("ピクチャー１を　「") + file + QStringLiteral("」に　保存"),
               QStringLiteral("ピクチャー２を　作る"),
               QStringLiteral("ピクチャー２の絵は　「") + file + QStringLiteral("」")});
        // The file is read straight from disk, so the saved content is checked apart from the
        // script's own loader.
        QImage saved(file);
        ASSERT_FALSE(saved.isNull()) << U(name);
        EXPECT_EQ(QColor(saved.pixel(15, 0)), QColor(255, 0, 0));
        // The script wrote a full-width digit but the registry name uses ASCII 2, so object names
        // are stored with ASCII digits.
        auto* second = r.widget<KtdCanvas>(QStringLiteral("ピクチャー2"));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(QColor(second->image().pixel(15, 0)), QColor(255, 0, 0)) << U(name);
        // Row 5 lies off the line, so the loaded copy must keep the white background there.
        EXPECT_EQ(QColor(second->image().pixel(15, 5)), QColor(Qt::white)) << U(name);
    }
    WindowRun missing;
    missing.run({QStringLiteral("ピクチャー１を　作る"), QStringLiteral("ピクチャー１の絵は　「")
                 + dir.filePath(QStringLiteral("無い.png")) + QStringLiteral("」")});
    EXPECT_EQ(U(missing.user.output),
              U(dir.filePath(QStringLiteral("無い.png")) +
                QStringLiteral("が見つかりません。\n［2行目　エラー番号201］\n")));
    // A file that is not a PNG though named so.
    QFile bad(dir.filePath(QStringLiteral("bad.png")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    // The bytes are plain text, so the load fails as an unreadable PNG and not as a missing file.
    WindowRun broken;
    broken.run({QStringLiteral("ピクチャー１を　作る"),
                QStringLiteral("ピクチャー１の絵は　「") + bad.fileName() + QStringLiteral("」")});
    EXPECT_TRUE(broken.user.output.startsWith(QStringLiteral("PNGファイルの読み出しに失敗しました。")));
}

TEST(ScriptPictures, JpegQualitySettingChangesTheFile) {
    QTemporaryDir dir;
    // Each call writes its own file, named after the quality, from a fresh run. QFileInfo::size
    // gives 0 when the file was never written.
    auto saveAt = [&](int quality) {
        const QString file = dir.filePath(QStringLiteral("q%1.jpg").arg(quality));
        WindowRun r;
        r.run({QStringLiteral("JPEG圧縮率は　") + QString::number(quality),
               QStringLiteral("80、3、60で　枝"),
               QStringLiteral("ウィンドウ０を　「") + file + QStringLiteral("」に　保存")});
        return QFileInfo(file).size();
    };
    // Both saves draw the same picture, so a larger file at quality 95 than at 5 shows that the
    // setting reaches the JPEG encoder.
    const qint64 low = saveAt(5), high = saveAt(95);
    EXPECT_GT(low, 0);
    EXPECT_GT(high, low);
}

TEST(ScriptPictures, FiltersOnASmallPicture) {
    // A 2 × 2 picture with four known pixels keeps every filter result small enough to work out by
    // hand.
    QImage in(2, 2, QImage::Format_RGB32);
    in.setPixel(0, 0, qRgb(30, 60, 90));
    in.setPixel(1, 0, qRgb(255, 255, 255));
    in.setPixel(0, 1, qRgb(0, 0, 0));
    in.setPixel(1, 1, qRgb(200, 100, 0));
    // Grey is the plain mean of the channels: (30 + 60 + 90) / 3 = 60, and (200 + 100 + 0) / 3 =
    // 100.
    EXPECT_EQ(ktdimage::greyscale(in).pixel(0, 0), qRgb(60, 60, 60));
    EXPECT_EQ(ktdimage::greyscale(in).pixel(1, 1), qRgb(100, 100, 100));
    // Sepia: Y = 0.299·30 + 0.587·60 + 0.114·90 = 54.45 → 54.
    EXPECT_EQ(ktdimage::sepia(in).pixel(0, 0), qRgb(84, 54, 24));
    EXPECT_EQ(ktdimage::sepia(in).pixel(0, 1), qRgb(30, 0, 0));
    // Blur of a 2 × 2 picture: every pixel is the mean of all four.
    EXPECT_EQ(ktdimage::blur(in).pixel(0, 0), qRgb(121, 104, 86));
    // Each channel becomes 255 minus itself: 255 − (200, 100, 0) = (55, 155, 255).
    EXPECT_EQ(ktdimage::invert(in).pixel(1, 1), qRgb(55, 155, 255));
    // Mosaic averages the same four pixels but gives green 103 where blur gives 104, so mosaic
    // drops the fraction instead of rounding.
    EXPECT_EQ(ktdimage::mosaic(in, 2).pixel(1, 0), qRgb(121, 103, 86));
    // With true, the top-left pixel takes the white of (1, 0), a left–right flip; with false it
    // takes the black of (0, 1), a top–bottom flip.
    EXPECT_EQ(ktdimage::mirror(in, true).pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(ktdimage::mirror(in, false).pixel(0, 0), qRgb(0, 0, 0));
    // The top-left pixel moves to the top right, which fits a clockwise quarter turn.
    EXPECT_EQ(ktdimage::rotateQuarter(in).pixel(1, 0), qRgb(30, 60, 90));
    // Alpha 255 gives all of the second picture (the inverse of (30, 60, 90) is (225, 195, 165)),
    // and alpha 0 gives all of the first.
    EXPECT_EQ(ktdimage::blend(in, ktdimage::invert(in), 255).pixel(0, 0), qRgb(225, 195, 165));
    EXPECT_EQ(ktdimage::blend(in, ktdimage::invert(in), 0).pixel(0, 0), qRgb(30, 60, 90));
    // Channels above the middle move up and channels below it move down: 200 is held at 255, 100
    // falls to 72 and 0 stays 0.
    EXPECT_EQ(ktdimage::contrast(in, 100).pixel(1, 1), qRgb(255, 72, 0));
    // Emboss: grey, then 128 + (here − upper left), limited to 255.
    EXPECT_EQ(ktdimage::emboss(in).pixel(1, 1), qRgb(168, 168, 168));
    // A quarter turn of a square keeps its size, so no background border is added.
    EXPECT_EQ(ktdimage::rotate(in, 90, Qt::white).size(), QSize(2, 2));
    // A turned picture grows to hold its corners; the corners it uncovers
    // take the background.
    const QImage turned = ktdimage::rotate(in, 45, Qt::green);
    EXPECT_GT(turned.width(), 2);
    EXPECT_EQ(turned.pixel(0, 0), qRgb(0, 255, 0));
}

TEST(ScriptPictures, FilterCommandsWorkOnTheSurface) {
    WindowRun r;
    // The red background (255, 0, 0) turns grey at (255 + 0 + 0) / 3 = 85.
    r.run({QStringLiteral("背景は　赤"), QStringLiteral("ウィンドウ０を　白黒")});
    EXPECT_EQ(QColor(r.host.mainWindow()->canvas()->image().pixel(5, 5)), QColor(85, 85, 85));
}

TEST(ScriptScreens, ScreenshotsOfScriptWindows) {
    WindowRun r;
    r.run({QStringLiteral("タイトルは　「計算」"), QStringLiteral("ウィンドウ０の内容は　「計算」"),
           QStringLiteral("テキスト１を　作る"), QStringLiteral("ボタン１を　作る"),
           QStringLiteral("ボタン１の内容は　「＋」"), QStringLiteral("リスト１を　作る"),
           QStringLiteral("リスト１の一覧は　「いち、に、さん」"), QStringLiteral("チェック１を　作る"),
           QStringLiteral("メニュー「ファイル」を　作る"), QStringLiteral("サブメニュー「終わる」を　作る"),
           QStringLiteral("色は　青"), QStringLiteral("太さは　３"), QStringLiteral("60、3、70で　枝"),
           QStringLiteral("ウィンドウ０を　表示")});
    // The window gets a title, a text box, a button, a list, a check box and a menu with one item,
    // then it is drawn on and shown.
    KTDWindow* w = r.host.mainWindow();
    ASSERT_TRUE(w->isVisible());
    // grab() renders the widget into a pixmap, which works on the offscreen platform without a
    // screen.
    const QImage shot = w->grab().toImage();
    ASSERT_TRUE(shot.save(QDir(shotFolder()).filePath(QStringLiteral("window.png"))));
    // Only a lower bound on the width is checked; the picture itself is for a person to look at.
    EXPECT_GT(shot.width(), 300);
}

TEST(ScriptPictures, TransitionsEndOnThePictureOrTheBackground) {
    for (const QString& word : {QStringLiteral("フェードイン"), QStringLiteral("ストライプイン"),
                                QStringLiteral("ランダムスライド"), QStringLiteral("ランダムドット")}) {
        WindowRun r;
        // (0, 20) is on the left edge of the rectangle from (0, 0) to (50, 50), so it is red
        // whether or not the rectangle is filled.
        r.run({QStringLiteral("ピクチャー１を　作る"), QStringLiteral("場所は　ピクチャー１"),
               QStringLiteral("色は　赤"), QStringLiteral("位置は　0、0"), QStringLiteral("50、50で　四角形"),
               QStringLiteral("ピクチャー１を　") + word});
        // Whatever steps each transition goes through, the checked pixel must show the drawn
        // picture once the command returns.
        auto* c = r.widget<KtdCanvas>(QStringLiteral("ピクチャー1"));
        EXPECT_EQ(QColor(c->image().pixel(0, 20)), QColor(255, 0, 0)) << U(word);
    }
    WindowRun r;
    r.run({QStringLiteral("ピクチャー１を　作る"), QStringLiteral("場所は　ピクチャー１"),
           QStringLiteral("50、50で　四角形"), QStringLiteral("ピクチャー１を　フェードアウト")});
    // A fade-out ends on the white background, so the pixel drawn by the rectangle is white again
    // afterwards.
    EXPECT_EQ(QColor(r.widget<KtdCanvas>(QStringLiteral("ピクチャー1"))->image().pixel(0, 20)),
              QColor(Qt::white));
}

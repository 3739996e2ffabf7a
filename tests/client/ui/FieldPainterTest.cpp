// The field as RedrawField draws it: sprites checked pixel by pixel against
// the basepic and card bitmaps combined by the SRCERASE/SRCINVERT rule
// worked out here, and whole pictures from `lumiplay --render` compared
// exactly with golden PNG files kept beside this test.

#include "FieldStates.h"
#include "carddata/ClientSettings.h"
#include "carddata/InstallPaths.h"
#include "carddata/StatusList.h"
#include "client/engine/BattleState.h"
#include "client/paint/FieldPainter.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lumi {
namespace {

const QString Sample = QStringLiteral(LUMI_SAMPLE_DIR "/");
const QString Cards = Sample + QStringLiteral("system/cards/");
const QString Basepic = Sample + QStringLiteral("system/basepic/");
// Background passed both to RedrawField and to spriteAt: the expected pixels depend on it, so a
// test must give spriteAt the same colour it drew with.
const QColor Green(0xC0, 0xFF, 0xC0);

class FieldPainterTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a painter whose
    // pictures failed to load.
    void SetUp() override {
        ASSERT_TRUE(painter.PicturesLoad());
    }
    // Declared before painter on purpose: members are initialised in declaration order, and
    // painter's initialiser takes a reference to statuses.
    StatusDatabase statuses;
    FieldPainter painter{Sample + QStringLiteral("system/"), Cards, statuses};
};

// Where a sprite comes from: a bitmap file and the origins of its image
// and mask halves.
struct Source {
    // Both halves lie in this one file; image and mask are their top-left corners, and size
    // applies to each half.
    QString file;
    QPoint image;
    QPoint mask;
    QSize size;
};

// The expected screen after the mask (SRCERASE) and the image (SRCINVERT)
// over `background`: (mask AND NOT background) XOR image. With
// `textOnTop`, black pixels of the canvas are the texts printed over the
// sprite afterwards and are not compared.
::testing::AssertionResult spriteAt(const QImage& canvas, const Source& s, QPoint at,
                                    const QColor& background, bool textOnTop = false) {
    // Converting to RGB32 makes pixel() comparable with the canvas; an unreadable file gives a
    // null image, which is reported rather than compared.
    const QImage bitmap = QImage(s.file).convertToFormat(QImage::Format_RGB32);
    if (bitmap.isNull())
        return ::testing::AssertionFailure() << "cannot read " << s.file.toStdString();
    // The alpha byte is masked off here and on every pixel below, so only RGB values are compared.
    const QRgb bg = background.rgb() & 0xFFFFFF;
    for (int y = 0; y < s.size.height(); ++y)
        for (int x = 0; x < s.size.width(); ++x) {
            const QRgb mask = bitmap.pixel(s.mask + QPoint(x, y)) & 0xFFFFFF;
            const QRgb image = bitmap.pixel(s.image + QPoint(x, y)) & 0xFFFFFF;
            // Traced: where the mask pixel is 0 the expected pixel is the image pixel whatever the
            // background; where the mask is 0xFFFFFF it becomes the inverted background XORed with
            // the image.
            const QRgb want = (mask & ~bg & 0xFFFFFF) ^ image;
            const QRgb got = canvas.pixel(at + QPoint(x, y)) & 0xFFFFFF;
            // Only exactly black canvas pixels are excused under textOnTop; the first other
            // mismatch ends the check and reports its offset inside the sprite.
            if (got != want && !(textOnTop && got == 0))
                return ::testing::AssertionFailure()
                       << s.file.toStdString() << " at " << at.x() << "," << at.y() << ": pixel "
                       << x << "," << y << " is " << std::hex << got << ", expected " << want;
        }
    return ::testing::AssertionSuccess();
}

// The mask sits right after the image unless maskX says otherwise: sheet("hand.bmp", {7, 9}, 8)
// reads the mask from x 8 instead of x 7.
Source sheet(const char* file, QSize size, int maskX = -1) {
    return {Basepic + QString::fromLatin1(file), {0, 0}, {maskX < 0 ? size.width() : maskX, 0},
            size};
}
// A card bitmap's picture: row 0 own side, 32 the opponent's; column 0 or
// 64 (acted), the mask 32 to the right.
Source card(const QString& id, bool opponent, bool acted) {
    // Traced: an acted card on the opponent's side has its image at (64, 32) and its mask at (96,
    // 32).
    const QPoint origin(acted ? 64 : 0, opponent ? 32 : 0);
    return {Cards + id + QStringLiteral(".bmp"), origin, origin + QPoint(32, 0), {32, 32}};
}
Source substitute(bool opponent, bool acted) {
    // The empty id only builds a card-shaped layout; the file is replaced next with object.bmp,
    // which is read with the same origins.
    Source s = card(QString(), opponent, acted);
    s.file = Basepic + QStringLiteral("object.bmp");
    return s;
}

TEST_F(FieldPainterTest, MidBattleSpritesStandWhereTheFieldPlacesThem) {
    const QImage canvas = painter.RedrawField(test::MidBattle(), false, Green);
    // 337 by 217 is the canvas at scale 1; the x3 render below is checked against three times
    // these sides.
    ASSERT_EQ(canvas.size(), QSize(337, 217));
    const Source stone = sheet("stone.bmp", {7, 9});
    const Source blank = sheet("stone_blank.bmp", {7, 9});
    struct Case {
        const char* what;
        Source source;
        QPoint at;
        // Defaults to false, so only the status-bar cases excuse black text pixels.
        bool textOnTop = false;
    };
    const Case cases[] = {
        {"own master", card(QStringLiteral("MASTER002"), false, false), {151, 112}},
        {"opponent's master", card(QStringLiteral("MASTER004"), true, false), {151, 70}},
        {"own 1 open", card(QStringLiteral("AK001"), false, false), {109, 112}},
        {"own 2 face down", sheet("standby.bmp", {32, 32}), {193, 112}},
        {"own 3 acted", card(QStringLiteral("AK003"), false, true), {109, 154}},
        {"own 4 empty", sheet("field_a.bmp", {32, 32}), {193, 154}},
        {"opponent 1 without bitmap", substitute(true, false), {193, 70}},
        {"opponent 2 acted", card(QStringLiteral("KR006"), true, true), {109, 70}},
        {"opponent 3 face down", sheet("standby.bmp", {32, 32}), {193, 28}},
        {"opponent 4 empty", sheet("field_b.bmp", {32, 32}), {109, 28}},
        {"own 1 status bar", sheet("indicator.bmp", {48, 16}), {56, 128}, true},
        {"own 3 status bar", sheet("indicator.bmp", {48, 16}), {56, 170}, true},
        {"opponent 1 status bar", sheet("indicator.bmp", {48, 16}), {230, 86}, true},
        {"opponent 2 status bar", sheet("indicator.bmp", {48, 16}), {56, 86}, true},
        {"opponent's stones", stone, {300, 5}},
        {"own stones", stone, {5, 197}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(spriteAt(canvas, c.source, c.at, Green, c.textOnTop)) << c.what;

    // Counters: hand and deck icons one and two text heights from the stone.
    const int th = QFontMetrics(FieldPainter::CanvasFont()).height();
    // Own counters stack upward from the stone at y 197 and the opponent's downward from y 5, one
    // text height apart, so the expected places follow the canvas font.
    EXPECT_TRUE(spriteAt(canvas, sheet("hand.bmp", {7, 9}, 8), {300, th + 5}, Green));
    EXPECT_TRUE(spriteAt(canvas, sheet("deck.bmp", {7, 9}), {300, 2 * th + 5}, Green));
    EXPECT_TRUE(spriteAt(canvas, sheet("hand.bmp", {7, 9}, 8), {5, 197 - th}, Green));
    EXPECT_TRUE(spriteAt(canvas, sheet("deck.bmp", {7, 9}), {5, 197 - 2 * th}, Green));

    // The ten HP stones of each master, full up to its HP.
    const int hp = QFontMetrics(FieldPainter::CanvasFont()).horizontalAdvance(QStringLiteral("HP"));
    // Each stone is 7 pixels wide and starts 7 further right: i = 3 lies at hp + 20 on the top
    // row. The bottom row is full for stones 1 to 7 and blank for 8 to 10.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_TRUE(spriteAt(canvas, stone, {hp + 6 + 7 * (i - 1), 5}, Green)) << i;
        EXPECT_TRUE(spriteAt(canvas, i <= 7 ? stone : blank, {hp + 244 + 7 * (i - 1), 197}, Green))
            << i;
    }
}

TEST_F(FieldPainterTest, BeforeAnyBattleEveryStoneIsEmptyAndEveryAreaFree) {
    // A colour different from Green shows that the background follows the argument rather than a
    // fixed value.
    QColor chosen(0x40, 0x80, 0xC0);
    const QImage canvas = painter.RedrawField(test::BeforeAnyBattle(), false, chosen);
    const Source blank = sheet("stone_blank.bmp", {7, 9});
    const int hp = QFontMetrics(FieldPainter::CanvasFont()).horizontalAdvance(QStringLiteral("HP"));
    for (int i = 1; i <= 10; ++i) {
        EXPECT_TRUE(spriteAt(canvas, blank, {hp + 6 + 7 * (i - 1), 5}, chosen)) << i;
        EXPECT_TRUE(spriteAt(canvas, blank, {hp + 244 + 7 * (i - 1), 197}, chosen)) << i;
    }
    // Areas 1 to 4 show field_a and areas 6 to 9 show field_b; the masters' areas are checked
    // separately below.
    for (int area : {1, 2, 3, 4})
        EXPECT_TRUE(spriteAt(canvas, sheet("field_a.bmp", {32, 32}),
                             FieldPainter::AreaPicture(area), chosen))
            << area;
    for (int area : {6, 7, 8, 9})
        EXPECT_TRUE(spriteAt(canvas, sheet("field_b.bmp", {32, 32}),
                             FieldPainter::AreaPicture(area), chosen))
            << area;
    // No master was ever chosen: both show the substitute picture.
    EXPECT_TRUE(spriteAt(canvas, substitute(false, false), {151, 112}, chosen));
    EXPECT_TRUE(spriteAt(canvas, substitute(true, false), {151, 70}, chosen));
    // The background is the colour given (SetSetting's choice).
    EXPECT_EQ(canvas.pixelColor(336, 216), chosen);
}

TEST_F(FieldPainterTest, SignsAppearOnlyWhenAskedFor) {
    const BattleData d = test::MidBattle();
    const QImage plain = painter.RedrawField(d, false, Green);
    const QImage signs = painter.RedrawField(d, true, Green);
    // Scans an 8 by 12 box from p, cut off at the last canvas row, and stops at the first pixel
    // that differs between the two pictures.
    const auto differsNear = [&](QPoint p) {
        for (int y = p.y(); y < p.y() + 12 && y < 217; ++y)
            for (int x = p.x(); x < p.x() + 8; ++x)
                if (plain.pixel(x, y) != signs.pixel(x, y))
                    return true;
        return false;
    };
    // Every listed box must change when signs are asked for; one unchanged box fails on its own,
    // with its point printed.
    for (QPoint p : {QPoint(163, 144), QPoint(121, 144), QPoint(205, 186), QPoint(163, 60),
                     QPoint(121, 18)})
        EXPECT_TRUE(differsNear(p)) << p.x() << "," << p.y();
}

TEST(FieldGeometry, HitRectanglesIncludeBothEnds) {
    struct Case {
        QPoint pixel;
        int area;
    };
    // AreaAt includes both edges of each 32-pixel square: area 0 covers x 151 to 182, so 150 and
    // 183 both give -1.
    const Case cases[] = {
        {{151, 112}, 0}, {{182, 143}, 0}, {{183, 143}, -1}, {{150, 112}, -1},
        {{109, 112}, 1}, {{140, 143}, 1}, {{224, 143}, 2},  {{140, 185}, 3},
        {{193, 185}, 4}, {{182, 101}, 5}, {{224, 70}, 6},   {{109, 101}, 7},
        {{224, 28}, 8},  {{140, 59}, 9},  {{141, 59}, -1},  {{0, 0}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldPainter::AreaAt(c.pixel), c.area) << c.pixel.x() << "," << c.pixel.y();
}

// ---- lumiplay --render against the golden pictures

struct Rendered {
    // -1 until the process result is filled in.
    int exitCode = -1;
    QByteArray err;
    QByteArray out;
};

Rendered render(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(LUMI_BIN_DIR "/lumiplay"), QStringList{QStringLiteral("--render")} + args);
    // The outputs are read only after the wait, so stderr and stdout hold everything the process
    // wrote up to then.
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardError(), p.readAllStandardOutput()};
}

QString writeState(const QTemporaryDir& dir, const QString& name, const BattleData& data) {
    // The path is returned whether or not the write succeeded.
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(WriteBattleState(data));
    return path;
}

// Compares with tests/client/ui/golden/NAME; LUMI_UPDATE_GOLDEN=1 writes it.
void expectGolden(const QString& png, const QString& name) {
    const QString golden = QStringLiteral(LUMI_SOURCE_DIR "/tests/client/ui/golden/") + name;
    const QImage got(png);
    ASSERT_FALSE(got.isNull()) << png.toStdString();
    // When the variable is set, the new picture is saved as the golden one before it is read back,
    // so this comparison matches itself.
    if (qEnvironmentVariableIsSet("LUMI_UPDATE_GOLDEN"))
        got.save(golden);
    const QImage want(golden);
    ASSERT_FALSE(want.isNull()) << golden.toStdString();
    ASSERT_EQ(got.size(), want.size()) << name.toStdString();
    // Both sides are converted to RGB32 so that a difference in PNG pixel format does not count;
    // the comparison is exact, pixel for pixel.
    EXPECT_TRUE(got.convertToFormat(QImage::Format_RGB32) ==
                want.convertToFormat(QImage::Format_RGB32))
        << name.toStdString() << " differs from the golden picture";
}

TEST(RenderCommand, DrawsSavedBattlesLikeTheGoldenPictures) {
    QTemporaryDir dir;
    struct Case {
        const char* golden;
        BattleData data;
        QStringList options;
    };
    const Case cases[] = {
        {"before-battle.png", test::BeforeAnyBattle(), {}},
        {"mid-battle.png", test::MidBattle(), {}},
        {"mid-battle-signs.png", test::MidBattle(), {QStringLiteral("--sign")}},
        {"mid-battle-x3.png", test::MidBattle(), {QStringLiteral("--scale"), QStringLiteral("3")}},
    };
    for (const Case& c : cases) {
        // Each case writes its own state file, named after its golden picture, into the shared
        // temporary directory.
        const QString state = writeState(dir, QString::fromLatin1(c.golden) + ".lms", c.data);
        const QString out = dir.filePath(QString::fromLatin1(c.golden));
        const Rendered r = render(QStringList{state, out, QStringLiteral("--root"),
                                              QStringLiteral(LUMI_SAMPLE_DIR)} +
                                  c.options);
        ASSERT_EQ(r.exitCode, 0) << c.golden << ": " << r.err.toStdString();
        // A successful render writes nothing to stdout; errors go to stderr, which is shown on
        // failure.
        EXPECT_TRUE(r.out.isEmpty());
        expectGolden(out, QString::fromLatin1(c.golden));
    }
    // The picture is the painter's, enlarged without smoothing.
    const QImage one(dir.filePath(QStringLiteral("mid-battle.png")));
    const QImage three(dir.filePath(QStringLiteral("mid-battle-x3.png")));
    // 1011 by 651 is three times 337 by 217.
    ASSERT_EQ(three.size(), QSize(1011, 651));
    // Ties --scale 3 to FieldPainter::Scaled applied to the scale-1 picture, which also needs the
    // mid-battle case above to have run first.
    EXPECT_TRUE(FieldPainter::Scaled(one, 3) == three);
}

TEST(RenderCommand, UsesTheFieldColourOfTheSettings) {
    QTemporaryDir dir;
    // A copy of the installation whose settings choose another colour.
    const QString root = dir.filePath(QStringLiteral("inst"));
    // The cp command copies the whole sample installation so the settings can be changed without
    // touching the shared sample.
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"),
                                                       QStringLiteral(LUMI_SAMPLE_DIR), root}),
              0);
    QFile settings(root + QStringLiteral("/Lumiplay.ini"));
    // Truncate discards the copied settings, leaving only the two field-colour keys written next.
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[View]\r\nChangeFieldColor=1\r\nFieldColor=16711680\r\n");
    settings.close();
    const QString state = writeState(dir, QStringLiteral("s.lms"), test::BeforeAnyBattle());
    const QString out = dir.filePath(QStringLiteral("s.png"));
    ASSERT_EQ(render({state, out, QStringLiteral("--root"), root}).exitCode, 0);
    // The bottom-right canvas pixel, (336, 216), is where this test reads the background.
    EXPECT_EQ(QImage(out).pixelColor(336, 216), QColor(0, 0, 255)); // &H00FF0000& is blue
}

TEST(RenderCommand, RefusesDamagedFilesAndBadArgumentsWithoutWriting) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.png"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.lms"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Only the first 40 bytes of a valid state are kept, producing a damaged file.
        f.write(WriteBattleState(test::MidBattle()).left(40));
    }
    struct Case {
        QStringList args;
        int exitCode;
        const char* inError;
    };
    const QString root = QStringLiteral(LUMI_SAMPLE_DIR);
    // Exit code 1 is for files that cannot be loaded and 2 for bad arguments; each case expects
    // its fragment in stderr.
    const Case cases[] = {
        {{damaged, out, "--root", root}, 1, "frmMain.mnuBattleLoadLMS_Click"},
        {{dir.filePath("missing.lms"), out, "--root", root}, 1, "パス名が無効です。"},
        {{damaged}, 2, "usage"},
        {{damaged, out, "--scale", "0"}, 2, "--scale"},
        {{damaged, out, "--bogus"}, 2, "--bogus"},
    };
    for (const Case& c : cases) {
        const Rendered r = render(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.inError)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // Checked after every case, so no failing run may create the output file.
        EXPECT_FALSE(QFile::exists(out));
    }
}

} // namespace
} // namespace lumi

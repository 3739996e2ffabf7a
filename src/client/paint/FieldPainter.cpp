/*
 * Builds one sprite sheet from the basepic bitmaps and then paints the battle field from it.
 * PicturesLoad pastes every file onto the white sheet at its fixed place, so it must run before
 * any sprite is drawn, or the sprites come out of blank sheet. Sprites and card pictures are all
 * drawn by maskedCopy, which takes an image and a mask rectangle of the same size and combines
 * both with what is already on the canvas. RedrawField paints the whole field from BattleData: the
 * opponent's master HP and counters at the top, the ten areas in the middle, and the own master HP
 * and counters at the bottom.
 */
#include "client/paint/FieldPainter.h"

#include "carddata/ClientSettings.h"
#include "carddata/InstallPaths.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <array>

namespace lumi {

namespace {

// Image and mask are two same-sized rectangles on the sheet, with the mask to the right of the
// image.
struct SpriteArea {
    QPoint image;
    QPoint mask;
    QSize size;
};

// Gives the sheet rectangles for each sprite; for example, Stone takes its image at (0,0) and its
// mask at (7,0), each 7x9. An enum value not listed gives an all-zero area.
SpriteArea areaOf(FieldPainter::Sprite sprite) {
    switch (sprite) {
    case FieldPainter::Sprite::Stone:
        return {{0, 0}, {7, 0}, {7, 9}};
    case FieldPainter::Sprite::StoneBlank:
        return {{14, 0}, {21, 0}, {7, 9}};
    case FieldPainter::Sprite::Hand:
        return {{28, 0}, {36, 0}, {7, 9}};
    case FieldPainter::Sprite::Deck:
        return {{43, 0}, {50, 0}, {7, 9}};
    case FieldPainter::Sprite::FieldOwn:
        return {{0, 9}, {32, 9}, {32, 32}};
    case FieldPainter::Sprite::FieldEnemy:
        return {{64, 9}, {96, 9}, {32, 32}};
    case FieldPainter::Sprite::Standby:
        return {{192, 9}, {224, 9}, {32, 32}};
    case FieldPainter::Sprite::Indicator:
        return {{0, 41}, {48, 41}, {48, 16}};
    }
    return {};
}

// The basepic files and where each is painted on the sheet.
struct SheetFile {
    const char* name;
    QPoint at;
};
// Each file is painted with its top-left corner at its point, so its image and mask halves land
// where areaOf looks for them. For example, field_a.bmp at (0,9) supplies FieldOwn's image at
// (0,9) and its mask at (32,9). No sprite in areaOf reads object.bmp at (0,57).
constexpr std::array<SheetFile, 9> SheetFiles{{
    {"stone.bmp", {0, 0}},
    {"stone_blank.bmp", {14, 0}},
    {"hand.bmp", {28, 0}},
    {"deck.bmp", {43, 0}},
    {"field_a.bmp", {0, 9}},
    {"field_b.bmp", {64, 9}},
    {"standby.bmp", {192, 9}},
    {"indicator.bmp", {0, 41}},
    {"object.bmp", {0, 57}},
}};

// The sheet's size: 4815 x 3015 twips.
constexpr QSize SheetSize{321, 201};

// Places of a monster area's pictures and texts (Part of the field layout):
// card picture, status bar, right end and y of the status marks, "Lv" text.
struct AreaLayout {
    QPoint picture;
    QPoint bar;
    int marksRight;
    int marksY;
    QPoint level;
};
// Own areas 1..4, then the opponent's 1..4.
constexpr std::array<AreaLayout, 4> OwnAreas{{
    {{109, 112}, {56, 128}, 101, 118, {59, 131}},
    {{193, 112}, {230, 128}, 275, 118, {233, 131}},
    {{109, 154}, {56, 170}, 101, 160, {59, 173}},
    {{193, 154}, {230, 170}, 275, 160, {233, 173}},
}};
// Enemy area 1 sits at (193,70), diagonally across from own area 1 at (109,112), so each side's
// numbering runs from its own point of view.
constexpr std::array<AreaLayout, 4> EnemyAreas{{
    {{193, 70}, {230, 86}, 275, 76, {233, 89}},
    {{109, 70}, {56, 86}, 101, 76, {59, 89}},
    {{193, 28}, {230, 44}, 275, 34, {233, 47}},
    {{109, 28}, {56, 44}, 101, 34, {59, 47}},
}};
// Identification signs of areas 0..9.
constexpr std::array<QPoint, 10> SignPlaces{{
    {163, 144}, {121, 144}, {205, 144}, {121, 186}, {205, 186},
    {163, 60}, {205, 60}, {121, 60}, {205, 18}, {121, 18},
}};

// Text printed with its cell's top-left corner at x,y, as a picture box
// prints at CurrentX/CurrentY.
void printAt(QPainter& p, int x, int y, const QString& text) {
    // drawText places the baseline at y, so adding the ascent moves the top of the text cell to y.
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

// A Windows colour keeps red in the low byte. For example, 0x00FF8000 gives red 0, green 128 and
// blue 255.
QColor fromWindowsColour(std::int32_t bgr) {
    const auto v = static_cast<quint32>(bgr);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace

FieldPainter::FieldPainter(QString systemPath, QString cardsPath, const StatusDatabase& statuses)
    : systemPath_(std::move(systemPath)), cardsPath_(std::move(cardsPath)), statuses_(statuses),
      sheet_(SheetSize, QImage::Format_RGB32) {
    // Any part of the sheet that no file covers stays white.
    sheet_.fill(Qt::white);
}

// Files are pasted in table order. The first file that is missing or unreadable stops the load and
// reports its full path, while the files before it stay on the sheet. The path is systemPath_
// followed directly by "basepic", so systemPath_ has to end in a separator.
bool FieldPainter::PicturesLoad(QString* failedFile) {
    QPainter p(&sheet_);
    for (const SheetFile& f : SheetFiles) {
        const QString path = systemPath_ + QStringLiteral("basepic") + QChar(DirSep) +
                             QString::fromLatin1(f.name);
        QImage picture(path);
        if (picture.isNull()) {
            if (failedFile)
                *failedFile = path;
            return false;
        }
        p.drawImage(f.at, picture.convertToFormat(QImage::Format_RGB32));
    }
    return true;
}

// Where a mask pixel is black, the first pass leaves 0 and the XOR then leaves exactly the image
// pixel. Where a mask pixel is white, the result is NOT destination XOR image. Restoring
// SourceOver lets later drawing with the same painter blend normally.
void FieldPainter::maskedCopy(QPainter& p, const QImage& source, QPoint image, QPoint mask,
                              QSize size, int x, int y) const {
    // SRCERASE: source AND NOT destination; SRCINVERT: source XOR destination.
    p.setCompositionMode(QPainter::RasterOp_SourceAndNotDestination);
    p.drawImage(QPoint(x, y), source, QRect(mask, size));
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.drawImage(QPoint(x, y), source, QRect(image, size));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Reads from sheet_, so it shows real sprites only after a successful PicturesLoad.
void FieldPainter::DrawSprite(QPainter& p, Sprite sprite, int x, int y) const {
    const SpriteArea a = areaOf(sprite);
    maskedCopy(p, sheet_, a.image, a.mask, a.size, x, y);
}

// The card id is the text before the first '/'. A card bitmap holds four 32x32 images, each with
// its mask 32 px to its right: column 64 when the status contains StatusActed, and row 32 for the
// opponent. For example, an acted opponent card uses its image at (64,32) and its mask at (96,32).
// Without a bitmap, the same offsets are applied to the sheet from the fallback point.
void FieldPainter::WirteCharImage(QPainter& p, const QString& cardField, const QString& status,
                                  bool opponent, int x, int y, QPoint fallback) const {
    const QString id = cardField.section(QLatin1Char('/'), 0, 0);
    const int column = status.contains(StatusActed) ? 64 : 0;
    const int row = opponent ? 32 : 0;
    // An identifier that could leave the cards folder names no bitmap.
    QImage bitmap;
    if (IsPlainFileName(id))
        bitmap.load(cardsPath_ + id + QStringLiteral(".bmp"));
    if (!bitmap.isNull()) {
        bitmap.convertTo(QImage::Format_RGB32);
        maskedCopy(p, bitmap, QPoint(column, row), QPoint(column + 32, row), QSize(32, 32), x, y);
    } else {
        const QPoint o = fallback + QPoint(column, row);
        maskedCopy(p, sheet_, o, o + QPoint(32, 0), QSize(32, 32), x, y);
    }
}

// Always uses the opponent's row. The background is filled first because the masked copy combines
// with whatever lies underneath.
QImage FieldPainter::WirteCharImage2(const QString& cardId, const QString& status,
                                     const QColor& background, QPoint fallback) const {
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(background);
    QPainter p(&picture);
    WirteCharImage(p, cardId, status, true, 0, 0, fallback);
    return picture;
}

// The picture is always 32x32, so the 48x16 Indicator is cut off at 32 px wide.
QImage FieldPainter::SpritePicture(Sprite sprite, const QColor& background) const {
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(background);
    QPainter p(&picture);
    DrawSprite(p, sprite, 0, 0);
    return picture;
}

// Draws ten stones 7 px apart at y 4. For example, hp 3 gives three full stones followed by seven
// blanks; hp 0 or less gives all blanks, and hp over 10 gives all full.
void FieldPainter::DrawMasterHP(QImage& picture, int hp) const {
    QPainter p(&picture);
    for (int i = 1; i <= 10; ++i)
        DrawSprite(p, hp >= i ? Sprite::Stone : Sprite::StoneBlank, 7 * (i - 1), 4);
}

// Returns the top-left corner of an area's 32x32 picture: areas 1..4 are own, 6..9 are the
// opponent's, and anything else gives (-1,-1).
QPoint FieldPainter::AreaPicture(int area) {
    if (area == AreaOwnMaster)
        return {151, 112};
    if (area == AreaEnemyMaster)
        return {151, 70};
    if (area >= 1 && area <= 4)
        return OwnAreas[size_t(area - 1)].picture;
    if (area >= 6 && area <= 9)
        return EnemyAreas[size_t(area - 6)].picture;
    return {-1, -1};
}

// Returns the first area, from 0 up, whose 32x32 box holds the pixel. For example, (120,120) lies
// in area 1's box at (109,112).
int FieldPainter::AreaAt(QPoint pixel) {
    for (int area = 0; area <= 9; ++area)
        if (QRect(AreaPicture(area), QSize(32, 32)).contains(pixel))
            return area;
    return -1;
}

// A list whose first entry is empty counts as empty: {""} gives 0, while {"a","b"} gives 2.
int FieldPainter::ListCount(const CardList& list) {
    if (list.isEmpty() || list.first().isEmpty())
        return 0;
    return int(list.size());
}

// Uses the named face only if it is installed and otherwise keeps the default family; the text is
// 11 px with no antialiasing.
QFont FieldPainter::CanvasFont() {
    QFont font;
    static const QString face = QStringLiteral("Noto Sans CJK JP");
    if (QFontDatabase::families().contains(face))
        font.setFamily(face);
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QColor FieldPainter::FieldColour(const ClientSettings& settings) {
    return fromWindowsColour(settings.ChangeFieldColor ? settings.FieldColor : DefaultFieldColor);
}

// Each pixel becomes a factor x factor block with no smoothing; a factor of 1 or less returns the
// image unchanged.
QImage FieldPainter::Scaled(const QImage& image, int factor) {
    if (factor <= 1)
        return image;
    return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage FieldPainter::RedrawField(const BattleData& data, bool fieldSign,
                                 const QColor& background) const {
    QImage canvas(Width, Height, QImage::Format_RGB32);
    RedrawField(canvas, data, fieldSign, background);
    return canvas;
}

void FieldPainter::RedrawField(QImage& canvas, const BattleData& data, bool fieldSign,
                               const QColor& background) const {
    // The fill has to come first, because every masked copy mixes with the background.
    canvas.fill(background);
    QPainter p(&canvas);
    p.setFont(CanvasFont());
    p.setPen(Qt::black);
    const QFontMetrics fm = p.fontMetrics();
    // th stacks the counter rows: at the top they go down to y 5, 5+th and 5+2th, and at the
    // bottom they go up from 197.
    const int th = fm.height(); // the text height of "枚"
    const int hpWidth = fm.horizontalAdvance(QStringLiteral("HP"));
    const QString maiText = QStringLiteral("枚");

    // The opponent's master HP and counters, top.
    printAt(p, 5, 5, QStringLiteral("HP"));
    // The stones start 6 px past the right end of the "HP" text.
    for (int i = 1; i <= 10; ++i)
        DrawSprite(p, data.Enemy.MasterHP >= i ? Sprite::Stone : Sprite::StoneBlank,
                   hpWidth + 6 + 7 * (i - 1), 5);
    DrawSprite(p, Sprite::Stone, 300, 5);
    printAt(p, 310, 5, QString::number(data.Enemy.Stone) + QStringLiteral("コ"));
    DrawSprite(p, Sprite::Hand, 300, th + 5);
    printAt(p, 310, th + 5, QString::number(ListCount(data.Enemy.Hand)) + maiText);
    DrawSprite(p, Sprite::Deck, 300, 2 * th + 5);
    printAt(p, 310, 2 * th + 5, QString::number(ListCount(data.Enemy.Deck)) + maiText);

    // Drawn at the same point that AreaPicture gives for the enemy master.
    WirteCharImage(p, data.Enemy.DeckDefaultData.Master, data.Enemy.MasterStatus, true, 151, 70);

    if (fieldSign)
        for (int area = 0; area <= 9; ++area)
            printAt(p, SignPlaces[size_t(area)].x(), SignPlaces[size_t(area)].y(),
                    BattleOperation::AreaSign(area, data.Own.IsFirst));

    // An empty CardID shows the side's empty field and a closed card shows the standby back. An
    // open card shows its picture, the indicator bar, the status marks right-aligned to
    // marksRight, and its level and HP.
    const auto drawArea = [&](const MonsterData& m, const AreaLayout& at, bool opponent) {
        if (m.CardID.isEmpty()) {
            DrawSprite(p, opponent ? Sprite::FieldEnemy : Sprite::FieldOwn, at.picture.x(),
                       at.picture.y());
        } else if (!m.IsOpen) {
            DrawSprite(p, Sprite::Standby, at.picture.x(), at.picture.y());
        } else {
            WirteCharImage(p, m.CardID, m.Status, opponent, at.picture.x(), at.picture.y());
            DrawSprite(p, Sprite::Indicator, at.bar.x(), at.bar.y());
            const QString marks = statuses_.GetStatusText(m.Status);
            // Right alignment: for example, marks 20 px wide with marksRight 101 start at x 81.
            printAt(p, at.marksRight - fm.horizontalAdvance(marks), at.marksY, marks);
            printAt(p, at.level.x(), at.level.y(),
                    QStringLiteral("Lv") + QString::number(m.Level) + QStringLiteral(" HP") +
                        QString::number(m.HP));
        }
    };
    for (int i = 0; i < 4; ++i)
        drawArea(data.Enemy.Monsters[size_t(i)], EnemyAreas[size_t(i)], true);
    for (int i = 0; i < 4; ++i)
        drawArea(data.Own.Monsters[size_t(i)], OwnAreas[size_t(i)], false);

    // The own master HP and counters, bottom.
    printAt(p, 243, 197, QStringLiteral("HP"));
    // Same layout as the top row, but the stones start after the "HP" printed at x 243.
    for (int i = 1; i <= 10; ++i)
        DrawSprite(p, data.Own.MasterHP >= i ? Sprite::Stone : Sprite::StoneBlank,
                   hpWidth + 244 + 7 * (i - 1), 197);
    DrawSprite(p, Sprite::Stone, 5, 197);
    printAt(p, 15, 197, QString::number(data.Own.Stone) + QStringLiteral("コ"));
    DrawSprite(p, Sprite::Hand, 5, 197 - th);
    printAt(p, 15, 197 - th, QString::number(ListCount(data.Own.Hand)) + maiText);
    DrawSprite(p, Sprite::Deck, 5, 197 - 2 * th);
    printAt(p, 15, 197 - 2 * th, QString::number(ListCount(data.Own.Deck)) + maiText);

    WirteCharImage(p, data.Own.DeckDefaultData.Master, data.Own.MasterStatus, false, 151, 112);
}

} // namespace lumi

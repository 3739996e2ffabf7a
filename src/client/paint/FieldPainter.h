#pragma once
// The drawn battle table: the sprite sheet painted from the "basepic"
// bitmaps, and the whole field of a battle record drawn onto a 337 x 217
// canvas with masked sprite copies (mask with SRCERASE, then image with
// SRCINVERT, the pair the bitmaps are drawn for), card bitmaps, counters,
// signs, status marks and level/HP texts. QtGui only: the main window, the
// --render command and the replay viewer draw with it alike.

#include "carddata/StatusList.h"
#include "client/engine/BattleData.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

class QPainter;

namespace lumi {

struct ClientSettings;

class FieldPainter {
public:
    static constexpr int Width = 337;
    static constexpr int Height = 217;
    // The substitute card picture's origin on the sprite sheet.
    static constexpr QPoint Substitute{0, 57};

    enum class Sprite { Stone, StoneBlank, Hand, Deck, FieldOwn, FieldEnemy, Standby, Indicator };

    // `systemPath` and `cardsPath` end in a separator (InstallPaths).
    FieldPainter(QString systemPath, QString cardsPath, const StatusDatabase& statuses);

    // PicturesLoad: paints the sprite sheet from the basepic bitmaps in their
    // fixed order. Stops at the first file that cannot be read and names it
    // in `failedFile`; the sheet then holds the files before it.
    bool PicturesLoad(QString* failedFile = nullptr);

    // The canvas part of RedrawField: clears `canvas` (Width x Height,
    // RGB32) to `background` and draws the table with `data`.Own at the
    // bottom. `fieldSign` is the FieldSign setting.
    void RedrawField(QImage& canvas, const BattleData& data, bool fieldSign,
                     const QColor& background) const;
    QImage RedrawField(const BattleData& data, bool fieldSign, const QColor& background) const;

    // One card picture (32 x 32) at x,y: the card bitmap of the card field's
    // first identifier, or the sprite sheet at the fallback origin; the acted
    // columns when `status` holds "000"; row 32 for the opponent's side.
    void WirteCharImage(QPainter& p, const QString& cardField, const QString& status,
                        bool opponent, int x, int y, QPoint fallback = Substitute) const;
    // The same at 0,0 of a 32 x 32 picture, always from the opponent's row,
    // over `background` (the info tab and the control palette).
    QImage WirteCharImage2(const QString& cardId, const QString& status, const QColor& background,
                           QPoint fallback = Substitute) const;
    // One sprite of the sheet at x,y.
    void DrawSprite(QPainter& p, Sprite sprite, int x, int y) const;
    // A single sprite as a 32 x 32 picture over `background` (info picture).
    QImage SpritePicture(Sprite sprite, const QColor& background) const;
    // The ten HP stones at x = 7·(i−1), y 4 of the HP meter picture.
    void DrawMasterHP(QImage& picture, int hp) const;

    // The area (0..9) whose 32 x 32 picture contains a canvas pixel, both
    // ends inclusive; -1 for none.
    static int AreaAt(QPoint pixel);
    // The top-left corner of an area's picture.
    static QPoint AreaPicture(int area);

    const QImage& Sheet() const { return sheet_; }

    // The canvas font: size 8 (11 pixels at 96 dpi) of the CJK face the
    // set-up installs, without antialiasing, so that pictures are the same on
    // every machine with that font.
    static QFont CanvasFont();
    // SetSetting: the field colour chosen in the settings, or light green.
    static QColor FieldColour(const ClientSettings& settings);
    // A picture enlarged by a whole factor, nearest-neighbour.
    static QImage Scaled(const QImage& image, int factor);
    // The number of entries of a list, 0 when its first entry is empty or it
    // was never filled.
    static int ListCount(const CardList& list);

private:
    void maskedCopy(QPainter& p, const QImage& source, QPoint image, QPoint mask, QSize size,
                    int x, int y) const;

    QString systemPath_;
    QString cardsPath_;
    const StatusDatabase& statuses_;
    QImage sheet_;
};

} // namespace lumi

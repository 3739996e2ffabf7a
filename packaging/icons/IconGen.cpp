// Draws the programs' menu icons at every size the icon theme asks for, as
// PNG files in the theme's layout (OUTDIR/SIZExSIZE/apps/NAME.png). Each
// size is drawn from the shapes, not scaled from a bigger picture, so small
// icons stay sharp. Shapes only, no text: the picture must not depend on
// the fonts of the machine that builds it.

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>

namespace {

// A star with `points` rays around (cx, cy) in the 256-unit drawing.
QPainterPath star(qreal cx, qreal cy, qreal outer, qreal inner, int points, qreal turn = 0) {
    QPainterPath p;
    for (int i = 0; i < points * 2; ++i) {
        const qreal r = i % 2 ? inner : outer;
        const qreal a = turn + M_PI * i / points - M_PI / 2;
        const QPointF at(cx + r * qCos(a), cy + r * qSin(a));
        if (i == 0)
            p.moveTo(at);
        else
            p.lineTo(at);
    }
    p.closeSubpath();
    return p;
}

void sparkle(QPainter& p, qreal cx, qreal cy, qreal size) {
    QRadialGradient glow(cx, cy, size * 1.1);
    glow.setColorAt(0, QColor(255, 250, 210, 200));
    glow.setColorAt(1, QColor(255, 240, 160, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(cx, cy), size * 1.1, size * 1.1);
    QLinearGradient gold(cx, cy - size, cx, cy + size);
    gold.setColorAt(0, QColor(255, 244, 170));
    gold.setColorAt(1, QColor(240, 170, 40));
    p.setBrush(gold);
    p.setPen(QPen(QColor(150, 90, 10), size * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(star(cx, cy, size, size * 0.32, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 252, 235));
    p.drawPath(star(cx, cy, size * 0.45, size * 0.14, 4, M_PI / 4));
}

// A card of the game: a rounded frame with a coloured face.
void card(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
    const qreal round = r.width() * 0.12;
    p.setPen(QPen(QColor(30, 34, 60), 6));
    p.setBrush(QColor(250, 248, 240));
    p.drawRoundedRect(r, round, round);
    const QRectF face = r.adjusted(14, 14, -14, -14);
    QLinearGradient g(face.topLeft(), face.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(face, round * 0.6, round * 0.6);
}

void drawPlay(QPainter& p) {
    card(p, QRectF(40, 14, 176, 228), QColor(40, 70, 150), QColor(110, 170, 235));
    sparkle(p, 128, 120, 70);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawPath(star(80, 200, 14, 5, 4));
    p.drawPath(star(178, 58, 11, 4, 4));
}

void drawDeck(QPainter& p) {
    const struct {
        qreal angle;
        QColor top, bottom;
    } cards[] = {{-16, QColor(150, 60, 60), QColor(220, 120, 110)},
                 {0, QColor(50, 120, 70), QColor(120, 200, 130)},
                 {16, QColor(40, 70, 150), QColor(110, 170, 235)}};
    for (const auto& c : cards) {
        p.save();
        p.translate(128, 236);
        p.rotate(c.angle);
        card(p, QRectF(-68, -218, 136, 184), c.top, c.bottom);
        p.restore();
    }
    p.save();
    p.translate(128, 236);
    p.rotate(16);
    sparkle(p, 0, -128, 40);
    p.restore();
}

void drawRule(QPainter& p) {
    // A sheet of rules with a seal.
    QPainterPath sheet;
    sheet.moveTo(48, 16);
    sheet.lineTo(170, 16);
    sheet.lineTo(210, 56);
    sheet.lineTo(210, 240);
    sheet.lineTo(48, 240);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(70, 60, 40), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(252, 246, 225));
    p.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(170, 16);
    fold.lineTo(170, 56);
    fold.lineTo(210, 56);
    p.setBrush(QColor(225, 214, 180));
    p.drawPath(fold);
    p.setPen(QPen(QColor(120, 110, 90), 10, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(74, 78 + i * 34), QPointF(i % 2 ? 150 : 184, 78 + i * 34));
    // The check mark of a deck that keeps the rule.
    p.setPen(QPen(QColor(30, 140, 60), 22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(72, 196);
    tick.lineTo(104, 224);
    tick.lineTo(150, 168);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    p.setPen(QPen(QColor(140, 30, 30), 4));
    QRadialGradient seal(196, 200, 42);
    seal.setColorAt(0, QColor(230, 80, 70));
    seal.setColorAt(1, QColor(170, 30, 30));
    p.setBrush(seal);
    p.drawEllipse(QPointF(196, 200), 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 150));
    p.drawPath(star(196, 200, 26, 11, 5));
}

void drawKotodama(QPainter& p) {
    // A speech bubble with the spirit of the word in it.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(16, 28, 224, 160), 60, 60);
    QPainterPath tail;
    tail.moveTo(70, 170);
    tail.lineTo(48, 236);
    tail.lineTo(126, 182);
    tail.closeSubpath();
    bubble = bubble.united(tail);
    QLinearGradient g(0, 28, 0, 236);
    g.setColorAt(0, QColor(120, 80, 190));
    g.setColorAt(1, QColor(60, 30, 120));
    p.setPen(QPen(QColor(35, 15, 70), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPath(bubble);
    // Three flowing strokes, like lines of writing that rise as a flame.
    p.setPen(QPen(QColor(235, 225, 255), 14, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const qreal y = 76 + i * 38;
        QPainterPath line;
        line.moveTo(52, y);
        line.cubicTo(80, y - 16, 100, y + 16, 128 - i * 16, y);
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);
    }
    sparkle(p, 180, 106, 44);
}

struct Icon {
    const char* name;
    void (*draw)(QPainter&);
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumi_icongen OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const Icon icons[] = {{"lumiplay", drawPlay},
                          {"lumideck", drawDeck},
                          {"lumirule", drawRule},
                          {"kotodama", drawKotodama}};
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "lumi_icongen: cannot create %s\n", qPrintable(folder));
            return 1;
        }
        for (const Icon& icon : icons) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(size / 256.0, size / 256.0);
                icon.draw(p);
            }
            const QString file = folder + u'/' + QLatin1String(icon.name) + QStringLiteral(".png");
            if (!image.save(file, "PNG")) {
                std::fprintf(stderr, "lumi_icongen: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}

// The turtle and drawing on a surface (a window or a picture object), the
// drawing settings, pictures saved from surfaces and the image commands.
//
// Every drawing goes into the surface's image, so a redraw shows it again.
// Lines are drawn without smoothing, so the pixels a script draws are the
// pixels it asked for.
#include "common/Ports.h"
#include "script/core/KTD.h"
#include "script/core/KtdText.h"
#include "script/host/KTDWindow.h"
#include "script/host/KtdColours.h"
#include "script/host/KtdImages.h"
#include "script/host/KtdWindowHost.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTextBrowser>
#include <QThread>
#include <cmath>
#include <deque>

namespace lumi {

using namespace ktdtext;

namespace {

constexpr double kDegree = 0.017453277777777776;

double normalHeading(double h) {
    if (h < 0)
        h = std::fabs(std::trunc(std::fmod(h, 360.0)) + 360);
    return h;
}

QPen penOf(const QColor& c, int width) {
    QPen pen(c, qMax(1, width));
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// Fills the region of the colour at `start` with `colour`, four-connected.
void floodFill(QImage& image, QPoint start, QRgb colour) {
    // A fill colour equal to the start colour returns at once; otherwise every filled pixel would
    // still match `from` and the scan would keep queuing the same pixels forever.
    if (!image.rect().contains(start))
        return;
    const QRgb from = image.pixel(start);
    if (from == colour)
        return;
    // A scanline fill: each queued seed grows into the whole horizontal run of `from` pixels
    // around it, fills that run, then queues any matching pixels directly above and below it.
    std::deque<QPoint> todo{start};
    while (!todo.empty()) {
        const QPoint p = todo.front();
        todo.pop_front();
        // A seed may already have been filled by an earlier run after it was queued, so it is
        // checked again before use.
        if (!image.rect().contains(p) || image.pixel(p) != from)
            continue;
        int left = p.x(), right = p.x();
        while (left > 0 && image.pixel(left - 1, p.y()) == from)
            --left;
        while (right + 1 < image.width() && image.pixel(right + 1, p.y()) == from)
            ++right;
        for (int x = left; x <= right; ++x) {
            image.setPixel(x, p.y(), colour);
            if (p.y() > 0 && image.pixel(x, p.y() - 1) == from)
                todo.emplace_back(x, p.y() - 1);
            if (p.y() + 1 < image.height() && image.pixel(x, p.y() + 1) == from)
                todo.emplace_back(x, p.y() + 1);
        }
    }
}

} // namespace

// Picks where drawing goes: the surface chosen with setting 6 (or by resetTurtle) first, then the
// current window's canvas, then the main window's canvas. It returns null when none exists, and
// every drawing command then does nothing.
KtdCanvas* KtdWindowHost::surface() const {
    if (surface_)
        return surface_;
    return current_ ? current_->canvas() : main_ ? main_->canvas() : nullptr;
}

// Heading 90 points up the screen, because moves subtract the sine from y. turtleUsed_ is cleared
// so the icon stays hidden until the script draws or shows it. surface_ is rebound to the current
// window's canvas, or null, which lets surface() fall back to the main window.
void KtdWindowHost::resetTurtle() {
    heading_ = 90;
    penUp_ = false;
    builtInShape_ = true;
    turtleShown_ = true;
    turtleUsed_ = false;
    colour_ = Qt::black;
    penWidth_ = 1;
    turtlePicture_ = {};
    // The drawing point is set only when a surface exists; with no current window, surface_ stays
    // null and nothing is centred.
    surface_ = current_ ? current_->canvas() : nullptr;
    if (KtdCanvas* s = surface_) {
        s->point = QPointF(s->width() / 2.0, s->height() / 2.0);
        turtleOn(s);
    }
}

// Keeps one turtle icon as a child of the surface in use. If the icon belongs to another surface,
// it is deleted and rebuilt on this one, and its picture, heading, position and visibility are
// taken again from the host's state.
KtdTurtleIcon* KtdWindowHost::turtleOn(KtdCanvas* s) {
    if (!s)
        return nullptr;
    if (turtle_ && turtle_->parentWidget() != s) {
        delete turtle_.data();
        turtle_.clear();
    }
    if (!turtle_) {
        turtle_ = new KtdTurtleIcon(s);
        // An empty image selects the built-in shape.
        turtle_->setPicture(builtInShape_ ? QImage() : turtlePicture_);
    }
    turtle_->setHeading(heading_);
    turtle_->centreOn(s->point);
    // The icon is visible only once it is both allowed (turtleShown_) and used, that is, after a
    // drawing or an explicit show.
    turtle_->setVisible(turtleShown_ && turtleUsed_);
    // Raised so that other children of the surface do not cover it.
    turtle_->raise();
    return turtle_;
}

// Called after each drawing step. It schedules a repaint, moves the icon to the new drawing point,
// shows a hidden window, and lets window messages through so a long script still repaints.
void KtdWindowHost::afterDrawing(KtdContext& k) {
    KtdCanvas* s = surface();
    if (!s)
        return;
    s->update();
    // The turtle shows itself once the script draws.
    turtleUsed_ = true;
    // An icon that lives on another surface is left where it is.
    if (turtle_ && turtle_->parentWidget() == s) {
        turtle_->centreOn(s->point);
        turtle_->setVisible(turtleShown_);
    }
    // Drawing on a hidden window shows it, so that the script's drawing is seen.
    if (auto* w = qobject_cast<KTDWindow*>(s->window()); w && !w->isVisible())
        showWindow(w);
    k.letMessagesThrough();
}

// The number is read from the object argument, or from the target argument when that is blank.
// With neither, error 36 is shown and false keeps the caller from acting.
bool KtdWindowHost::numberArgument(KtdContext& k, double& n) {
    QString a = trimSpaces(k.objectArg());
    if (a.isEmpty())
        a = trimSpaces(k.targetArg());
    if (a.isEmpty()) {
        k.showError(36, 48);
        return false;
    }
    n = k.evaluateNumber(a);
    return true;
}

// Moves d pixels along heading_; a negative d moves backwards. For example, from (100,100) at
// heading 90 with d = 10, cos gives about 0 and sin gives 1, so the point goes to (100,90), up the
// screen.
void KtdWindowHost::moveTurtle(KtdContext& k, double d) {
    KtdCanvas* s = surface();
    if (!s)
        return;
    const QPointF from = s->point;
    const QPointF to(from.x() + d * std::cos(heading_ * kDegree),
                     from.y() - d * std::sin(heading_ * kDegree));
    // The point moves with the pen up too; only the line is skipped.
    if (!penUp_) {
        QPainter p(&s->image());
        p.setPen(penOf(colour_, penWidth_));
        // Only the drawn ends are rounded. s->point keeps the exact value, so many short moves do
        // not build up rounding drift.
        p.drawLine(QPointF(std::round(from.x()), std::round(from.y())),
                   QPointF(std::round(to.x()), std::round(to.y())));
    }
    s->point = to;
    afterDrawing(k);
}

// Positive degrees turn counter-clockwise on screen. Command 700 passes -n and command 701 passes
// +n.
void KtdWindowHost::turn(double degrees) {
    heading_ = normalHeading(heading_ + degrees);
    // A picture turtle is not rotated; only the built-in shape follows the heading.
    if (turtle_ && builtInShape_)
        turtle_->setHeading(heading_);
}

// Blank text gives the fallback. Otherwise the text is split into at most two parts, read as x and
// y.
QPointF KtdWindowHost::pointOf(KtdContext& k, const QString& text, QPointF fallback) {
    if (trimSpaces(text).isEmpty())
        return fallback;
    const QStringList p = k.splitArguments(text, 2, true);
    return QPointF(toNumber(toNarrow(p.value(0))), toNumber(toNarrow(p.value(1))));
}

// Draws one stroke and recurses from its end, each level 0.6 times as long. With length 100, the
// strokes run 100, 60, 36, 21.6, 12.96, 7.78, 4.67 and 2.8; the next one, 1.68, is under 2 and
// stops. The depth limit of 12 bounds the work when the lengths shrink slowly.
void KtdWindowHost::drawBranch(QPainter& p, QPointF from, double heading, double length,
                               int branches, double angle, int depth) {
    if (length < 2 || depth > 12)
        return;
    const QPointF to(from.x() + length * std::cos(heading * kDegree),
                     from.y() - length * std::sin(heading * kDegree));
    p.drawLine(from, to);
    // The branches fan out evenly over the angle around the heading.
    for (int i = 0; i < branches; ++i) {
        // For example, with 3 branches, an angle of 60 and heading 90, the children head at 60, 90
        // and 120. A single branch keeps the parent's heading, which avoids dividing by branches -
        // 1 = 0.
        const double h = branches == 1 ? heading
                                       : heading - angle / 2 + angle * i / double(branches - 1);
        drawBranch(p, to, h, length * 0.6, branches, angle, depth + 1);
    }
}

// With no object named, the current drawing surface is used. A window resolves to its canvas, and
// any other widget must itself be a canvas. An unknown name or another kind of widget gives null.
KtdCanvas* KtdWindowHost::imageTarget(KtdContext& k) {
    const QString name = trimSpaces(k.objectArg());
    if (name.isEmpty())
        return surface();
    KtdObjectPtr o = lookup(k, name, false);
    if (!o || !o->widget)
        return nullptr;
    if (auto* w = qobject_cast<KTDWindow*>(o->widget))
        return w->canvas();
    return qobject_cast<KtdCanvas*>(o->widget);
}

// Applies one image filter, chosen by the command number n, to a canvas or to an image object's
// label. A named object that cannot be found ends the command silently.
void KtdWindowHost::imageCommand(KtdContext& k, int n) {
    const QString object = trimSpaces(k.objectArg());
    KtdObjectPtr o = object.isEmpty() ? nullptr : lookup(k, object, false);
    if (!object.isEmpty() && !o)
        return;
    // An image object keeps its picture in its label.
    QLabel* label = o ? qobject_cast<QLabel*>(o->widget) : nullptr;
    KtdCanvas* canvas = nullptr;
    if (!label) {
        if (!o)
            canvas = surface();
        else if (auto* w = qobject_cast<KTDWindow*>(o->widget))
            canvas = w->canvas();
        else
            canvas = qobject_cast<KtdCanvas*>(o->widget);
    }
    if (!canvas && !label)
        return;
    // The canvas image is clipped to the widget's rect, so the filter sees only the part of the
    // image the surface covers.
    QImage in = canvas ? canvas->image().copy(canvas->rect()) : label->pixmap().toImage();
    if (in.isNull())
        return; // no picture: nothing to do
    const QString means = k.particle(QStringLiteral("で"));
    // The で value is evaluated once and shared. Commands that take a number use their own default
    // when it is absent: 8 for mosaic, 20 for contrast, 128 for solarise and blend.
    const double amount = means.isEmpty() ? 0 : k.evaluateNumber(means);
    QImage out;
    switch (n) {
    case 606:
        out = ktdimage::rotateQuarter(in);
        break;
    case 607:
        out = ktdimage::mirror(in, true);
        break;
    case 608:
        out = ktdimage::mirror(in, false);
        break;
    case 609:
        out = ktdimage::invert(in);
        break;
    case 620:
        out = ktdimage::greyscale(in);
        break;
    case 621:
        out = ktdimage::mosaic(in, means.isEmpty() ? 8 : int(amount));
        break;
    case 622:
        out = ktdimage::contrast(in, means.isEmpty() ? 20 : amount);
        break;
    case 623:
        out = ktdimage::sepia(in);
        break;
    case 624:
        out = ktdimage::blur(in);
        break;
    case 625:
        out = ktdimage::emboss(in);
        break;
    case 626:
        out = ktdimage::solarise(in, means.isEmpty() ? 128 : int(amount));
        break;
    case 627:
        out = ktdimage::sharpen(in);
        break;
    case 628: {
        // The と value names either an object whose picture is blended in or, when no such object
        // exists, a file to load. A found object that is neither a canvas nor a window, or a file
        // that fails to load, ends the command.
        const QString other = k.particle(QStringLiteral("と"));
        std::optional<QImage> added;
        if (KtdObjectPtr src = lookup(k, other, true); src && src->widget) {
            if (auto* c = qobject_cast<KtdCanvas*>(src->widget))
                added = c->image().copy(c->rect());
            else if (auto* w = qobject_cast<KTDWindow*>(src->widget))
                added = w->canvas()->image().copy(w->canvas()->rect());
        } else
            added = ktdimage::load(k, k.evaluate(other));
        if (!added)
            return;
        out = ktdimage::blend(in, *added, means.isEmpty() ? 128 : int(amount));
        break;
    }
    case 629:
        // Corners uncovered by the rotation take the canvas background; a label has none, so white
        // is used.
        out = ktdimage::rotate(in, amount, canvas ? canvas->background() : QColor(Qt::white));
        break;
    default:
        return;
    }
    if (canvas) {
        // Only 606 and 629 can change the picture's size. A canvas that sits directly in a window
        // keeps its size, while a free-standing picture canvas is resized to fit.
        const bool grows = n == 606 || n == 629;
        if (grows && !qobject_cast<KTDWindow*>(canvas->parentWidget()))
            canvas->resize(out.size());
        canvas->setPicture(out, false);
    } else {
        label->setPixmap(QPixmap::fromImage(out));
        // A label is always resized to the new picture.
        label->resize(out.size());
    }
    k.letMessagesThrough();
}

// Transitions show the surface's own picture appearing or going over a few
// steps, letting window messages through between them; the end state is the
// picture (in) or the bare background (out).
void KtdWindowHost::transition(KtdContext& k, int n) {
    KtdCanvas* canvas = imageTarget(k);
    if (!canvas)
        return;
    // The whole image is copied here, not clipped to the widget's rect as in imageCommand.
    const QImage picture = canvas->image().copy();
    QImage blank(picture.size(), QImage::Format_RGB32);
    blank.fill(canvas->background());
    // 605 and 611 go from the picture to the background; 604, 610, 612 and 613 go from the
    // background to the picture.
    const bool out = n == 605 || n == 611;
    constexpr int steps = 8;
    const int w = picture.width(), h = picture.height();
    // Random slides and dots reveal blocks in an order fixed per run.
    const int block = n == 613 ? 2 : 16;
    QList<QPoint> blocks;
    if (n == 612 || n == 613) {
        for (int y = 0; y < h; y += block)
            for (int x = 0; x < w; x += block)
                blocks << QPoint(x, y);
        // Fisher–Yates shuffle driven by the script's random generator, so the reveal order
        // follows its seed.
        for (qsizetype i = blocks.size() - 1; i > 0; --i)
            blocks.swapItemsAt(i, qsizetype(k.random().below(quint32(i + 1))));
    }
    // A stop request ends the steps early, but the end state below is still set.
    for (int step = 1; step <= steps && !k.stopRequested(); ++step) {
        // f grows by eighths, from 0.125 to 1.
        const double f = double(step) / steps;
        const QImage& from = out ? picture : blank;
        const QImage& to = out ? blank : picture;
        QImage frame = from;
        QPainter p(&frame);
        if (n == 604 || n == 605) {
            p.setOpacity(f);
            p.drawImage(0, 0, to);
        } else if (n == 610 || n == 611) {
            // Stripes of 16 lines fill from their tops.
            for (int y = 0; y < h; y += 16)
                p.drawImage(QRect(0, y, w, int(16 * f)), to, QRect(0, y, w, int(16 * f)));
        } else {
            // For example, with 400 blocks, step 1 shows the first 50 in shuffled order, and step
            // 8 shows all 400.
            const qsizetype shown = qsizetype(blocks.size() * f);
            for (qsizetype i = 0; i < shown; ++i)
                p.drawImage(QRect(blocks[i], QSize(block, block)), to,
                            QRect(blocks[i], QSize(block, block)));
        }
        // The painter must end before the frame is handed to the canvas.
        p.end();
        canvas->setPicture(frame, false);
        k.letMessagesThrough();
        // The 15 ms pause keeps the eight frames visible as an animation.
        QThread::msleep(15);
    }
    // The exact end image is set so that rounding in the last frame leaves nothing behind.
    canvas->setPicture(out ? blank : picture, false);
}

// Returns false, without any error, when the object is not a known name or kind, has no widget, or
// has no picture. Once a picture is found it returns true, whether or not the file was written.
bool KtdWindowHost::savePicture(KtdContext& k) {
    const QString object = trimSpaces(k.objectArg());
    if (object.isEmpty() || (!find(object) && kindOf(object, nullptr).isEmpty()))
        return false;
    KtdObjectPtr o = lookup(k, object, true);
    if (!o || !o->widget)
        return false;
    QImage picture;
    if (auto* w = qobject_cast<KTDWindow*>(o->widget))
        picture = w->canvas()->image().copy(w->canvas()->rect());
    else if (auto* c = qobject_cast<KtdCanvas*>(o->widget))
        picture = c->image().copy(c->rect());
    else if (auto* l = qobject_cast<QLabel*>(o->widget); l && !l->pixmap().isNull())
        picture = l->pixmap().toImage();
    else
        return false;
    // When the gate is closed, the command counts as handled without saving.
    if (!k.gate())
        return true;
    const QString file = k.evaluate(k.targetArg());
    if (file.isEmpty()) {
        k.showError(501, 48);
        return true;
    }
    // The JPEG options come from settings 15 and 16.
    if (!ktdimage::save(picture, file, jpegQuality_, jpegProgressive_))
        k.showError(999, 64, file);
    return true;
}

void KtdWindowHost::registerDrawing(KtdRegistry& rows) {
    rows.command(700, [this](KtdContext& k) {
        double n;
        if (numberArgument(k, n))
            turn(-n);
    });
    rows.command(701, [this](KtdContext& k) {
        double n;
        if (numberArgument(k, n))
            turn(n);
    });
    rows.command(702, [this](KtdContext& k) {
        double n;
        if (numberArgument(k, n))
            moveTurtle(k, n);
    });
    rows.command(703, [this](KtdContext& k) {
        double n;
        if (numberArgument(k, n))
            moveTurtle(k, -n);
    });
    // 枝: a branching figure of length、branches、angle.
    rows.command(704, [this](KtdContext& k) {
        KtdCanvas* s = surface();
        if (!s)
            return;
        // Missing parts: the angle defaults to 60, the branch count is clamped to 1–6, and a
        // missing or non-positive length is an error.
        const QStringList p = k.splitArguments(k.particle(QStringLiteral("で")), 3, true);
        const double length = toNumber(toNarrow(p.value(0)));
        const int branches = qBound(1, int(toNumber(toNarrow(p.value(1)))), 6);
        const double angle = p.value(2).isEmpty() ? 60 : toNumber(toNarrow(p.value(2)));
        if (length <= 0) {
            k.showError(36, 48);
            return;
        }
        // The branch ignores the pen-up state and leaves the drawing point where it was.
        QPainter painter(&s->image());
        painter.setPen(penOf(colour_, penWidth_));
        drawBranch(painter, s->point, heading_, length, branches, angle, 0);
        afterDrawing(k);
    });
    // 円, 線, 四角形: from the drawing point or the から point.
    rows.command(705, [this](KtdContext& k) {
        KtdCanvas* s = surface();
        if (!s)
            return;
        const QStringList slots =
            k.particles({QStringLiteral("で"), QStringLiteral("から")});
        // The size defaults to 50 by 50. A から point is the top-left corner of the ellipse; without
        // one, the ellipse is centred on the drawing point.
        const QPointF size = pointOf(k, slots[0], QPointF(50, 50));
        QPointF from = s->point;
        if (!slots[1].isEmpty())
            from = pointOf(k, slots[1], from);
        else
            from -= QPointF(size.x() / 2, size.y() / 2); // around the drawing point
        QPainter p(&s->image());
        p.setPen(penOf(colour_, penWidth_));
        p.drawEllipse(QRectF(from, QSizeF(size.x(), size.y())));
        afterDrawing(k);
    });
    rows.command(706, [this](KtdContext& k) {
        KtdCanvas* s = surface();
        if (!s)
            return;
        const QStringList slots =
            k.particles({QStringLiteral("で"), QStringLiteral("から")});
        // An end point must come from で or from the target argument; with neither, error 36 is
        // shown.
        if (trimSpaces(slots[0]).isEmpty() && trimSpaces(k.targetArg()).isEmpty()) {
            k.showError(36, 48);
            return;
        }
        // The start defaults to the drawing point. The line ignores the pen-up state, and the
        // drawing point then moves to the end.
        const QPointF from = pointOf(k, slots[1], s->point);
        const QPointF to =
            pointOf(k, slots[0].isEmpty() ? k.targetArg() : slots[0], s->point);
        QPainter p(&s->image());
        p.setPen(penOf(colour_, penWidth_));
        p.drawLine(from, to);
        s->point = to;
        afterDrawing(k);
    });
    rows.command(707, [this](KtdContext& k) {
        KtdCanvas* s = surface();
        if (!s)
            return;
        const QStringList slots =
            k.particles({QStringLiteral("で"), QStringLiteral("から")});
        const QPointF size = pointOf(k, slots[0], QPointF(50, 50));
        // The から point is the top-left corner and defaults to the drawing point; the size defaults
        // to 50 by 50, as for the ellipse.
        const QPointF from = pointOf(k, slots[1], s->point);
        QPainter p(&s->image());
        p.setPen(penOf(colour_, penWidth_));
        p.drawRect(QRectF(from, QSizeF(size.x(), size.y())));
        afterDrawing(k);
    });
    // 書: the text at the drawing point; the point moves past it.
    rows.command(708, [this](KtdContext& k) {
        KtdCanvas* s = surface();
        if (!s)
            return;
        QString text = k.evaluate(k.objectArg());
        // Line breaks are removed, so the text is always drawn as one line.
        text.remove(u'\r').remove(u'\n');
        QPainter p(&s->image());
        p.setPen(colour_);
        p.setFont(s->font());
        const QFontMetrics m(s->font());
        // drawText places the baseline at the given point, so adding the ascent puts the top of
        // the text at the drawing point. For example, with an ascent of 12, a point of (10,10)
        // gives a baseline at y = 22.
        p.drawText(s->point + QPointF(0, m.ascent()), text);
        s->point.rx() += m.horizontalAdvance(text);
        afterDrawing(k);
    });
    rows.command(709, [this](KtdContext& k) {
        KtdCanvas* s = surface();
        // turtleOn creates the icon if needed, so its picture can be stamped even before the
        // turtle has been shown.
        KtdTurtleIcon* t = turtleOn(s);
        if (!s || !t)
            return;
        QPainter p(&s->image());
        const QImage picture = t->picture();
        // Stamps the turtle picture centred on the drawing point, at its own size.
        p.drawImage(s->point - QPointF(picture.width() / 2.0, picture.height() / 2.0), picture);
        afterDrawing(k);
    });
    rows.command(710, [this](KtdContext& k) {
        KtdCanvas* s = surface();
        KtdTurtleIcon* t = turtleOn(s);
        if (!s || !t)
            return;
        const QPointF size = pointOf(k, k.particle(QStringLiteral("で")), QPointF(64, 64));
        // The stamp is stretched to the で size, 64 by 64 by default. A height of zero or less
        // takes the width, and each side is clamped to 1–4096.
        const QSizeF box(qBound(1.0, size.x(), 4096.0),
                         qBound(1.0, size.y() <= 0 ? size.x() : size.y(), 4096.0));
        QPainter p(&s->image());
        p.drawImage(QRectF(s->point - QPointF(box.width() / 2, box.height() / 2), box),
                    t->picture());
        afterDrawing(k);
    });
    rows.command(711, [this](KtdContext& k) {
        KtdCanvas* s = surface();
        if (!s)
            return;
        // Sets one pixel, ignoring the pen width. A point outside the image is skipped, but the
        // after-drawing steps still run.
        const QPoint at = pointOf(k, k.particle(QStringLiteral("で")), s->point).toPoint();
        if (s->image().rect().contains(at))
            s->image().setPixel(at, colour_.rgb());
        afterDrawing(k);
    });
    rows.command(712, [this](KtdContext& k) {
        KtdCanvas* s = surface();
        if (!s)
            return;
        // Fills the region around the drawing point with the pen colour.
        floodFill(s->image(), s->point.toPoint(), colour_.rgb());
        afterDrawing(k);
    });
    rows.command(713, [this](KtdContext&) {
        // Setting both flags makes the icon visible before anything has been drawn.
        turtleShown_ = turtleUsed_ = true;
        if (KtdTurtleIcon* t = turtleOn(surface()))
            t->show();
    });
    rows.command(714, [this](KtdContext&) {
        turtleShown_ = false;
        if (turtle_)
            turtle_->hide();
    });
    rows.command(715, [this](KtdContext&) { penUp_ = true; });
    rows.command(716, [this](KtdContext&) { penUp_ = false; });
    // 進: 右, 左 (turn a quarter, then move), 前, 後ろ by the だけ distance.
    rows.command(42, [this](KtdContext& k) {
        // A browser named as the object goes forward a page.
        if (const QString name = trimSpaces(k.objectArg()); !name.isEmpty()) {
            // The browser's forward step takes the place of the turtle move entirely.
            KtdObjectPtr o = lookup(k, name, true);
            if (auto* b = o ? qobject_cast<QTextBrowser*>(o->widget.data()) : nullptr) {
                b->forward();
                return;
            }
        }
        // The direction is read from the target argument, or from the object argument when the
        // target is empty.
        const QString to = trimSpaces(k.targetArg().isEmpty() ? k.objectArg() : k.targetArg());
        QString distance = k.particle(QStringLiteral("だけ"));
        // Without だけ the distance is 0, so 右 or 左 alone only turns.
        const double d = distance.isEmpty() ? 0 : k.evaluateNumber(distance);
        if (to.startsWith(u'右'))
            turn(-90);
        else if (to.startsWith(u'左'))
            turn(90);
        // A move to 後 goes backwards; any other word moves forward after an optional quarter turn.
        moveTurtle(k, to.startsWith(QStringLiteral("後")) ? -d : d);
    });

    // Settings.
    rows.setting(1, [this](KtdContext& k, const QString& v) { colour_ = ktdcolour::read(k, v); });
    rows.setting(2, [this](KtdContext& k, const QString& v) {
        const QString value = trimSpaces(v);
        // Any of these three words restores the built-in shape; any other value is loaded as a
        // picture.
        if (value == QStringLiteral("かめ") || value == QStringLiteral("亀") ||
            value == QStringLiteral("カメ")) {
            builtInShape_ = true;
            turtlePicture_ = {};
        } else {
            std::optional<QImage> picture = ktdimage::load(k, k.evaluate(value));
            // When loading fails, the previous turtle shape is kept.
            if (!picture)
                return;
            builtInShape_ = false;
            turtlePicture_ = *picture;
        }
        if (KtdTurtleIcon* t = turtleOn(surface()))
            t->setPicture(builtInShape_ ? QImage() : turtlePicture_);
    });
    rows.setting(3, [this](KtdContext& k, const QString& v) {
        // The background goes to the current window, or the main window, and not to a surface
        // picked with setting 6.
        KTDWindow* w = current_ ? current_.data() : main_.data();
        if (w)
            w->canvas()->setBackground(ktdcolour::read(k, v));
    });
    rows.setting(5, [this](KtdContext& k, const QString& v) {
        KtdCanvas* s = surface();
        if (!s)
            return;
        if (trimSpaces(v) == QStringLiteral("中央"))
            s->point = QPointF(s->width() / 2.0, s->height() / 2.0);
        else
            s->point = pointOf(k, v, s->point);
        // Only the icon moves here; the drawing point itself already holds the new value.
        if (turtle_)
            turtle_->centreOn(s->point);
    });
    rows.setting(6, [this](KtdContext& k, const QString& v) {
        // The value is evaluated and looked up as an object name. Anything that is not a window or
        // a canvas leaves the surface unchanged.
        KtdObjectPtr o = lookup(k, k.evaluate(v), false);
        if (!o || !o->widget)
            return;
        KtdCanvas* s = nullptr;
        if (auto* w = qobject_cast<KTDWindow*>(o->widget))
            s = w->canvas();
        else
            s = qobject_cast<KtdCanvas*>(o->widget);
        if (!s)
            return;
        surface_ = s;
        turtleOn(s);
    });
    rows.setting(7, [this](KtdContext& k, const QString& v) {
        // The script's angle is turned into heading_ as 90 minus the value, wrapped into the range
        // 0 to under 360. For example, 0 gives 90 (up), 90 gives 0 (right), and -30 gives 120. For
        // 400, 90 - 400 = -310, and the fmod steps give 50.
        heading_ = std::fmod(std::fmod(90 - k.evaluateNumber(v), 360) + 360, 360);
        if (turtle_ && builtInShape_)
            turtle_->setHeading(heading_);
    });
    rows.setting(8, [this](KtdContext& k, const QString& v) {
        // The pen width is held in the range 1–1000.
        penWidth_ = qBound(1, int(k.evaluateNumber(v)), 1000);
    });
    rows.setting(10, [this](KtdContext& k, const QString& v) {
        // Cursor words of MAIN 207 to the nearest shapes of this platform.
        static const Qt::CursorShape shapes[] = {
            Qt::ArrowCursor,     Qt::ArrowCursor,     Qt::CrossCursor,     Qt::IBeamCursor,
            Qt::SizeAllCursor,   Qt::SizeAllCursor,   Qt::SizeBDiagCursor, Qt::SizeVerCursor,
            Qt::SizeFDiagCursor, Qt::SizeHorCursor,   Qt::UpArrowCursor,   Qt::WaitCursor,
            Qt::ForbiddenCursor, Qt::BusyCursor,      Qt::WhatsThisCursor, Qt::SizeAllCursor};
        // The text is read through table 207 and then taken as a number, which indexes the shapes
        // above.
        const QString value = k.evaluateWithTable(v, 207);
        const int n = int(toNumber(toNarrow(value)));
        // The number is stored even when there is no current window. Values outside 0–15 give the
        // arrow cursor.
        cursor_ = n;
        if (KTDWindow* w = current_)
            w->setCursor(n >= 0 && n < 16 ? shapes[n] : Qt::ArrowCursor);
    });
    rows.setting(15, [this](KtdContext& k, const QString& v) {
        jpegProgressive_ = k.evaluateNumber(v) != 0;
    });
    rows.setting(16, [this](KtdContext& k, const QString& v) {
        // JPEG quality is held in the range 0–100.
        jpegQuality_ = qBound(0, int(k.evaluateNumber(v)), 100);
    });

    // Pictures of objects are saved by 保存 with the object as its を.
    rows.commandForm(13, [this](KtdContext& k) { return savePicture(k); });

    // n is captured by value, so each registered command keeps its own number.
    for (int n : {604, 605, 610, 611, 612, 613})
        rows.command(n, [this, n](KtdContext& k) { transition(k, n); });
    for (int n : {606, 607, 608, 609, 620, 621, 622, 623, 624, 625, 626, 627, 628, 629})
        rows.command(n, [this, n](KtdContext& k) { imageCommand(k, n); });
    // 画像コピー: the screen, the active window, the clipboard or an object.
    rows.command(601, [this](KtdContext& k) {
        KtdCanvas* target = imageTarget(k);
        if (!target)
            return;
        // An empty から takes the whole primary screen. Another name is looked up as an object,
        // whose widget is grabbed.
        const QString from = trimSpaces(k.particle(QStringLiteral("から")));
        QImage picture;
        if (from == QStringLiteral("クリップボード"))
            picture = QGuiApplication::clipboard()->image();
        else if (from == QStringLiteral("画面") || from.isEmpty()) {
            if (QScreen* s = QGuiApplication::primaryScreen())
                picture = s->grabWindow(0).toImage();
        } else if (from == QStringLiteral("アクティブウィンドウ")) {
            if (QWidget* w = QApplication::activeWindow())
                picture = w->grab().toImage();
        } else if (KtdObjectPtr o = lookup(k, from, false); o && o->widget)
            picture = o->widget->grab().toImage();
        // When nothing could be captured, the target's picture is left as it was.
        if (!picture.isNull())
            target->setPicture(picture, false);
    });
    // クリア: a surface's drawing and picture; lists and views lose their items.
    rows.commandForm(603, [this](KtdContext& k) {
        const QString name = trimSpaces(k.objectArg());
        // エラー and 乱数 are handled as words before any object lookup.
        if (name == QStringLiteral("エラー")) {
            k.clearLastError();
            return true;
        }
        if (name == QStringLiteral("乱数")) {
            k.reseedRandom();
            return true;
        }
        KtdObjectPtr o = lookup(k, name, true);
        // False is returned only when no object with a widget was found.
        if (!o || !o->widget)
            return false;
        // A window or canvas clears its drawing; a label drops its picture. Any other widget is
        // asked, by name, to run a clear slot, and the command returns true whether or not that
        // call succeeds.
        if (auto* w = qobject_cast<KTDWindow*>(o->widget))
            w->canvas()->clear();
        else if (auto* c = qobject_cast<KtdCanvas*>(o->widget))
            c->clear();
        else if (auto* l = qobject_cast<QLabel*>(o->widget))
            l->clear();
        else
            QMetaObject::invokeMethod(o->widget, "clear");
        return true;
    });
}

} // namespace lumi

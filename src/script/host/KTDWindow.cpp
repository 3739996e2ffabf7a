/*
 * Keeps each script window's drawing in a backing image and paints that image over the background
 * colour, so a redraw shows the drawing again. The widget passes its mouse, key, resize and drag
 * events to an owner's onEvent hook. KTDWindow holds one such surface as its central widget. Its
 * close handling asks onUserClose before it lets the user close the window, and then calls
 * onClosed. The turtle's icon number comes from the heading in 15-degree steps, and the built-in
 * icon is drawn rotated to match. KtdShape paints shapes and lines as child widgets with their own
 * pen and fill.
 */
#include "script/host/KTDWindow.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace lumi {

KtdCanvas::KtdCanvas(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void KtdCanvas::fitImage() {
    // The 1 × 1 minimum means a widget of zero size still gets an image that is not null.
    const QSize want = size().expandedTo(QSize(1, 1));
    if (image_.size() == want)
        return;
    // The drawing only grows: a surface made smaller and larger again
    // still shows what was drawn.
    const QSize grown = want.expandedTo(image_.size());
    // Shrinking never reallocates: an image of 400×300 in a widget now 200×100 gives grown =
    // 400×300, so the function returns and keeps the drawing.
    if (grown == image_.size())
        return;
    // Each side grows on its own: an image of 400×300 and a wanted size of 500×200 give 500×300.
    QImage bigger(grown, QImage::Format_RGB32);
    bigger.fill(background_);
    if (!image_.isNull()) {
        QPainter p(&bigger);
        p.drawImage(0, 0, image_);
    }
    image_ = bigger;
}

void KtdCanvas::setPicture(const QImage& picture, bool fit) {
    if (fit && !picture.isNull())
        resize(picture.size());
    fitImage();
    // The fill comes first so that no part of the old drawing lies outside the new picture.
    image_.fill(background_);
    QPainter p(&image_);
    p.drawImage(0, 0, picture);
    update();
}

void KtdCanvas::setBackground(const QColor& colour) {
    background_ = colour;
    clear();
}

void KtdCanvas::clear() {
    fitImage();
    image_.fill(background_);
    update();
}

void KtdCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // WA_OpaquePaintEvent stops Qt from erasing the widget, so this fill covers any area the image
    // does not reach.
    p.fillRect(rect(), background_);
    p.drawImage(0, 0, image_);
}

void KtdCanvas::resizeEvent(QResizeEvent* e) {
    // The image is grown before the hook runs, so a handler drawing at the new size finds room for
    // it.
    fitImage();
    QWidget::resizeEvent(e);
    if (onEvent)
        onEvent(e);
}

bool KtdCanvas::event(QEvent* e) {
    // Qt's own handling runs first. The listed events are then reported as handled even when no
    // hook is set.
    const bool handled = QWidget::event(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (onEvent)
            onEvent(e);
        return true;
    case QEvent::DragEnter:
    case QEvent::Drop:
        if (onEvent)
            onEvent(e);
        return true;
    default:
        return handled;
    }
}

KTDWindow::KTDWindow(QWidget* parent) : QMainWindow(parent), canvas_(new KtdCanvas(this)) {
    setCentralWidget(canvas_);
    // Closing only hides the window; the object lives on, so the host can show it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(480, 360);
    // The surface has its size before the window is first shown, so that
    // a script can draw on a window it shows later.
    layout()->activate();
}

quintptr KTDWindow::MenuHwnd() const {
    // findChild, unlike menuBar(), never creates a bar. The result is the bar's pointer value, or
    // 0 when there is no bar or it has no actions.
    QMenuBar* bar = findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    return bar && !bar->actions().isEmpty() ? reinterpret_cast<quintptr>(bar) : 0;
}

void KTDWindow::closeEvent(QCloseEvent* e) {
    // A close made by a command skips the question. Otherwise onUserClose returning false ignores
    // the event, and onClosed is not called.
    if (!closingByCommand && onUserClose && !onUserClose()) {
        e->ignore();
        return;
    }
    e->accept();
    if (onClosed)
        onClosed();
}

int turtleIconNumber(double heading) {
    // The whole part of −h, divided by 15 toward zero, times 15, plus 90.
    const qint64 whole = qint64(std::trunc(-heading));
    // Integer division rounds toward zero. Heading 0 gives 90, so 2090. Heading 100 gives -90+90 =
    // 0, so 101. Heading -400 gives 390+90 = 480, which is not wrapped.
    qint64 a = (whole / 15) * 15 + 90;
    if (a < 0)
        a = std::llabs(a % 360 + 360);
    if (a == 0 || a == 360)
        return 101;
    return int(2000 + a);
}

QImage turtleIcon(int number) {
    // Clockwise degrees from up; 101 points up.
    const int clockwise = number == 101 ? 0 : (number - 2000) % 360;
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // Rotation is about the icon's centre. The head at y -12 points up before rotating.
    p.translate(16, 16);
    p.rotate(clockwise);
    // A small green turtle: shell, head and four feet, the head ahead.
    p.setPen(QPen(QColor(0, 90, 0), 1));
    p.setBrush(QColor(60, 170, 60));
    // The feet are drawn before the shell, so the shell covers their inner halves.
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            p.drawEllipse(QPointF(7.0 * sx, 6.0 * sy), 3, 3);
    p.drawEllipse(QPointF(0, -12), 3.5, 3.5);
    p.setBrush(QColor(40, 130, 40));
    p.drawEllipse(QPointF(0, 1), 8, 10);
    p.setPen(QPen(QColor(20, 80, 20), 1));
    p.drawLine(QPointF(0, -8), QPointF(0, 10));
    p.drawLine(QPointF(-7, 1), QPointF(7, 1));
    return icon;
}

KtdTurtleIcon::KtdTurtleIcon(QWidget* parent) : QWidget(parent) {
    // Clicks pass through the icon to the surface beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(32, 32);
}

void KtdTurtleIcon::setHeading(double heading) {
    const int icon = turtleIconNumber(heading);
    // The icon repaints only when the heading crosses into another 15-degree step.
    if (icon != icon_) {
        icon_ = icon;
        update();
    }
}

void KtdTurtleIcon::setPicture(const QImage& picture) {
    custom_ = picture;
    // The widget takes the custom picture's size so that centreOn centres the picture itself.
    resize(custom_.isNull() ? QSize(32, 32) : custom_.size());
    update();
}

QImage KtdTurtleIcon::picture() const {
    return custom_.isNull() ? turtleIcon(icon_) : custom_;
}

void KtdTurtleIcon::centreOn(QPointF point) {
    move(int(std::lround(point.x() - width() / 2.0)), int(std::lround(point.y() - height() / 2.0)));
}

void KtdTurtleIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, picture());
}

KtdShape::KtdShape(bool isLine, QWidget* parent) : QWidget(parent), line(isLine) {
    // Only lines let mouse events through; shapes receive them.
    setAttribute(Qt::WA_TransparentForMouseEvents, isLine);
}

void KtdShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(colour, penWidth));
    if (line) {
        // The line always runs from the widget's top-left to its bottom-right pixel.
        p.drawLine(0, 0, width() - 1, height() - 1);
        return;
    }
    p.setBrush(fill);
    // Shrinking by one pixel keeps a 1-pixel outline inside the widget.
    QRect r = rect().adjusted(0, 0, -1, -1);
    if (shape == 1 || shape == 3) {
        const int side = qMin(r.width(), r.height());
        // A rectangle of 99×49 gives side 49, centred at x offset 25.
        r = QRect(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
    }
    if (shape == 2 || shape == 3)
        p.drawEllipse(r);
    else if (shape == 4)
        p.drawRoundedRect(r, 8, 8);
    else
        p.drawRect(r);
}

} // namespace lumi

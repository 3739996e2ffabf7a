/*
 * Shows the field image enlarged by a whole factor and turns mouse releases and drops into pixel
 * coordinates of that image, reported through the released and dropped signals; setScale resizes
 * the widget to match.
 */
#include "client/ui/FieldView.h"

#include "client/paint/FieldPainter.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace lumi {

FieldView::FieldView(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    image_ = QImage(FieldPainter::Width, FieldPainter::Height, QImage::Format_RGB32);
    // Until setImage is called, a blank white canvas of the painter's size is shown.
    image_.fill(Qt::white);
    // The field is never squeezed: the window grows around it.
    setFixedSize(sizeHint());
}

void FieldView::setImage(const QImage& canvas) {
    image_ = canvas;
    update();
}

void FieldView::setBackground(const QColor& colour) {
    background_ = colour;
    update();
}

int FieldView::ScaleForDpi(qreal dpi) {
    // Floors dpi/96: 144 gives 1, 192 gives 2, and 72 gives 0, which is raised to 1.
    return std::max(1, int(std::floor(dpi / 96.0)));
}

void FieldView::setScale(int factor) {
    scale_ = std::max(1, factor);
    updateGeometry();
    // The size policy is fixed, so a new scale has to set the fixed size again or the widget keeps
    // its old size.
    setFixedSize(sizeHint());
    update();
}

QSize FieldView::sizeHint() const {
    return QSize(FieldPainter::Width, FieldPainter::Height) * scale_;
}

QRect FieldView::canvasRect() const {
    return QRect(QPoint(0, 0), QSize(image_.width(), image_.height()) * scale_);
}

std::optional<QPoint> FieldView::toCanvas(const QPoint& widgetPos) const {
    if (!canvasRect().contains(widgetPos))
        return std::nullopt;
    // Integer division picks the covering pixel: at scale 3, widget point (10, 7) gives pixel (3,
    // 2).
    return QPoint(widgetPos.x() / scale_, widgetPos.y() / scale_);
}

QPoint FieldView::fromCanvas(const QPoint& pixel) const {
    // Adds half a scale step: at scale 3, pixel (3, 2) maps to (10, 7).
    return QPoint(pixel.x() * scale_ + scale_ / 2, pixel.y() * scale_ + scale_ / 2);
}

void FieldView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A default QColor is invalid, so no background is filled until setBackground is called.
    if (background_.isValid())
        p.fillRect(rect(), background_);
    // With smoothing off, each canvas pixel becomes a sharp scale x scale block.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(canvasRect(), image_);
}

void FieldView::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<QPoint> pixel = toCanvas(event->position().toPoint());
    if (pixel)
        Q_EMIT released(event->button(), event->modifiers(), *pixel,
                        event->globalPosition().toPoint());
}

void FieldView::dragEnterEvent(QDragEnterEvent* event) {
    event->acceptProposedAction();
}

void FieldView::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void FieldView::dropEvent(QDropEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Drops are clamped, not rejected: with a 100-wide image at scale 2, x = 205 gives 102 and is
    // clamped to 99.
    const QPoint pixel(std::clamp(pos.x() / scale_, 0, image_.width() - 1),
                       std::clamp(pos.y() / scale_, 0, image_.height() - 1));
    event->acceptProposedAction();
    Q_EMIT dropped(pixel, event->source());
}

} // namespace lumi

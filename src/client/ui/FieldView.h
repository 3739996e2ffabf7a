#pragma once
// picField: the field canvas shown enlarged by a whole factor
// (nearest-neighbour), with mouse positions mapped back to canvas pixels so
// the hit rectangles stay exact at any scale.

#include <QImage>
#include <QWidget>
#include <optional>

namespace lumi {

class FieldView : public QWidget {
    Q_OBJECT
public:
    explicit FieldView(QWidget* parent = nullptr);

    void setImage(const QImage& canvas);
    const QImage& image() const { return image_; }
    void setBackground(const QColor& colour);

    int scale() const { return scale_; }
    void setScale(int factor);
    // The largest whole factor that fits a screen of this many dots per inch
    // (96 is 1), never below 1.
    static int ScaleForDpi(qreal dpi);

    // The canvas pixel under a widget position; nullopt outside the canvas.
    std::optional<QPoint> toCanvas(const QPoint& widgetPos) const;
    // The widget position of the centre of a canvas pixel.
    QPoint fromCanvas(const QPoint& pixel) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A mouse button released over the canvas.
    void released(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pixel,
                  QPoint globalPos);
    // Something was dropped on the canvas; `source` is the dragged-from widget.
    void dropped(QPoint pixel, QObject* source);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRect canvasRect() const;

    QImage image_;
    QColor background_;
    int scale_ = 1;
};

} // namespace lumi

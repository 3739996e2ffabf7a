#pragma once
// The widgets behind script windows: KTDWindow (a window with a menu bar
// and a drawing surface), KtdCanvas (the drawing surface of windows and
// picture objects, which keeps its drawing in an image so that a redraw
// shows it again), the turtle's icon and the shapes and lines we draw.

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace lumi {

// A drawing surface: the picture drawn on it, its background and the
// current drawing point.
class KtdCanvas : public QWidget {
    Q_OBJECT
public:
    explicit KtdCanvas(QWidget* parent = nullptr);
    // The drawing, as large as the surface.
    QImage& image() {
        fitImage();
        return image_;
    }
    const QImage& image() const { return image_; }
    // Replaces the picture; the surface keeps its size unless `fit`.
    void setPicture(const QImage& picture, bool fit);
    QColor background() const { return background_; }
    // A new background clears the drawing, as a fresh surface would show it.
    void setBackground(const QColor& colour);
    void clear();
    QPointF point; // the drawing point
    bool autoFit = false;

    // Mouse, key and paint hooks of the owner (the window host).
    std::function<void(QEvent*)> onEvent;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    void fitImage();
    QImage image_;
    QColor background_ = Qt::white;
};

class KTDWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit KTDWindow(QWidget* parent = nullptr);
    KtdCanvas* canvas() const { return canvas_; }
    QString WindowType = QStringLiteral("ウィンドウ"); // the kind word
    QString tag;                                        // the window's name
    int number = 1;
    quintptr MenuHwnd() const;
    // Set while a command closes the window: the close is not the user's.
    bool closingByCommand = false;
    // Asked on the user's close: false keeps the window open.
    std::function<bool()> onUserClose;
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    KtdCanvas* canvas_;
};

// The turtle's picture on a surface: the direction icons drawn for each 15
// degrees, or a picture the script chose.
class KtdTurtleIcon : public QWidget {
    Q_OBJECT
public:
    explicit KtdTurtleIcon(QWidget* parent);
    void setHeading(double heading);
    void setPicture(const QImage& picture); // null: the built-in icons
    QImage picture() const;                 // what a stamp paints
    void centreOn(QPointF point);
    int iconNumber() const { return icon_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int icon_ = 101;
    QImage custom_;
};

// The icon number shown for a heading: 101 for up, else 2000 + the angle
// clockwise from up in steps of 15 degrees.
int turtleIconNumber(double heading);
// The built-in direction icon of that number, 32 × 32.
QImage turtleIcon(int number);

// シェイプ and 線 objects: drawn by us, transparent for the mouse.
class KtdShape : public QWidget {
    Q_OBJECT
public:
    explicit KtdShape(bool line, QWidget* parent);
    QColor colour = Qt::black;
    QColor fill = Qt::transparent;
    int shape = 0; // 0 rectangle, 1 square, 2 oval, 3 circle, 4 rounded rectangle
    int penWidth = 1;
    bool line;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace lumi

/*
 * Implements a Qt-based host port for the KTD script engine. It answers script queries about the
 * clipboard, screen, mouse, windows, fonts and the drawing surface, and falls back to the base
 * KtdHostPort answers when console-screen mode is on or Qt offers no clipboard or screen.
 * registerRows binds the context and adds the object, drawing, menu and dialog rows. reset clears
 * per-run state before a run, and endRun stops timers but leaves windows open.
 */
#include "script/host/KtdWindowHost.h"

#include "script/core/KTD.h"
#include "script/host/KTDWindow.h"
#include "script/host/KtdColours.h"
#include "script/host/KtdComponent.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontDatabase>
#include <QScreen>
#include <QTimer>

namespace lumi {

// An object counts as a window only when it has a widget and that widget is its own top-level
// window, so a null widget never qualifies.
bool KtdObject::isWindow() const {
    return widget && widget == window;
}

KtdWindowHost::KtdWindowHost(KTD& engine) : ktd_(engine) {}

KtdWindowHost::~KtdWindowHost() {
    unloadAll();
    components_.clear();
}

void KtdWindowHost::registerRows(KtdRegistry& rows) {
    k_ = &rows.context();
    rows.objects(this);
    registerDrawing(rows);
    registerMenus(rows);
    registerDialogs(rows);
}

void KtdWindowHost::reset(KtdContext& k) {
    k_ = &k;
    clearMenus();
    lastUsed_.reset();
    eventObject_.reset();
    subject_.reset();
    subjectName_.clear();
    cancelNextClose_ = false;
    running_ = true;
    components_.clear();
    button_ = key_ = 0;
    mouse_ = {};
    // The main window is rebuilt only when the context supplies no host window of its own.
    if (!k.hostWindow()) {
        unloadAll();
        loadMainWindow();
    }
    resetTurtle();
}

void KtdWindowHost::endRun(KtdContext&) {
    running_ = false;
    // The windows stay until the next fresh run (a host may still show
    // them); their timers end with the run that started them.
    for (const KtdObjectPtr& o : std::as_const(objects_))
        if (o->timer)
            o->timer->stop();
}

QString KtdWindowHost::clipboardText() {
    if (QClipboard* c = QGuiApplication::clipboard())
        return c->text();
    return KtdHostPort::clipboardText();
}

void KtdWindowHost::setClipboardText(const QString& text) {
    KtdHostPort::setClipboardText(text);
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(text);
}

QSize KtdWindowHost::screenSize() {
    // Console-screen mode takes precedence, so the real monitor size is ignored even when one
    // exists.
    if (consoleScreen_)
        return KtdHostPort::screenSize();
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->size();
    return KtdHostPort::screenSize();
}

QPoint KtdWindowHost::screenMouse() {
    if (consoleScreen_)
        return KtdHostPort::screenMouse();
    return QCursor::pos();
}

QPointF KtdWindowHost::turtlePosition() {
    KtdCanvas* s = surface();
    return s ? s->point : QPointF();
}

QString KtdWindowHost::pixelColour(const std::optional<QPoint>& at) {
    KtdCanvas* s = surface();
    if (!s)
        return KtdHostPort::pixelColour(at);
    // With no point given, the turtle position is rounded by toPoint; for example, (2.6, 3.4)
    // reads pixel (3, 3).
    const QPoint p = at ? *at : s->point.toPoint();
    // Points outside the image report the background colour instead of reading the pixel.
    if (!s->image().rect().contains(p))
        return ktdcolour::text(s->background());
    return ktdcolour::text(QColor(s->image().pixel(p)));
}

QString KtdWindowHost::drawingColour() {
    return ktdcolour::text(colour_);
}

quintptr KtdWindowHost::windowHandle() {
    // The handle is the current window's address, or 0 when there is none; nameOf maps such
    // handles back to names.
    return reinterpret_cast<quintptr>(current_.data());
}

QStringList KtdWindowHost::windowTitles() {
    QStringList titles;
    // Hidden windows and untitled ones are skipped.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->windowTitle().isEmpty())
            titles << w->windowTitle();
    return titles;
}

QString KtdWindowHost::activeWindowTitle() {
    QWidget* w = QApplication::activeWindow();
    return w ? w->windowTitle() : QString();
}

QStringList KtdWindowHost::fontNames() {
    return QFontDatabase::families();
}

QString KtdWindowHost::nameOf(quintptr handle) {
    const KtdObjectPtr o = byWidget_.value(handle);
    return o ? o->name : QString();
}

KtdWindowHost& installWindowHost(KTD& engine) {
    auto host = std::make_unique<KtdWindowHost>(engine);
    // The reference is taken before the move, because the engine owns the host afterwards.
    KtdWindowHost& ref = *host;
    engine.install(std::move(host));
    useHostPort(engine, &ref);
    return ref;
}

} // namespace lumi

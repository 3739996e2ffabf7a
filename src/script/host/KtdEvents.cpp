// Events of script objects: each runs the script procedure named after the
// object and the event words, after recording the button, key and mouse
// position that the functions 押したボタン, 押したキー, マウスの横 and
// マウスの縦 answer.
#include "script/core/KTD.h"
#include "script/core/KtdText.h"
#include "script/host/KTDWindow.h"
#include "script/host/KtdWindowHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace lumi {

using namespace ktdtext;

namespace {

// Forwards the events of one widget to a function.
class EventTap final : public QObject {
public:
    // The tap is a child of the given parent, so Qt deletes it together with that object.
    EventTap(QObject* parent, std::function<void(QEvent*)> f) : QObject(parent), f_(std::move(f)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        f_(e);
        // Returning false passes the event on to the watched widget, so the tap only observes
        // input and never consumes it.
        return false;
    }

private:
    std::function<void(QEvent*)> f_;
};

// Buttons other than left, right and middle give 0.
int buttonNumber(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// The key codes scripts compare with: letters, digits and the usual keys.
int keyCode(int key) {
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Delete:
        return 46;
    default:
        // Function keys map to consecutive codes from 112. For example, Qt::Key_F3 gives 112 + 2 =
        // 114.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
            return 112 + (key - Qt::Key_F1);
        // Keys below 256 pass through unchanged, so Qt::Key_A (0x41) gives 65. Any other unlisted
        // key gives 0.
        return key < 256 ? key : 0;
    }
}

QString keyName(const QKeyEvent* e) {
    // Modifier prefixes are added in the fixed order Shift, Alt, Control, whatever order the keys
    // were pressed in.
    QString prefix;
    if (e->modifiers() & Qt::ShiftModifier)
        prefix += QStringLiteral("シフト＋");
    if (e->modifiers() & Qt::AltModifier)
        prefix += QStringLiteral("オルト＋");
    if (e->modifiers() & Qt::ControlModifier)
        prefix += QStringLiteral("コントロール＋");
    // Built once, on the first call. Return and Enter share one name.
    static const QHash<int, QString> names = {
        {Qt::Key_Return, QStringLiteral("エンター")}, {Qt::Key_Enter, QStringLiteral("エンター")},
        {Qt::Key_Escape, QStringLiteral("エスケープ")}, {Qt::Key_Space, QStringLiteral("スペース")},
        {Qt::Key_Left, QStringLiteral("左")},           {Qt::Key_Right, QStringLiteral("右")},
        {Qt::Key_Up, QStringLiteral("上")},             {Qt::Key_Down, QStringLiteral("下")},
        {Qt::Key_Backspace, QStringLiteral("バックスペース")}, {Qt::Key_Tab, QStringLiteral("タブ")},
        {Qt::Key_Delete, QStringLiteral("デリート")}};
    // Keys missing from the table fall back to QKeySequence's text. The chosen name then goes
    // through toWide, but the modifier prefix does not.
    QString name = names.value(e->key());
    if (name.isEmpty())
        name = QKeySequence(e->key()).toString();
    return prefix + toWide(name);
}

} // namespace

// Candidate procedure names are built in order of priority, and fire runs only the first one the
// script defines. A window tries its tag, then its kind. A control tries its creation name, then
// its kind with the toWide index, then its bare kind (shared by every control of that kind), then
// its window's WindowType with the plain index. A window prefix is added only for a tagged window
// other than main_.
QStringList KtdWindowHost::procedureNames(const KtdObject& o, const QString& words) const {
    QStringList names;
    if (o.isWindow()) {
        if (!o.window->tag.isEmpty())
            names << o.window->tag + words;
        names << o.kind + words;
        return names;
    }
    const QString windowName =
        o.window && o.window != main_ && !o.window->tag.isEmpty() ? o.window->tag : QString();
    const QString prefix = windowName.isEmpty() ? QString() : windowName + QStringLiteral("の");
    // A control named at creation answers to its name first.
    if (o.name != o.kind + QString::number(o.index))
        names << o.name + words;
    // The custom-name test compares against the plain index, while this name uses toWide of the
    // index.
    names << prefix + o.kind + toWide(QString::number(o.index)) + words;
    names << prefix + o.kind + words;
    if (o.window)
        names << o.window->WindowType + QStringLiteral("の") + o.kind + QString::number(o.index) +
                     words;
    return names;
}

// Returns true only when a procedure actually ran. It returns false when there is no object, no
// context, the host is not running, a stop was requested, or no candidate name is defined.
bool KtdWindowHost::fire(const KtdObjectPtr& o, const QString& words) {
    if (!o || !k_ || !running_ || k_->stopRequested())
        return false;
    KtdContext& k = *k_;
    for (const QString& name : procedureNames(*o, words)) {
        if (!k.isProcedure(name))
            continue;
        // The previous event object is saved and restored, so an event fired from inside the
        // procedure does not leave the outer handler's object replaced once that nested call
        // returns.
        const KtdObjectPtr savedEvent = eventObject_;
        eventObject_ = o;
        // current_ moves to the event's window only when k.hostWindow() gives nothing. It is not
        // restored after the call.
        if (o->window && !k.hostWindow())
            current_ = o->window;
        k.callProcedure(name);
        eventObject_ = savedEvent;
        return true;
    }
    return false;
}

// Used for window canvases. button_ and mouse_ are set before each fire so the script functions
// read this event's values.
void KtdWindowHost::canvasEvent(const KtdObjectPtr& o, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        button_ = buttonNumber(m->button());
        mouse_ = m->position().toPoint();
        fire(o, QStringLiteral("でマウスのボタンを下げる"));
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        button_ = buttonNumber(m->button());
        mouse_ = m->position().toPoint();
        fire(o, QStringLiteral("でマウスのボタンを上げる"));
        // The left button tries をクリック first and falls back to を左クリック only when no procedure
        // handled it. A middle release fires only the button-up event.
        if (m->button() == Qt::RightButton)
            fire(o, QStringLiteral("を右クリック"));
        else if (m->button() == Qt::LeftButton && !fire(o, QStringLiteral("をクリック")))
            fire(o, QStringLiteral("を左クリック"));
        break;
    }
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        button_ = buttonNumber(m->button());
        mouse_ = m->position().toPoint();
        fire(o, QStringLiteral("をダブルクリック"));
        break;
    }
    case QEvent::MouseMove:
        mouse_ = static_cast<QMouseEvent*>(e)->position().toPoint();
        fire(o, QStringLiteral("でマウスが動く"));
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(e);
        // Two events fire, the generic one and the named one, so both procedures may run for one
        // key press.
        key_ = keyCode(key->key());
        fire(o, QStringLiteral("でキーボードを押す"));
        fire(o, QStringLiteral("で") + keyName(key) + QStringLiteral("を押す"));
        break;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(e);
        key_ = keyCode(key->key());
        fire(o, QStringLiteral("を離す"));
        break;
    }
    // Resizes while the window is hidden, such as during setup, call no procedure.
    case QEvent::Resize:
        if (o->window && o->window->isVisible())
            fire(o, QStringLiteral("の大きさが変わる"));
        break;
    case QEvent::DragEnter: {
        auto* d = static_cast<QDragEnterEvent*>(e);
        // Only drags carrying URLs are accepted, so other drags never reach the Drop case.
        if (d->mimeData()->hasUrls())
            d->acceptProposedAction();
        break;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        // Each local file fires the event separately, with the last result set to that file's path
        // first. Dropping three files runs the procedure three times. Non-local URLs are skipped,
        // and the drop is accepted even when none are local.
        for (const QUrl& url : d->mimeData()->urls()) {
            if (!url.isLocalFile())
                continue;
            if (k_)
                k_->setLastResult(url.toLocalFile());
            fire(o, QStringLiteral("ドラッグ＆ドロップされた"));
        }
        d->acceptProposedAction();
        break;
    }
    default:
        break;
    }
}

void KtdWindowHost::wireEvents(const KtdObjectPtr& o) {
    // Handlers hold only a weak pointer, so they do not keep the object alive. Once the object is
    // gone they do nothing.
    std::weak_ptr<KtdObject> weak = o;
    auto run = [this, weak](const QString& words) {
        if (KtdObjectPtr p = weak.lock())
            fire(p, words);
    };
    // A timer object gets only its timeout handler.
    if (o->timer) {
        QTimer* t = o->timer;
        QObject::connect(t, &QTimer::timeout, t, [this, weak, t] {
            KtdObjectPtr p = weak.lock();
            if (!p)
                return;
            // The timer waits while its procedure runs.
            t->stop();
            // The flag marks this pause. The timer restarts after the procedure only if the flag
            // is still true and the host is running, so clearing the flag during the procedure
            // leaves the timer stopped.
            t->setProperty("ktdPaused", true);
            fire(p, QStringLiteral("が時間になった"));
            if (t->property("ktdPaused").toBool() && running_) {
                t->setProperty("ktdPaused", false);
                t->start();
            }
        });
        return;
    }
    QWidget* w = o->widget;
    if (!w)
        return;
    // Window events go through canvasEvent, while user closing and closing are passed to userClose
    // and closeWindow.
    if (auto* window = qobject_cast<KTDWindow*>(w)) {
        window->canvas()->onEvent = [this, weak](QEvent* e) {
            if (KtdObjectPtr p = weak.lock())
                canvasEvent(p, e);
        };
        window->onUserClose = [this, window] { return userClose(window); };
        window->onClosed = [this, window] { closeWindow(window, false); };
        return;
    }
    // A standalone canvas reports only left click and double click. A left release fires both
    // をクリック and を左クリック, unlike canvasEvent, and a double click does not update button_ or mouse_.
    if (auto* canvas = qobject_cast<KtdCanvas*>(w)) {
        canvas->onEvent = [this, weak](QEvent* e) {
            KtdObjectPtr p = weak.lock();
            if (!p)
                return;
            if (e->type() == QEvent::MouseButtonRelease) {
                auto* m = static_cast<QMouseEvent*>(e);
                button_ = buttonNumber(m->button());
                mouse_ = m->position().toPoint();
                if (m->button() == Qt::LeftButton) {
                    fire(p, QStringLiteral("をクリック"));
                    fire(p, QStringLiteral("を左クリック"));
                }
            } else if (e->type() == QEvent::MouseButtonDblClick)
                fire(p, QStringLiteral("をダブルクリック"));
        };
        return;
    }
    // Mouse buttons and moves for the kinds that report them.
    const bool mouseKinds = o->kind == QStringLiteral("ボタン") ||
                            o->kind == QStringLiteral("イメージ") || o->kind == QStringLiteral("リスト");
    const bool clickByMouse = o->kind == QStringLiteral("ラベル") ||
                              o->kind == QStringLiteral("イメージ") ||
                              o->kind == QStringLiteral("フレーム");
    QWidget* target = w;
    // Scroll areas receive mouse events on their viewport, so tracking and the filter go there.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        target = area->viewport();
    if (mouseKinds || clickByMouse) {
        // Tracking makes moves arrive without a held button, and it is turned on only for the
        // kinds that report moves.
        target->setMouseTracking(mouseKinds);
        // The tap's parent is the widget itself, so it is deleted with the widget even when
        // installed on the viewport.
        target->installEventFilter(new EventTap(w, [this, weak, mouseKinds, clickByMouse](QEvent* e) {
            KtdObjectPtr p = weak.lock();
            if (!p)
                return;
            switch (e->type()) {
            case QEvent::MouseButtonPress: {
                auto* m = static_cast<QMouseEvent*>(e);
                button_ = buttonNumber(m->button());
                mouse_ = m->position().toPoint();
                if (mouseKinds)
                    fire(p, QStringLiteral("でマウスのボタンを下げる"));
                break;
            }
            case QEvent::MouseButtonRelease: {
                auto* m = static_cast<QMouseEvent*>(e);
                button_ = buttonNumber(m->button());
                mouse_ = m->position().toPoint();
                if (mouseKinds)
                    fire(p, QStringLiteral("でマウスのボタンを上げる"));
                if (m->button() == Qt::RightButton && mouseKinds)
                    fire(p, QStringLiteral("を右クリック"));
                if (m->button() == Qt::LeftButton && clickByMouse)
                    fire(p, QStringLiteral("をクリック"));
                break;
            }
            case QEvent::MouseButtonDblClick:
                if (clickByMouse)
                    fire(p, QStringLiteral("をダブルクリック"));
                break;
            case QEvent::MouseMove:
                if (mouseKinds) {
                    mouse_ = static_cast<QMouseEvent*>(e)->position().toPoint();
                    fire(p, QStringLiteral("でマウスが動く"));
                }
                break;
            default:
                break;
            }
        }));
    }
    // Only the first matching widget class is wired. A ボタン also gets raw mouse events above, so it
    // can fire both sets.
    if (auto* b = qobject_cast<QPushButton*>(w))
        QObject::connect(b, &QPushButton::clicked, b, [run] { run(QStringLiteral("をクリック")); });
    else if (auto* c = qobject_cast<QCheckBox*>(w))
        QObject::connect(c, &QCheckBox::clicked, c, [run] { run(QStringLiteral("をクリック")); });
    else if (auto* r = qobject_cast<QRadioButton*>(w))
        QObject::connect(r, &QRadioButton::clicked, r, [run] { run(QStringLiteral("をクリック")); });
    else if (auto* l = qobject_cast<QLineEdit*>(w)) {
        QObject::connect(l, &QLineEdit::textEdited, l, [run] { run(QStringLiteral("に入力")); });
        l->installEventFilter(new EventTap(l, [this, weak](QEvent* e) {
            if (e->type() != QEvent::KeyRelease)
                return;
            KtdObjectPtr p = weak.lock();
            auto* key = static_cast<QKeyEvent*>(e);
            // key_ is updated even after the object is gone, but the event fires only while it
            // lives.
            key_ = keyCode(key->key());
            if (p)
                fire(p, QStringLiteral("にキーボード") + keyName(key) + QStringLiteral("を入力"));
        }));
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w))
        QObject::connect(t, &QPlainTextEdit::textChanged, t, [run, t] {
            // textChanged also fires when text is set from code, so the focus check skips changes
            // made while the box is unfocused.
            if (t->hasFocus())
                run(QStringLiteral("に入力"));
        });
    else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        QObject::connect(cb, &QComboBox::activated, cb, [run] { run(QStringLiteral("をクリック")); });
        if (cb->isEditable())
            QObject::connect(cb, &QComboBox::editTextChanged, cb, [run, cb] {
                if (cb->hasFocus())
                    run(QStringLiteral("に入力"));
            });
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        QObject::connect(list, &QListWidget::itemClicked, list,
                         [run] { run(QStringLiteral("をクリック")); });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                         [run] { run(QStringLiteral("をダブルクリック")); });
    } else if (auto* s = qobject_cast<QScrollBar*>(w)) {
        QObject::connect(s, &QScrollBar::valueChanged, s, [run, s] {
            // Dragging the thumb fires を移動. Any other value change, including arrows, page clicks
            // and changes from code, fires をクリック.
            run(s->isSliderDown() ? QStringLiteral("を移動") : QStringLiteral("をクリック"));
        });
    } else if (auto* sl = qobject_cast<QSlider*>(w)) {
        QObject::connect(sl, &QSlider::sliderMoved, sl, [run] { run(QStringLiteral("を移動")); });
        // While tracking is on, a drag emits both signals, so both procedures run.
        QObject::connect(sl, &QSlider::valueChanged, sl, [run] { run(QStringLiteral("が変化")); });
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        QObject::connect(tree, &QTreeWidget::itemClicked, tree,
                         [run] { run(QStringLiteral("をクリック")); });
        // itemChanged is emitted for any change to an item's data, not only check states.
        QObject::connect(tree, &QTreeWidget::itemChanged, tree,
                         [run] { run(QStringLiteral("をチェック")); });
        QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree,
                         [run] { run(QStringLiteral("の項目をクリック")); });
    } else if (auto* tab = qobject_cast<QTabBar*>(w)) {
        QObject::connect(tab, &QTabBar::tabBarClicked, tab, [run](int i) {
            // The tab index is made 1-based, so the first tab gives 1. A click outside every tab
            // passes -1, which gives 0.
            run(toWide(QString::number(i + 1)) + QStringLiteral("番目のタブをクリック"));
        });
    } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
        QObject::connect(table, &QTableWidget::currentCellChanged, table,
                         [run] { run(QStringLiteral("に入力")); });
    } else if (auto* bar = qobject_cast<QToolBar*>(w)) {
        QObject::connect(bar, &QToolBar::actionTriggered, bar, [run, bar](QAction* a) {
            // The action's position is 1-based. An action not in the list gives indexOf -1, which
            // gives 0.
            run(toWide(QString::number(bar->actions().indexOf(a) + 1)) +
                QStringLiteral("番目のボタンをクリック"));
        });
    }
}

} // namespace lumi

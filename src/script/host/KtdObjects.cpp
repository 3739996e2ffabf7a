// Script windows and objects: kind words, names and the registry, creation,
// look-up and deletion, and the commands that make, choose, show and close
// windows (作, 使う, 表示, 閉じ, 消, 閉じない, 待機).
#include "script/core/KTD.h"
#include "script/core/KtdText.h"
#include "script/host/KTDWindow.h"
#include "script/host/KtdWindowHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace lumi {

using namespace ktdtext;

namespace {

// Kind words, longer words before the words they begin with.
const QStringList& kindWords() {
    // Sorting longest first makes kindOf's prefix test pick the longest word, so リストビュー1 matches
    // リストビュー and not リスト. stable_sort keeps the written order among words of equal length.
    static const QStringList words = [] {
        QStringList w = {
            QStringLiteral("固定ツールウィンドウ"), QStringLiteral("縁無しウィンドウ"),
            QStringLiteral("ツールウィンドウ"),     QStringLiteral("固定ウィンドウ"),
            QStringLiteral("フルスクリーン"),       QStringLiteral("ウィンドウ"),
            QStringLiteral("ボタン"),               QStringLiteral("文章テキスト"),
            QStringLiteral("拡張テキスト"),         QStringLiteral("テキスト"),
            QStringLiteral("ピクチャー"),           QStringLiteral("イメージ"),
            QStringLiteral("ラベル"),               QStringLiteral("入力選択リスト"),
            QStringLiteral("選択リスト"),           QStringLiteral("縦スクロールバー"),
            QStringLiteral("横スクロールバー"),     QStringLiteral("チェック"),
            QStringLiteral("オプション"),           QStringLiteral("リストビュー"),
            QStringLiteral("リスト"),               QStringLiteral("フレーム"),
            QStringLiteral("シェイプ"),             QStringLiteral("ライン"),
            QStringLiteral("線"),                   QStringLiteral("拡張オブジェクト"),
            QStringLiteral("ツールバー"),           QStringLiteral("プロセスバー"),
            QStringLiteral("ツリービュー"),         QStringLiteral("ステータスバー"),
            QStringLiteral("タブ"),                 QStringLiteral("スライダ"),
            QStringLiteral("ブラウザ"),             QStringLiteral("表"),
            QStringLiteral("カメ"),                 QStringLiteral("タイマー")};
        std::stable_sort(w.begin(), w.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return w;
    }();
    return words;
}

// A lone 「 is kept, because the size check needs both brackets.
QString unbracket(QString s) {
    s = trimSpaces(s);
    if (s.startsWith(u'「') && s.endsWith(u'」') && s.size() >= 2)
        s = s.mid(1, s.size() - 2);
    return s;
}

// Default sizes of new controls, in pixels.
QSize defaultSize(const QString& kind) {
    // Kinds not in the table, such as ツールバー or ステータスバー, get 100×24.
    static const QHash<QString, QSize> sizes = {
        {QStringLiteral("ボタン"), {88, 28}},        {QStringLiteral("テキスト"), {140, 24}},
        {QStringLiteral("文章テキスト"), {240, 120}}, {QStringLiteral("拡張テキスト"), {240, 120}},
        {QStringLiteral("ピクチャー"), {120, 120}},   {QStringLiteral("イメージ"), {64, 64}},
        {QStringLiteral("ラベル"), {100, 20}},        {QStringLiteral("選択リスト"), {140, 24}},
        {QStringLiteral("入力選択リスト"), {140, 24}}, {QStringLiteral("縦スクロールバー"), {18, 120}},
        {QStringLiteral("横スクロールバー"), {140, 18}}, {QStringLiteral("チェック"), {120, 22}},
        {QStringLiteral("オプション"), {120, 22}},    {QStringLiteral("リスト"), {140, 120}},
        {QStringLiteral("フレーム"), {160, 100}},     {QStringLiteral("シェイプ"), {80, 60}},
        {QStringLiteral("ライン"), {80, 1}},          {QStringLiteral("リストビュー"), {240, 140}},
        {QStringLiteral("ツリービュー"), {200, 140}}, {QStringLiteral("プロセスバー"), {160, 20}},
        {QStringLiteral("タブ"), {240, 28}},          {QStringLiteral("スライダ"), {160, 28}},
        {QStringLiteral("ブラウザ"), {320, 240}},     {QStringLiteral("表"), {240, 140}},
        {QStringLiteral("拡張オブジェクト"), {120, 120}}};
    return sizes.value(kind, QSize(100, 24));
}

} // namespace

// Returns the first kind word that begins the name and puts the remainder in rest: 線3 gives ライン
// with rest "3". When no word matches, the result is empty and rest is untouched.
QString KtdWindowHost::kindOf(const QString& name, QString* rest) {
    for (const QString& word : kindWords())
        if (name.startsWith(word)) {
            if (rest)
                *rest = name.mid(word.size());
            return word == QStringLiteral("線") ? QStringLiteral("ライン") : word;
        }
    return {};
}

bool KtdWindowHost::isWindowKind(const QString& kind) {
    // Covers all five ウィンドウ kinds and フルスクリーン.
    return kind.endsWith(QStringLiteral("ウィンドウ")) || kind == QStringLiteral("フルスクリーン");
}

// Objects on the main window, or on a window without a tag, are keyed by their bare name; others
// get "tagのname", such as ウィンドウ2のボタン1. The same name can therefore live on several windows.
QString KtdWindowHost::keyFor(KTDWindow* window, const QString& name) const {
    if (!window || window == main_ || window->tag.isEmpty())
        return name;
    return window->tag + QStringLiteral("の") + name;
}

KtdObjectPtr KtdWindowHost::windowObject(KTDWindow* w) const {
    // byWidget_ is keyed by the widget's address as an integer; casting through QWidget* makes the
    // key match the one stored at creation.
    return w ? byWidget_.value(reinterpret_cast<quintptr>(static_cast<QWidget*>(w))) : nullptr;
}

QList<KTDWindow*> KtdWindowHost::windows() const {
    QList<KTDWindow*> list;
    for (const KtdObjectPtr& o : objects_)
        if (o->isWindow())
            list << o->window.data();
    return list;
}

// The main window is always index 0 under key ウィンドウ0. Window numbering restarts at 1 and control
// placement at the top left.
KTDWindow* KtdWindowHost::loadMainWindow() {
    auto o = std::make_shared<KtdObject>();
    KTDWindow* w = new KTDWindow;
    w->setWindowTitle(QStringLiteral("Kotodama"));
    o->kind = QStringLiteral("ウィンドウ");
    o->index = 0;
    o->key = QStringLiteral("ウィンドウ0");
    o->name = o->key;
    o->widget = w;
    o->window = w;
    objects_.insert(o->key, o);
    byWidget_.insert(reinterpret_cast<quintptr>(static_cast<QWidget*>(w)), o);
    main_ = w;
    current_ = w;
    windowCounter_ = 1;
    nextSlot_ = {};
    wireEvents(o);
    return w;
}

void KtdWindowHost::unloadAll() {
    clearMenus();
    // The maps are emptied first, so nothing deleted below can still be reached through them;
    // deletion here is immediate, unlike remove's deleteLater.
    const auto all = objects_.values();
    objects_.clear();
    byWidget_.clear();
    for (const KtdObjectPtr& o : all) {
        if (o->timer)
            delete o->timer.data();
        if (o->isWindow()) {
            o->window->closingByCommand = true;
            delete o->window.data();
        }
    }
    lastUsed_.reset();
    eventObject_.reset();
    subject_.reset();
    turtle_.clear();
    surface_.clear();
}

// Tries the exact key, then the key qualified for the current window. On ウィンドウ2, ボタン1 tries "ボタン1"
// and then "ウィンドウ2のボタン1", so the main window's objects are found from any window.
KtdObjectPtr KtdWindowHost::find(const QString& name) const {
    KtdObjectPtr o = objects_.value(name);
    if (!o)
        o = objects_.value(keyFor(current_, name));
    return o;
}

KtdObjectPtr KtdWindowHost::lookup(KtdContext& k, const QString& written, bool quiet) {
    const QString name = unbracket(written);
    KtdObjectPtr found;
    // Empty names, names beginning with そ or こ and the two アクティブ words pick an object from state
    // rather than by name.
    if (name.isEmpty())
        found = subject_;
    else if (name.startsWith(u'そ'))
        found = lastUsed_;
    else if (name.startsWith(u'こ'))
        found = eventObject_;
    else if (name == QStringLiteral("アクティブウィンドウ")) {
        found = windowObject(qobject_cast<KTDWindow*>(QApplication::activeWindow()));
        if (!found)
            found = windowObject(current_);
    } else if (name == QStringLiteral("アクティブ")) {
        // Walks up from the focus widget to the first registered ancestor, so focus inside a
        // compound widget resolves to its control.
        for (QWidget* w = QApplication::focusWidget(); w && !found; w = w->parentWidget())
            found = byWidget_.value(reinterpret_cast<quintptr>(w));
    }
    // Empty, そ and こ names never fall through to a named lookup; the empty name has its own error
    // number.
    if (found || name.isEmpty() || name.startsWith(u'そ') || name.startsWith(u'こ')) {
        if (found)
            lastUsed_ = found;
        else if (!quiet)
            k.showError(name.isEmpty() ? 105 : 104, 48, name);
        return found;
    }
    found = find(name);
    if (!found) {
        QString rest;
        const QString kind = kindOf(name, &rest);
        if (!kind.isEmpty() && !rest.isEmpty()) {
            // The remainder goes through the script evaluator, so a variable can supply the
            // number.
            const QString value = toNarrow(trimSpaces(k.evaluate(rest)));
            if (isNumeric(value)) {
                const double n = toNumber(value);
                // The number must be a whole value in −32768…32767: 2.5 or 40000 find nothing.
                if (n >= -32768 && n <= 32767 && n == double(int(n))) {
                    const int number = int(n);
                    const QString key = kind + QString::number(number);
                    if (isWindowKind(kind)) {
                        // Number 0 is the main window; other window numbers are created on first
                        // use.
                        if (number == 0)
                            found = windowObject(main_);
                        else {
                            found = objects_.value(key);
                            if (!found)
                                found = createWindow(k, kind, number, QString());
                        }
                    } else {
                        found = find(key);
                        // A missing control is created only for number 0, for timers and turtles,
                        // or when the context reports a host window.
                        if (!found && (number == 0 || k.hostWindow() ||
                                       kind == QStringLiteral("タイマー") ||
                                       kind == QStringLiteral("カメ")))
                            found = createControl(k, kind, number, QString());
                    }
                }
            }
        }
    }
    if (!found) {
        if (!quiet)
            k.showError(104, 48, name);
        return nullptr;
    }
    // Looking up a window makes it current unless a host window is set, so later bare names
    // resolve against it.
    if (found->isWindow() && !k.hostWindow())
        current_ = found->window;
    lastUsed_ = found;
    return found;
}

// Resolves like lookup but never creates anything, and restores lastUsed_ and current_. The number
// is truncated to int with no range check.
bool KtdWindowHost::exists(KtdContext& k, const QString& name) {
    const KtdObjectPtr saved = lastUsed_;
    QPointer<KTDWindow> savedWindow = current_;
    const QString n = unbracket(name);
    KtdObjectPtr found = find(n);
    if (!found) {
        QString rest;
        const QString kind = kindOf(n, &rest);
        if (!kind.isEmpty() && !rest.isEmpty()) {
            const QString value = toNarrow(trimSpaces(k.evaluate(rest)));
            if (isNumeric(value))
                found = find(kind + QString::number(int(toNumber(value))));
        }
    }
    lastUsed_ = saved;
    current_ = savedWindow;
    return found != nullptr;
}

void KtdWindowHost::showWindow(KTDWindow* w) {
    if (!w)
        return;
    // Only a window's first show can centre the turtle; a null point means the surface's drawing
    // point was never set.
    if (!w->isVisible()) {
        w->show();
        // The turtle waits at the centre of a window shown for the first time.
        if (w->canvas() == surface_ && surface_->point.isNull()) {
            surface_->point = QPointF(surface_->width() / 2.0, surface_->height() / 2.0);
            if (turtle_)
                turtle_->centreOn(surface_->point);
        }
    }
}

KtdObjectPtr KtdWindowHost::createWindow(KtdContext& k, const QString& kind, int number,
                                         const QString& name) {
    // A number of 0 or below takes the first free one from windowCounter_ up: with ウィンドウ1 and
    // ウィンドウ2 taken and the counter at 1, it gets 3. The counter then stays above every number
    // used.
    if (number <= 0) {
        number = windowCounter_;
        while (objects_.contains(kind + QString::number(number)))
            ++number;
    }
    windowCounter_ = qMax(windowCounter_, number + 1);
    auto o = std::make_shared<KtdObject>();
    KTDWindow* w = new KTDWindow;
    w->WindowType = kind;
    w->number = number + 1;
    w->setWindowTitle(k.windowTitle());
    o->kind = kind;
    o->index = number;
    o->key = name.isEmpty() ? kind + QString::number(number) : name;
    o->name = o->key;
    w->tag = o->key;
    o->widget = w;
    o->window = w;
    // Fixed kinds are locked to the size the window has at creation.
    if (kind == QStringLiteral("固定ウィンドウ") || kind == QStringLiteral("固定ツールウィンドウ"))
        w->setFixedSize(w->size());
    if (kind.contains(QStringLiteral("ツール")))
        w->setWindowFlag(Qt::Tool);
    if (kind == QStringLiteral("縁無しウィンドウ"))
        w->setWindowFlag(Qt::FramelessWindowHint);
    objects_.insert(o->key, o);
    byWidget_.insert(reinterpret_cast<quintptr>(static_cast<QWidget*>(w)), o);
    wireEvents(o);
    return o;
}

// Builds the Qt widget for a control kind inside the surface, and returns null for any kind it
// does not list.
QWidget* KtdWindowHost::makeWidget(const QString& kind, KtdCanvas* parent) {
    if (kind == QStringLiteral("ボタン"))
        return new QPushButton(parent);
    if (kind == QStringLiteral("テキスト"))
        return new QLineEdit(parent);
    if (kind == QStringLiteral("文章テキスト")) {
        auto* t = new QPlainTextEdit(parent);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return t;
    }
    if (kind == QStringLiteral("拡張テキスト")) {
        auto* t = new QTextEdit(parent);
        t->setAcceptDrops(true);
        return t;
    }
    if (kind == QStringLiteral("ピクチャー") || kind == QStringLiteral("拡張オブジェクト")) {
        auto* c = new KtdCanvas(parent);
        // parent must be non-null here, because the picture copies its background.
        c->setBackground(parent->background());
        return c;
    }
    if (kind == QStringLiteral("イメージ")) {
        auto* l = new QLabel(parent);
        l->setScaledContents(false);
        return l;
    }
    if (kind == QStringLiteral("ラベル")) {
        auto* l = new QLabel(parent);
        l->setAttribute(Qt::WA_TranslucentBackground);
        return l;
    }
    if (kind == QStringLiteral("選択リスト") || kind == QStringLiteral("入力選択リスト")) {
        auto* c = new QComboBox(parent);
        c->setEditable(kind == QStringLiteral("入力選択リスト"));
        return c;
    }
    if (kind.endsWith(QStringLiteral("スクロールバー"))) {
        // A kind beginning with 縦 is vertical. Every scroll bar runs 0…100 with a page step of 10.
        auto* s = new QScrollBar(kind.startsWith(u'縦') ? Qt::Vertical : Qt::Horizontal, parent);
        s->setRange(0, 100);
        s->setPageStep(10);
        return s;
    }
    if (kind == QStringLiteral("チェック"))
        return new QCheckBox(parent);
    if (kind == QStringLiteral("オプション"))
        return new QRadioButton(parent);
    if (kind == QStringLiteral("リスト"))
        return new QListWidget(parent);
    if (kind == QStringLiteral("フレーム"))
        return new QGroupBox(parent);
    if (kind == QStringLiteral("シェイプ"))
        return new KtdShape(false, parent);
    if (kind == QStringLiteral("ライン"))
        return new KtdShape(true, parent);
    if (kind == QStringLiteral("リストビュー")) {
        auto* t = new QTreeWidget(parent);
        t->setRootIsDecorated(false);
        t->setHeaderLabels({QString()});
        return t;
    }
    if (kind == QStringLiteral("ツリービュー")) {
        auto* t = new QTreeWidget(parent);
        t->setHeaderHidden(true);
        t->setIndentation(9);
        return t;
    }
    if (kind == QStringLiteral("ツールバー"))
        return new QToolBar(parent);
    if (kind == QStringLiteral("プロセスバー"))
        return new QProgressBar(parent);
    if (kind == QStringLiteral("ステータスバー")) {
        auto* s = new QStatusBar(parent);
        // The status bar carries one stretching label as its text area.
        s->addWidget(new QLabel(s), 1);
        return s;
    }
    if (kind == QStringLiteral("タブ"))
        return new QTabBar(parent);
    if (kind == QStringLiteral("スライダ"))
        return new QSlider(Qt::Horizontal, parent);
    if (kind == QStringLiteral("ブラウザ")) {
        auto* b = new QTextBrowser(parent);
        b->setOpenExternalLinks(false);
        return b;
    }
    if (kind == QStringLiteral("表")) {
        // A new table starts with two rows and two columns.
        auto* t = new QTableWidget(2, 2, parent);
        return t;
    }
    return nullptr;
}

// New controls are laid out in a column from the top left, the next column
// when the surface is full; a surface that is not a window puts them at its
// drawing point.
void KtdWindowHost::place(QWidget* widget, KtdCanvas* surface) {
    // Only a surface whose parent is a script window is laid out in columns; a picture box puts
    // controls at its drawing point.
    const bool onWindow = qobject_cast<KTDWindow*>(surface->parentWidget()) != nullptr;
    if (!onWindow) {
        widget->move(surface->point.toPoint());
        return;
    }
    // nextSlot_ is one slot for the host, not one per window, and loadMainWindow resets it.
    constexpr int margin = 8, gap = 6;
    if (nextSlot_.isNull())
        nextSlot_ = QPoint(margin, margin);
    // On a surface 300 high, with the slot at y 290 and a button 28 high, 318 > 300 starts a new
    // column at x 168. A control taller than the surface still goes at the top of a column.
    if (nextSlot_.y() + widget->height() > surface->height() && nextSlot_.y() > margin)
        nextSlot_ = QPoint(nextSlot_.x() + 160, margin);
    widget->move(nextSlot_);
    nextSlot_.ry() += widget->height() + gap;
}

KtdObjectPtr KtdWindowHost::createControl(KtdContext& k, const QString& kind, int index,
                                          const QString& name) {
    // Controls go on the current window, else on the main window, which is created if there is
    // none.
    KTDWindow* window = current_ ? current_.data() : main_.data();
    if (!window)
        window = loadMainWindow();
    // Only a negative index without a name is auto-numbered per window: with ボタン1 and ボタン2 taken,
    // the new one is ボタン3. Index 0 is kept as it is.
    if (index <= 0 && name.isEmpty() && index != 0) {
        index = 1;
        while (objects_.contains(keyFor(window, kind + QString::number(index))))
            ++index;
    }
    auto o = std::make_shared<KtdObject>();
    o->kind = kind;
    o->index = index;
    o->name = name.isEmpty() ? kind + QString::number(index) : name;
    o->key = keyFor(window, o->name);
    o->window = window;
    // The timer is parented to the window and fires every 1000 ms from creation. It has no widget,
    // so it is not in byWidget_.
    if (kind == QStringLiteral("タイマー")) {
        auto* t = new QTimer(window);
        t->setInterval(1000);
        o->timer = t;
        t->start();
    } else if (kind == QStringLiteral("カメ")) {
        // The turtle goes on the drawing surface, or on the window's canvas when there is none; it
        // is not registered in byWidget_.
        o->widget = turtleOn(surface_ ? surface_.data() : window->canvas());
    } else {
        // The drawing surface is used only when it belongs to this window.
        KtdCanvas* surface = surface_ && surface_->window() == window ? surface_.data()
                                                                        : window->canvas();
        QWidget* w = makeWidget(kind, surface);
        if (!w) {
            k.showError(103, 48, kind);
            return nullptr;
        }
        w->resize(defaultSize(kind));
        // These kinds show their name as their first caption, so ボタン1 reads "ボタン1".
        if (kind == QStringLiteral("ボタン") || kind == QStringLiteral("チェック") ||
            kind == QStringLiteral("オプション") || kind == QStringLiteral("ラベル") ||
            kind == QStringLiteral("フレーム"))
            setContentOf(w, o->name);
        // A label shrinks or grows to its text before placement, so the column advances by its
        // real height.
        if (kind == QStringLiteral("ラベル"))
            w->adjustSize();
        place(w, surface);
        // Only a control numbered 0 without a name starts hidden.
        if (index != 0 || !name.isEmpty())
            w->show();
        o->widget = w;
        byWidget_.insert(reinterpret_cast<quintptr>(w), o);
        // Keeps the turtle above controls added to its surface after it.
        if (turtle_ && turtle_->parentWidget() == surface)
            turtle_->raise();
    }
    objects_.insert(o->key, o);
    wireEvents(o);
    return o;
}

KtdObjectPtr KtdWindowHost::create(KtdContext& k, const QString& kindText,
                                   const QString& givenName, bool visible) {
    const QString text = trimSpaces(kindText);
    // Menu lines are built by createMenu and give no object.
    if (text.startsWith(QStringLiteral("メニュー")) || text.startsWith(QStringLiteral("サブメニュー"))) {
        createMenu(k, text);
        return nullptr;
    }
    QString rest;
    const QString kind = kindOf(text, &rest);
    if (kind.isEmpty()) {
        k.showError(103, 48, text);
        return nullptr;
    }
    int index = -1;
    if (!trimSpaces(rest).isEmpty()) {
        const QString value = toNarrow(trimSpaces(k.evaluate(rest)));
        if (!isNumeric(value)) {
            k.showError(103, 48, text);
            return nullptr;
        }
        // The index is clamped to −32768…32767; without a number it stays -1, which means
        // auto-numbering.
        index = int(qBound(-32768.0, toNumber(value), 32767.0));
    }
    const QString name = unbracket(givenName);
    KTDWindow* window = current_ ? current_.data() : main_.data();
    // Windows are checked by their bare name, controls by their key on the current window.
    if (!name.isEmpty() &&
        (objects_.contains(isWindowKind(kind) ? name : keyFor(window, name)))) {
        k.showError(name + QStringLiteral("は、すでに使われています。"), 48);
        return nullptr;
    }
    KtdObjectPtr o;
    if (isWindowKind(kind)) {
        // 0 reuses the main window, an existing number reuses that window, and anything else is
        // created; negative numbers are auto-numbered.
        if (index == 0)
            o = windowObject(main_);
        else if (index > 0 && objects_.contains(kind + QString::number(index)))
            o = objects_.value(kind + QString::number(index));
        else
            o = createWindow(k, kind, index, name);
        if (o && !k.hostWindow())
            current_ = o->window;
        if (o && visible)
            showWindow(o->window);
    } else {
        // A numbered control without a name is reused if it exists, so making ボタン1 twice returns
        // the same object.
        if (index > 0 && name.isEmpty()) {
            if (KtdObjectPtr old = find(kind + QString::number(index))) {
                lastUsed_ = old;
                return old;
            }
        }
        o = createControl(k, kind, index < 0 ? -1 : index, name);
        // A turtle is not shown by this command.
        if (o && visible && o->widget && o->kind != QStringLiteral("カメ")) {
            o->widget->show();
            showWindow(o->window);
        }
    }
    if (o)
        lastUsed_ = o;
    return o;
}

void KtdWindowHost::closeWindow(KTDWindow* w, bool byCommand) {
    if (!w)
        return;
    const KtdObjectPtr o = windowObject(w);
    // closingByCommand is set only for the length of the close() call.
    if (byCommand) {
        w->closingByCommand = true;
        w->close();
        w->closingByCommand = false;
    }
    // Menus are dropped only when the closing window has a bar and is the current one.
    if (menuBarOf(w) && w == current_)
        clearMenus();
    // The main window, or a window without an object, is only hidden; other windows are removed
    // along with their controls.
    if (!o || w == main_) {
        w->hide();
    } else
        remove(o);
    // The current window falls back to the main window when it closed or has gone.
    if (current_ == w || !current_)
        current_ = main_;
}

void KtdWindowHost::remove(const KtdObjectPtr& o) {
    if (!o)
        return;
    // A window takes its objects with it.
    if (o->isWindow()) {
        // Iterates over a copy, because each nested remove changes objects_.
        const auto all = objects_.values();
        for (const KtdObjectPtr& child : all)
            if (child != o && child->window == o->window)
                remove(child);
    }
    objects_.remove(o->key);
    if (o->widget)
        byWidget_.remove(reinterpret_cast<quintptr>(o->widget.data()));
    if (lastUsed_ == o)
        lastUsed_.reset();
    if (subject_ == o)
        subject_.reset();
    if (o->timer)
        o->timer->deleteLater();
    // The turtle's widget is kept; only its entries are dropped.
    if (o->kind == QStringLiteral("カメ"))
        return; // the turtle of the surface stays
    if (o->widget) {
        if (o->isWindow()) {
            o->window->closingByCommand = true;
            o->window->hide();
            // A drawing surface on the removed window moves to the main window's canvas, or to
            // null when there is none.
            if (surface_ && surface_->window() == o->window)
                surface_ = main_ ? main_->canvas() : nullptr;
        }
        // deleteLater leaves destruction to the event loop, so an object removed from inside its
        // own signal handler still exists until that call returns.
        o->widget->deleteLater();
    }
}

bool KtdWindowHost::userClose(KTDWindow* w) {
    const KtdObjectPtr o = windowObject(w);
    // The flag is cleared before the を閉じる event runs; if it is true afterwards, the window stays
    // open and false is returned.
    cancelNextClose_ = false;
    if (o)
        fire(o, QStringLiteral("を閉じる"));
    if (cancelNextClose_) {
        cancelNextClose_ = false;
        return false;
    }
    // Closing the last script window ends the script.
    bool others = false;
    for (KTDWindow* x : windows())
        if (x != w && x->isVisible())
            others = true;
    // When no other script window is visible, closing this one stops the script through ktd_.
    if (!others)
        ktd_.DoStop();
    return true;
}

} // namespace lumi

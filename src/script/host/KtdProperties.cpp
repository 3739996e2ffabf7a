// Property words of script objects: "object の word" read in values and
// written with は or 変えろ.
#include "script/core/KTD.h"
#include "script/core/KtdText.h"
#include "script/host/KTDWindow.h"
#include "script/host/KtdColours.h"
#include "script/host/KtdComponent.h"
#include "script/host/KtdImages.h"
#include "script/host/KtdWindowHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace lumi {

using namespace ktdtext;

namespace {

// Marker that `access` returns when the object was found but `readProperty` knows no such word.
// `property` turns it back into nullopt, so the caller can treat the term as something other than
// a property. A nullopt straight from `access` means no object at all, or a media name.
const QString kNo = QStringLiteral("{no}");
// Script texts break lines with CR LF, while Qt text widgets use "\n", so content is converted in
// both directions.
const QString kCrLf = QStringLiteral("\r\n");

// Booleans are returned to scripts as the texts "1" and "0".
QString flag(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// The four words are compared only after trimming spaces; any other text goes to `truthValue` in
// its narrow form.
bool truth(const QString& v) {
    const QString t = trimSpaces(v);
    if (t == QStringLiteral("はい") || t == QStringLiteral("オン"))
        return true;
    if (t == QStringLiteral("いいえ") || t == QStringLiteral("オフ"))
        return false;
    return truthValue(toNarrow(t));
}

// `n` starts at 0, and that 0 is what comes back if `roundToInt32` leaves it unset. The call's own
// result is not checked.
int whole(const QString& v) {
    qint32 n = 0;
    roundToInt32(toNumber(toNarrow(trimSpaces(v))), n);
    return n;
}

// Items written as one text: its lines, or its pieces between 、 and ,.
QStringList itemsOf(const QString& v) {
    QString t = v;
    // CR LF is folded first, so "a\r\nb" splits into "a" and "b" rather than "a\r" and "b".
    t.replace(kCrLf, QStringLiteral("\n"));
    // Any line break puts the text in line mode, so commas and 、 inside a line stay part of that
    // item. For example, "a、b\nc\n" gives "a、b" and "c".
    if (t.contains(u'\n')) {
        QStringList lines = t.split(u'\n');
        // A text read from a file ends with a line break, not an empty item.
        if (lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // An empty text gives no items, not a single empty one.
    if (t.isEmpty())
        return {};
    return splitArgumentsRaw(t);
}

// Joins two numbers with 、: pair(10, 20) is "10、20", the same form that `two()` in `writeProperty`
// splits back apart.
QString pair(int a, int b) {
    return QString::number(a) + QStringLiteral("、") + QString::number(b);
}

} // namespace

// Gives the text a script sees as an object's 内容. The casts are tried in order and the first match
// wins, so a KTDWindow reports its title before any later test is reached. Widgets of a kind not
// listed give an empty text.
QString KtdWindowHost::contentOf(QWidget* w) {
    if (auto* x = qobject_cast<KTDWindow*>(w))
        return x->windowTitle();
    if (auto* x = qobject_cast<QAbstractButton*>(w))
        return x->text();
    if (auto* x = qobject_cast<QLineEdit*>(w))
        return x->text();
    // Plain-text line breaks go back to CR LF, so a multi-line value round-trips through
    // `setContentOf`.
    if (auto* x = qobject_cast<QPlainTextEdit*>(w))
        return x->toPlainText().replace(QStringLiteral("\n"), kCrLf);
    // A QTextBrowser also lands here as a QTextEdit, so reading gives its plain text even though
    // `setContentOf` writes HTML into it.
    if (auto* x = qobject_cast<QTextEdit*>(w))
        return x->toPlainText().replace(QStringLiteral("\n"), kCrLf);
    if (auto* x = qobject_cast<QLabel*>(w))
        return x->text();
    if (auto* x = qobject_cast<QComboBox*>(w))
        return x->currentText();
    // A list, tree or table with no current item reads as empty.
    if (auto* x = qobject_cast<QListWidget*>(w))
        return x->currentItem() ? x->currentItem()->text() : QString();
    if (auto* x = qobject_cast<QGroupBox*>(w))
        return x->title();
    if (auto* x = qobject_cast<QTreeWidget*>(w))
        return x->currentItem() ? x->currentItem()->text(0) : QString();
    if (auto* x = qobject_cast<QStatusBar*>(w)) {
        // The first direct QLabel child is taken as the first panel. A bar without panels falls
        // back to its temporary message.
        QLabel* first = x->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        return first ? first->text() : x->currentMessage();
    }
    if (auto* x = qobject_cast<QTabBar*>(w))
        return x->tabText(x->currentIndex());
    if (auto* x = qobject_cast<QTableWidget*>(w))
        return x->currentItem() ? x->currentItem()->text() : QString();
    // QAbstractSlider covers both QSlider and QScrollBar, and the value is given as a plain
    // integer text.
    if (auto* x = qobject_cast<QAbstractSlider*>(w))
        return QString::number(x->value());
    if (auto* x = qobject_cast<QProgressBar*>(w))
        return QString::number(x->value());
    return {};
}

void KtdWindowHost::setContentOf(QWidget* w, const QString& text) {
    // `lines` holds the "\n" form, which only the plain-text editors receive; every other widget
    // gets `text` unchanged.
    QString lines = text;
    lines.replace(kCrLf, QStringLiteral("\n"));
    if (auto* x = qobject_cast<KTDWindow*>(w))
        x->setWindowTitle(text);
    else if (auto* x = qobject_cast<QAbstractButton*>(w))
        x->setText(text);
    else if (auto* x = qobject_cast<QLineEdit*>(w))
        x->setText(text);
    else if (auto* x = qobject_cast<QPlainTextEdit*>(w))
        x->setPlainText(lines);
    else if (auto* x = qobject_cast<QTextBrowser*>(w))
        x->setHtml(text);
    else if (auto* x = qobject_cast<QTextEdit*>(w))
        x->setPlainText(lines);
    else if (auto* x = qobject_cast<QLabel*>(w)) {
        x->setText(text);
        // The label is resized to fit its new text when 自動調整 is on, or when no 大きさ/幅/高さ write has
        // fixed its size yet. Those writes set `ktdSized` in `writeProperty`.
        if (x->property("ktdAutoSize").toBool() || !x->property("ktdSized").toBool())
            x->adjustSize();
    } else if (auto* x = qobject_cast<QComboBox*>(w)) {
        // An editable combo shows the text as typed. A fixed combo selects the item with that
        // text, and `findText` gives -1 when none matches, which leaves no item selected.
        if (x->isEditable())
            x->setEditText(text);
        else
            x->setCurrentIndex(x->findText(text));
    } else if (auto* x = qobject_cast<QGroupBox*>(w))
        x->setTitle(text);
    else if (auto* x = qobject_cast<QStatusBar*>(w)) {
        // A status bar with no QLabel panel ignores the write.
        if (auto* label = x->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            label->setText(text);
    } else if (auto* x = qobject_cast<QTabBar*>(w)) {
        // An empty tab bar gets a first tab holding the text; otherwise the current tab is
        // renamed.
        if (x->count() == 0)
            x->addTab(text);
        else
            x->setTabText(x->currentIndex(), text);
    } else if (auto* x = qobject_cast<QAbstractSlider*>(w))
        x->setValue(whole(text));
    else if (auto* x = qobject_cast<QProgressBar*>(w))
        x->setValue(whole(text));
}

// Reads a term as a property value, or gives nullopt when the term is no property, so the caller
// can evaluate it some other way. Access is quiet, so an unknown object name raises no error here.
std::optional<QString> KtdWindowHost::property(KtdContext& k, const QString& term) {
    // An empty or all-space term is never a property.
    const QString t = trimSpaces(term);
    if (t.isEmpty())
        return std::nullopt;
    // A bare word is a property of the ついて subject only when one is set.
    if (findFirstOutside(t, u"の") < 0 && !subject_)
        return std::nullopt;
    std::optional<QString> r = access(k, true, t, {}, true);
    // The object exists but does not know the word, which also counts as "not a property".
    if (r && *r == kNo)
        return std::nullopt;
    return r;
}

// Assigns a property and reports whether the assignment was taken as one. False means the caller
// should treat the name some other way.
bool KtdWindowHost::setProperty(KtdContext& k, const QString& name, const QString& value) {
    const QString n = trimSpaces(name);
    if (findFirstOutside(n, u"の") < 0) {
        // A bare word is a property of the ついて subject when it has one;
        // any other bare word stays a variable.
        if (!subject_ || !readProperty(k, subject_, n))
            return false;
        // A value containing 、 or , goes unevaluated, for example "10、20" for 位置; any other value
        // is evaluated before writing.
        const bool separated = findFirstOutside(value, u"、") >= 0 ||
                               findFirstOutside(value, u",") >= 0;
        return writeProperty(k, subject_, n, separated ? value : k.evaluate(value));
    }
    // `access` gives nullopt only for media names or an object name that is not found, so those
    // report false. A handled write returns an empty text and counts as true.
    return access(k, false, n, value, true).has_value();
}

// Routes "object の word" to the right handler. `get` chooses reading or writing, `written` is used
// only when writing, and `quiet` suppresses the unknown-object error. Reads give the text, `kNo`,
// or nullopt; writes give an empty text when some handler took them.
std::optional<QString> KtdWindowHost::access(KtdContext& k, bool get, const QString& text,
                                             const QString& written, bool quiet) {
    // The split happens at the first の that `findFirstOutside` reports. For example, "ボタン1の内容"
    // gives the object "ボタン1" and the word "内容". With no の, the whole text is the word and the
    // object name is empty.
    const qsizetype no = findFirstOutside(text, u"の");
    QString objectName = no >= 0 ? trimSpaces(text.left(no)) : QString();
    QString word = no >= 0 ? trimSpaces(text.mid(no + 1)) : text;
    // A trailing ＄ is dropped, so "内容＄" and "内容" reach the same word.
    if (word.endsWith(u'＄'))
        word.chop(1);
    static const QStringList media = {QStringLiteral("ＭＩＤＩ"), QStringLiteral("ＣＤ"),
                                      QStringLiteral("ＭＰ３"), QStringLiteral("ビデオ"),
                                      QStringLiteral("動画")};
    // Media names are not answered here; nullopt tells the caller this is not a property.
    if (media.contains(objectName))
        return std::nullopt;
    // A value with a separator goes as written; others are evaluated.
    QString value = written;
    if (!get) {
        // For writes only, the full-width comma ， also counts as a separator. "10、20" is kept as
        // written, while "x+1" is evaluated first.
        const bool separated = findFirstOutside(written, u"、") >= 0 ||
                               findFirstOutside(written, u",") >= 0 ||
                               findFirstOutside(written, u"，") >= 0;
        if (!separated)
            value = k.evaluate(written);
    }
    // These special object names go to their own handlers, which receive the value already
    // evaluated.
    if (objectName == QStringLiteral("メニュー"))
        return menuProperty(k, get, word, value);
    if (objectName == QStringLiteral("選択ウィンドウ"))
        return dialogProperty(k, get, word, value);
    if (objectName == QStringLiteral("プリンタ"))
        return printerProperty(k, get, word, value);
    // The name must be longer than the four characters of ドライブ. The part after them is handed on
    // as the drive, so "ドライブＣ" passes "Ｃ". Drives are read-only here: a write returns an empty
    // text and changes nothing.
    if (objectName.startsWith(QStringLiteral("ドライブ")) && objectName.size() > 4) {
        if (!get)
            return QString();
        return driveProperty(k, objectName.mid(4), word);
    }
    // 呼び出し元 is served through the `ktd_` callbacks. When a callback is unset, a read gives an
    // empty text and a write does nothing.
    if (objectName == QStringLiteral("呼び出し元")) {
        if (get) {
            QString answer;
            if (ktd_.GetData)
                ktd_.GetData(answer, word);
            return answer;
        }
        bool cancel = false;
        if (ktd_.SetData)
            ktd_.SetData(cancel, QString(), toNumber(value), value, word);
        return QString();
    }
    // Names that map to a component id go to that component. A missing component gives an empty
    // text for both reads and writes.
    if (const QString id = componentId(objectName); !id.isEmpty()) {
        KtdComponent* c = component(k, id);
        if (!c)
            return QString();
        if (get)
            return c->GetData(word);
        c->SetData(QString(), toNumber(toNarrow(value)), value, word);
        return QString();
    }
    KtdObjectPtr o;
    // A bare word applies to the ついて subject, which may be null; that null case ends at the check
    // below.
    if (no < 0) {
        o = subject_;
    } else {
        // Property access is quiet: "x の y" that names no object is a value.
        const KtdObjectPtr savedLast = lastUsed_;
        QPointer<KTDWindow> savedWindow = current_;
        o = lookup(k, objectName, true);
        if (!o) {
            lastUsed_ = savedLast;
            current_ = savedWindow;
            // Both public entry points pass `quiet` as true, so this error is shown only for
            // callers that ask for it.
            if (!quiet)
                k.showError(104, 48, objectName);
            return std::nullopt;
        }
        // window の object の word selects an object of that window.
        const qsizetype inner = findFirstOutside(word, u"の");
        // This handles a name like "ウィンドウ2のボタン1の内容": `o` is the window, `sub` is "ボタン1", and the
        // word becomes "内容" once a child is found.
        if (o->isWindow() && inner >= 0) {
            const QString sub = trimSpaces(word.left(inner));
            QPointer<KTDWindow> before = current_;
            // `current_` is pointed at the named window so that `lookup` resolves `sub` among that
            // window's objects. It is restored once the child is chosen.
            current_ = o->window;
            // That window's own object, before one of the first window.
            QString rest;
            const QString kind = kindOf(sub, &rest);
            QString key = sub;
            // When `kindOf` splits off a kind and a rest that evaluates to a number, the key is
            // rebuilt from the kind and the whole number. For example, a rest whose value is 3.7
            // gives the key kind + "3".
            if (!kind.isEmpty() && !rest.isEmpty()) {
                const QString n = toNarrow(trimSpaces(k.evaluate(rest)));
                if (isNumeric(n))
                    key = kind + QString::number(int(toNumber(n)));
            }
            // The window's own table entry is tried first, and only then a general lookup.
            KtdObjectPtr child = objects_.value(keyFor(o->window, key));
            if (!child)
                child = lookup(k, sub, true);
            // Only a child that is not itself a window takes over. Otherwise `o` stays the window
            // and the word keeps its full "sub の rest" text.
            if (child && !child->isWindow()) {
                o = child;
                word = trimSpaces(word.mid(inner + 1));
            }
            current_ = before;
        }
    }
    if (!o)
        return std::nullopt;
    if (get) {
        std::optional<QString> r = readProperty(k, o, word);
        // An unknown word reads as `kNo` rather than nullopt, so `property` can tell a missing
        // word from a missing object.
        return r ? *r : kNo;
    }
    // The write's own result is not passed on; an empty text is returned either way.
    writeProperty(k, o, word, value);
    return QString();
}

// Reads one property word of an object as script text, or gives nullopt when the object has no
// such word. Common words are checked first, then words for windows, then words for each widget
// kind. For a widget matching several kinds, the first branch that answers wins.
std::optional<QString> KtdWindowHost::readProperty(KtdContext& k, const KtdObjectPtr& o,
                                                   const QString& word) {
    QWidget* w = o->widget;
    // Timer objects know only four words; every other word is unknown for them.
    if (o->timer) {
        if (word == QStringLiteral("時間"))
            return QString::number(o->timer->interval());
        if (word == QStringLiteral("有効"))
            return flag(o->timer->isActive() || o->timer->property("ktdPaused").toBool());
        if (word == QStringLiteral("名前"))
            return o->name;
        if (word == QStringLiteral("情報"))
            return o->info;
        return std::nullopt;
    }
    // An object with neither a timer nor a widget knows no words.
    if (!w)
        return std::nullopt;
    auto* window = qobject_cast<KTDWindow*>(w);
    // Positions are in the surface's pixels; a window's on the screen.
    const QRect g = w->geometry();
    if (word == QStringLiteral("内容"))
        return contentOf(w);
    if (word == QStringLiteral("名前"))
        return window ? window->tag : o->name;
    if (word == QStringLiteral("位置"))
        return pair(g.x(), g.y());
    if (word == QStringLiteral("横"))
        return QString::number(g.x());
    if (word == QStringLiteral("縦"))
        return QString::number(g.y());
    // A window reports its frame size, including the title bar and borders; other widgets report
    // their geometry.
    if (word == QStringLiteral("幅"))
        return QString::number(window ? w->frameGeometry().width() : g.width());
    if (word == QStringLiteral("高さ"))
        return QString::number(window ? w->frameGeometry().height() : g.height());
    // The inner size is the canvas for a window, and the contents rectangle inside the margins for
    // other widgets.
    if (word == QStringLiteral("幅２") || word == QStringLiteral("中の幅"))
        return QString::number(window ? window->canvas()->width() : w->contentsRect().width());
    if (word == QStringLiteral("高さ２") || word == QStringLiteral("中の高さ"))
        return QString::number(window ? window->canvas()->height()
                                      : w->contentsRect().height());
    // 大きさ uses the geometry size even for windows, so it can differ from 幅 and 高さ, which give the
    // frame size.
    if (word == QStringLiteral("大きさ"))
        return pair(g.width(), g.height());
    // A child widget is checked against its parent, so a hidden window does not make its own
    // widgets read as hidden.
    if (word == QStringLiteral("表示"))
        return flag(window ? w->isVisible() : w->isVisibleTo(w->parentWidget()));
    if (word == QStringLiteral("有効"))
        return flag(w->isEnabled());
    // A window or canvas reports its canvas background; other widgets report the palette colour of
    // their background role.
    if (word == QStringLiteral("背景")) {
        if (window)
            return ktdcolour::text(window->canvas()->background());
        if (auto* c = qobject_cast<KtdCanvas*>(w))
            return ktdcolour::text(c->background());
        return ktdcolour::text(w->palette().color(w->backgroundRole()));
    }
    if (word == QStringLiteral("色")) {
        // Shapes keep their own colour field instead of using the palette.
        if (auto* s = qobject_cast<KtdShape*>(w))
            return ktdcolour::text(s->colour);
        return ktdcolour::text(w->palette().color(w->foregroundRole()));
    }
    if (word == QStringLiteral("フォント名"))
        return w->font().family();
    if (word == QStringLiteral("フォントサイズ"))
        return numberText(w->font().pointSizeF());
    if (word == QStringLiteral("太字"))
        return flag(w->font().bold());
    if (word == QStringLiteral("斜体"))
        return flag(w->font().italic());
    if (word == QStringLiteral("下線"))
        return flag(w->font().underline());
    if (word == QStringLiteral("ヒント"))
        return w->toolTip();
    if (word == QStringLiteral("情報"))
        return o->info;
    if (word == QStringLiteral("絵"))
        return w->property("ktdPicture").toString();
    // The handle is the widget's address as a number. Both handle words below give the same
    // number.
    if (word == QStringLiteral("ハンドル"))
        return QString::number(reinterpret_cast<quintptr>(w));
    if (word == QStringLiteral("ＤＣハンドル") || word == QStringLiteral("コンテキストハンドル"))
        return QString::number(reinterpret_cast<quintptr>(w));
    if (word == QStringLiteral("オブジェクト名"))
        return o->kind;
    // Counts every entry in `objects_`, not only the objects of this window.
    if (word == QStringLiteral("オブジェクト数"))
        return QString::number(objects_.size());
    // The cursor is given as the integer value of its Qt shape enum.
    if (word == QStringLiteral("マウスカーソル"))
        return QString::number(int(w->cursor().shape()));
    // Beyond the common words, windows know only 状態. Anything else is unknown before any
    // widget-kind test is reached.
    if (window) {
        if (word == QStringLiteral("状態"))
            return w->isMinimized()   ? QStringLiteral("最小化")
                   : w->isMaximized() ? QStringLiteral("最大化")
                                      : QStringLiteral("標準");
        return std::nullopt;
    }
    if (auto* x = qobject_cast<QLineEdit*>(w)) {
        if (word == QStringLiteral("入力ロック"))
            return flag(x->isReadOnly());
        // 32767 is QLineEdit's default length limit and reads as 0, meaning no limit;
        // `writeProperty` maps 0 back to 32767.
        if (word == QStringLiteral("制限文字数"))
            return QString::number(x->maxLength() == 32767 ? 0 : x->maxLength());
        // Password mode reads as "*"; every other echo mode reads as empty.
        if (word == QStringLiteral("隠し文字"))
            return x->echoMode() == QLineEdit::Password ? QStringLiteral("*") : QString();
        if (word == QStringLiteral("選択"))
            return x->selectedText();
        // With nothing selected, the start is the cursor position.
        if (word == QStringLiteral("選択スタート"))
            return QString::number(x->hasSelectedText() ? x->selectionStart() : x->cursorPosition());
        if (word == QStringLiteral("選択長さ"))
            return QString::number(x->selectedText().size());
        // A line edit always reports one line.
        if (word == QStringLiteral("行数"))
            return QStringLiteral("1");
    }
    if (auto* x = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor c = x->textCursor();
        if (word == QStringLiteral("入力ロック"))
            return flag(x->isReadOnly());
        // QTextCursor marks line breaks in a selection with U+2029, and these become CR LF for the
        // script.
        if (word == QStringLiteral("選択"))
            return c.selectedText().replace(QChar(0x2029), kCrLf);
        if (word == QStringLiteral("選択スタート"))
            return QString::number(c.selectionStart());
        if (word == QStringLiteral("選択長さ"))
            return QString::number(c.selectionEnd() - c.selectionStart());
        // Each line is one text block, so an empty editor still reports 1.
        if (word == QStringLiteral("行数"))
            return QString::number(x->document()->blockCount());
        if (word == QStringLiteral("折り返し"))
            return flag(x->lineWrapMode() != QPlainTextEdit::NoWrap);
    }
    // This branch also serves QTextBrowser. The browser-only words are checked after the common
    // rich-text words.
    if (auto* x = qobject_cast<QTextEdit*>(w)) {
        QTextCursor c = x->textCursor();
        if (word == QStringLiteral("選択"))
            return c.selectedText().replace(QChar(0x2029), kCrLf);
        if (word == QStringLiteral("選択スタート"))
            return QString::number(c.selectionStart());
        if (word == QStringLiteral("選択長さ"))
            return QString::number(c.selectionEnd() - c.selectionStart());
        if (word == QStringLiteral("RTF内容"))
            return x->toHtml();
        // The format is taken from the cursor position, which is what the 選択… words report.
        const QTextCharFormat f = c.charFormat();
        // Bold means any weight above QFont::Normal.
        if (word == QStringLiteral("選択太字"))
            return flag(f.fontWeight() > QFont::Normal);
        if (word == QStringLiteral("選択斜体"))
            return flag(f.fontItalic());
        if (word == QStringLiteral("選択下線"))
            return flag(f.fontUnderline());
        if (word == QStringLiteral("選択色"))
            return ktdcolour::text(f.foreground().color());
        if (auto* b = qobject_cast<QTextBrowser*>(w)) {
            if (word == QStringLiteral("アドレス"))
                return b->source().toString();
            if (word == QStringLiteral("タイトル"))
                return b->documentTitle();
            // A browser's 状態 always reads "0".
            if (word == QStringLiteral("状態"))
                return QStringLiteral("0");
        }
    }
    if (auto* x = qobject_cast<QComboBox*>(w)) {
        if (word == QStringLiteral("一覧")) {
            QStringList items;
            for (int i = 0; i < x->count(); ++i)
                items << x->itemText(i);
            return items.join(kCrLf);
        }
        // Numbers are 1-based for scripts: with no current item, -1 + 1 gives 0.
        if (word == QStringLiteral("番号"))
            return QString::number(x->currentIndex() + 1);
        if (word == QStringLiteral("数"))
            return QString::number(x->count());
    }
    if (auto* x = qobject_cast<QListWidget*>(w)) {
        if (word == QStringLiteral("一覧")) {
            QStringList items;
            for (int i = 0; i < x->count(); ++i)
                items << x->item(i)->text();
            return items.join(kCrLf);
        }
        if (word == QStringLiteral("番号"))
            return QString::number(x->currentRow() + 1);
        if (word == QStringLiteral("数"))
            return QString::number(x->count());
        if (word == QStringLiteral("ソート"))
            return flag(x->isSortingEnabled());
    }
    // Tree items are walked depth-first over all levels. 一覧 gives each item's first column; 全内容
    // joins all columns with commas, one item per CR LF line.
    if (auto* x = qobject_cast<QTreeWidget*>(w)) {
        if (word == QStringLiteral("一覧") || word == QStringLiteral("全内容")) {
            QStringList items;
            for (QTreeWidgetItemIterator it(x); *it; ++it) {
                QStringList cells;
                for (int c = 0; c < x->columnCount(); ++c)
                    cells << (*it)->text(c);
                items << (word == QStringLiteral("一覧") ? cells.value(0) : cells.join(u','));
            }
            return items.join(kCrLf);
        }
        // The current item's 1-based position in that walk, or 0 when there is none.
        if (word == QStringLiteral("番号")) {
            QTreeWidgetItem* cur = x->currentItem();
            int n = 0, i = 0;
            for (QTreeWidgetItemIterator it(x); *it; ++it) {
                ++i;
                if (*it == cur)
                    n = i;
            }
            return QString::number(n);
        }
        // 数 counts only top-level items, while the numbered words count through every level.
        if (word == QStringLiteral("数"))
            return QString::number(x->topLevelItemCount());
        // `at` must be above 0, so some number text must come before 番目の. In "2番目の内容", `at` is 1
        // and `what` starts after the three characters of 番目の, so it is "内容". A position out of
        // range or an unknown `what` gives an empty text.
        if (const qsizetype at = word.indexOf(QStringLiteral("番目の")); at > 0) {
            const int n = whole(k.evaluate(word.left(at)));
            const QString what = word.mid(at + 3);
            int i = 0;
            for (QTreeWidgetItemIterator it(x); *it; ++it)
                if (++i == n) {
                    if (what == QStringLiteral("内容"))
                        return (*it)->text(0);
                    if (what == QStringLiteral("チェック"))
                        return flag((*it)->checkState(0) == Qt::Checked);
                }
            return QString();
        }
        // Lists the 1-based positions of checked items in walk order, joined by commas, for
        // example "1,3".
        if (word == QStringLiteral("チェック")) {
            QStringList checked;
            int i = 0;
            for (QTreeWidgetItemIterator it(x); *it; ++it) {
                ++i;
                if ((*it)->checkState(0) == Qt::Checked)
                    checked << QString::number(i);
            }
            return checked.join(u',');
        }
    }
    if (auto* x = qobject_cast<QAbstractButton*>(w)) {
        if (word == QStringLiteral("チェック"))
            return flag(x->isChecked());
        // エンター is read only from push buttons; other buttons fall through to the later branches.
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (word == QStringLiteral("エンター"))
                return flag(b->isDefault());
        }
    }
    if (auto* x = qobject_cast<QAbstractSlider*>(w)) {
        if (word == QStringLiteral("数字"))
            return QString::number(x->value());
        if (word == QStringLiteral("最小値") || word == QStringLiteral("最低値"))
            return QString::number(x->minimum());
        if (word == QStringLiteral("最大値") || word == QStringLiteral("最高値"))
            return QString::number(x->maximum());
        // 最小幅 and 最大幅 are the slider's single step and page step.
        if (word == QStringLiteral("最小幅"))
            return QString::number(x->singleStep());
        if (word == QStringLiteral("最大幅"))
            return QString::number(x->pageStep());
        // 目盛間隔 is read only from a QSlider; a scroll bar falls through.
        if (word == QStringLiteral("目盛間隔"))
            if (auto* s = qobject_cast<QSlider*>(w))
                return QString::number(s->tickInterval());
    }
    if (auto* x = qobject_cast<QProgressBar*>(w)) {
        if (word == QStringLiteral("数字"))
            return QString::number(x->value());
        if (word == QStringLiteral("最小値") || word == QStringLiteral("最低値"))
            return QString::number(x->minimum());
        if (word == QStringLiteral("最大値") || word == QStringLiteral("最高値"))
            return QString::number(x->maximum());
    }
    // Panels are the direct QLabel children, in the order `findChildren` returns them. An
    // out-of-range panel number is unknown rather than an empty text.
    if (auto* x = qobject_cast<QStatusBar*>(w)) {
        const qsizetype at = word.indexOf(QStringLiteral("番目の"));
        if (at >= 0) {
            const int n = whole(k.evaluate(word.left(at)));
            const QList<QLabel*> panels =
                x->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            if (n < 1 || n > panels.size())
                return std::nullopt;
            const QString what = word.mid(at + 3);
            if (what == QStringLiteral("内容"))
                return panels[n - 1]->text();
            if (what == QStringLiteral("幅"))
                return QString::number(panels[n - 1]->width());
        }
    }
    if (auto* x = qobject_cast<QTabBar*>(w)) {
        // The current tab as a 1-based number.
        if (word == QStringLiteral("選択"))
            return QString::number(x->currentIndex() + 1);
        if (word == QStringLiteral("選択内容"))
            return x->tabText(x->currentIndex());
        // The number before 番目 is evaluated, so "3番目" and "3番目の内容" both read the third tab's text.
        if (word.endsWith(QStringLiteral("番目の内容")) || word.endsWith(QStringLiteral("番目"))) {
            const int n = whole(k.evaluate(word.left(word.indexOf(QStringLiteral("番目")))));
            return x->tabText(n - 1);
        }
    }
    if (auto* x = qobject_cast<QTableWidget*>(w)) {
        // Rows are joined by CR LF and cells by commas; cells with no item are empty.
        if (word == QStringLiteral("一覧")) {
            QStringList rows;
            for (int r = 0; r < x->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < x->columnCount(); ++c)
                    cells << (x->item(r, c) ? x->item(r, c)->text() : QString());
                rows << cells.join(u',');
            }
            return rows.join(kCrLf);
        }
        if (word == QStringLiteral("セルの横"))
            return QString::number(x->currentColumn() + 1);
        if (word == QStringLiteral("セルの縦"))
            return QString::number(x->currentRow() + 1);
        if (word == QStringLiteral("セルの横の量"))
            return QString::number(x->columnCount());
        if (word == QStringLiteral("セルの縦の量"))
            return QString::number(x->rowCount());
        // セルの量 reads the current cell's text.
        if (word == QStringLiteral("セルの量"))
            return x->currentItem() ? x->currentItem()->text() : QString();
        // Selected cells in the order `selectedItems` returns them, one per line.
        if (word == QStringLiteral("選択一覧")) {
            QStringList cells;
            for (QTableWidgetItem* item : x->selectedItems())
                cells << item->text();
            return cells.join(kCrLf);
        }
    }
    if (auto* x = qobject_cast<QLabel*>(w)) {
        if (word == QStringLiteral("自動調整"))
            return flag(x->property("ktdAutoSize").toBool());
        // AlignHCenter is tested first, and AlignCenter includes it, so a centred label reads 中央.
        if (word == QStringLiteral("表示位置"))
            return x->alignment() & Qt::AlignHCenter ? QStringLiteral("中央")
                   : x->alignment() & Qt::AlignRight ? QStringLiteral("右")
                                                     : QStringLiteral("左");
    }
    return std::nullopt;
}

// Writes one property word and returns true when the word was handled, even if the value was
// rejected. False means the object does not know the word. `number()` evaluates the value each
// time it is called, and `two()` splits it into two whole numbers.
bool KtdWindowHost::writeProperty(KtdContext& k, const KtdObjectPtr& o, const QString& word,
                                  const QString& value) {
    QWidget* w = o->widget;
    auto number = [&] { return whole(k.evaluate(value)); };
    auto two = [&](int& a, int& b) {
        // The value is split into at most two parts. When only one part is given, `p.value(1)` is
        // an empty text.
        const QStringList p = k.splitArguments(value, 2, true);
        a = whole(p.value(0));
        b = whole(p.value(1));
    };
    // 情報 is handled before the timer and widget tests, so every object, including timers and
    // objects without widgets, can hold it.
    if (word == QStringLiteral("情報")) {
        o->info = value;
        return true;
    }
    if (o->timer) {
        if (word == QStringLiteral("時間")) {
            // The interval is at least 1: a value of 0 or below becomes 1.
            o->timer->setInterval(qMax(1, number()));
            return true;
        }
        if (word == QStringLiteral("有効")) {
            if (truth(value))
                o->timer->start();
            else
                o->timer->stop();
            return true;
        }
        // Any other timer word is unknown.
        return false;
    }
    if (!w)
        return false;
    auto* window = qobject_cast<KTDWindow*>(w);
    if (word == QStringLiteral("内容")) {
        // Texts longer than 65535 characters are refused with an error but still count as handled,
        // so the name is not taken as a variable.
        if (value.size() > 65535) {
            k.showError(QStringLiteral("64KB以上の内容は代入できません"), 48);
            return true;
        }
        setContentOf(w, value);
        return true;
    }
    if (word == QStringLiteral("名前")) {
        // Only windows other than the main one are renamed. The entry in `objects_` is re-keyed so
        // that later lookups find the window by its new name. Other objects accept the write and
        // change nothing.
        if (window && window != main_) {
            objects_.remove(o->key);
            o->key = o->name = window->tag = value;
            objects_.insert(o->key, o);
        }
        return true;
    }
    if (word == QStringLiteral("位置")) {
        int x, y;
        // For example, "10、20" moves the widget to x 10, y 20.
        two(x, y);
        w->move(x, y);
        return true;
    }
    if (word == QStringLiteral("大きさ")) {
        int a, b;
        two(a, b);
        w->resize(qMax(0, a), qMax(0, b));
        // `ktdSized` marks the size as chosen by the script, so labels stop fitting themselves to
        // their text.
        w->setProperty("ktdSized", true);
        return true;
    }
    if (word == QStringLiteral("横")) {
        w->move(number(), w->y());
        return true;
    }
    if (word == QStringLiteral("縦")) {
        w->move(w->x(), number());
        return true;
    }
    if (word == QStringLiteral("幅") || word == QStringLiteral("高さ") ||
        word == QStringLiteral("幅２") || word == QStringLiteral("高さ２") ||
        word == QStringLiteral("中の幅") || word == QStringLiteral("中の高さ")) {
        // Negative values become 0. `wide` is true for 幅, 幅２ and 中の幅; the others set the height.
        const int n = qMax(0, number());
        const bool wide = word.startsWith(u'幅') || word == QStringLiteral("中の幅");
        // The inner-size words for a window add the frame and margin around the canvas. Example: a
        // window 400 wide with a canvas 380 wide gets an extra of 20, so 中の幅 = 500 makes the
        // window 520 wide. For other widgets these words set the outer size.
        if (window && (word.endsWith(u'２') || word.startsWith(u'中'))) {
            // The inner size: the canvas gets exactly that many pixels.
            const QSize extra = window->size() - window->canvas()->size();
            window->resize(wide ? n + extra.width() : window->width(),
                           wide ? window->height() : n + extra.height());
        } else
            w->resize(wide ? n : w->width(), wide ? w->height() : n);
        // The surface takes its new size now, not when the window is shown.
        if (window)
            window->layout()->activate();
        w->setProperty("ktdSized", true);
        return true;
    }
    if (word == QStringLiteral("表示")) {
        if (window) {
            // Windows are shown through `showWindow`; other widgets just change their visibility.
            if (truth(value))
                showWindow(window);
            else
                window->hide();
        } else
            w->setVisible(truth(value));
        return true;
    }
    if (word == QStringLiteral("有効")) {
        w->setEnabled(truth(value));
        return true;
    }
    if (word == QStringLiteral("背景")) {
        const QColor c = ktdcolour::read(k, value);
        if (window)
            window->canvas()->setBackground(c);
        else if (auto* canvas = qobject_cast<KtdCanvas*>(w))
            canvas->setBackground(c);
        else if (auto* s = qobject_cast<KtdShape*>(w)) {
            // A shape's background is its fill colour, repainted right away.
            s->fill = c;
            s->update();
        } else {
            // Base and Button are set as well, so edit fields and buttons take the colour too.
            // Auto-fill makes plain widgets paint it.
            QPalette p = w->palette();
            p.setColor(w->backgroundRole(), c);
            p.setColor(QPalette::Base, c);
            p.setColor(QPalette::Button, c);
            w->setPalette(p);
            w->setAutoFillBackground(true);
        }
        return true;
    }
    if (word == QStringLiteral("色")) {
        const QColor c = ktdcolour::read(k, value);
        if (auto* s = qobject_cast<KtdShape*>(w)) {
            s->colour = c;
            s->update();
            return true;
        }
        // All three text roles are set, so labels, edits and buttons all show the colour.
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::ButtonText, c);
        w->setPalette(p);
        return true;
    }
    if (word == QStringLiteral("フォント名") || word == QStringLiteral("フォントサイズ") ||
        word == QStringLiteral("太字") || word == QStringLiteral("斜体") ||
        word == QStringLiteral("下線")) {
        QFont f = w->font();
        if (word == QStringLiteral("フォント名"))
            f.setFamily(value);
        else if (word == QStringLiteral("フォントサイズ"))
            f.setPointSizeF(qBound(1.0, toNumber(toNarrow(value)), 400.0));
        else if (word == QStringLiteral("太字"))
            f.setBold(truth(value));
        else if (word == QStringLiteral("斜体"))
            f.setItalic(truth(value));
        else
            f.setUnderline(truth(value));
        w->setFont(f);
        // A label refits to the new font unless a script has fixed its size.
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->property("ktdSized").toBool())
            l->adjustSize();
        return true;
    }
    if (word == QStringLiteral("ヒント")) {
        w->setToolTip(value);
        return true;
    }
    if (word == QStringLiteral("階層")) {
        // A value of 0 or below raises the widget to the top; a positive value lowers it to the
        // bottom.
        if (number() <= 0)
            w->raise();
        else
            w->lower();
        return true;
    }
    if (word == QStringLiteral("絵") || word == QStringLiteral("イメージ")) {
        const QString file = trimSpaces(value);
        std::optional<QImage> picture = ktdimage::load(k, file);
        // A picture that fails to load leaves the widget unchanged, and the write still counts as
        // handled.
        if (!picture)
            return true;
        // The file name is kept so that 絵 reads it back.
        w->setProperty("ktdPicture", file);
        if (window)
            window->canvas()->setPicture(*picture, false);
        else if (auto* c = qobject_cast<KtdCanvas*>(w))
            c->setPicture(*picture, c->autoFit);
        else if (auto* l = qobject_cast<QLabel*>(w)) {
            l->setPixmap(QPixmap::fromImage(*picture));
            // A label takes the picture's size unless it scales its contents.
            if (!l->hasScaledContents())
                l->resize(picture->size());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            b->setIcon(QPixmap::fromImage(*picture));
            // The icon is never larger than the button.
            b->setIconSize(picture->size().boundedTo(b->size()));
        }
        return true;
    }
    if (window) {
        if (word == QStringLiteral("状態")) {
            const QString v = trimSpaces(value);
            if (v == QStringLiteral("最小化"))
                window->showMinimized();
            else if (v == QStringLiteral("最大化"))
                window->showMaximized();
            else
                window->showNormal();
            return true;
        }
        if (word == QStringLiteral("中央")) {
            if (QScreen* s = window->screen()) {
                const QRect r = s->availableGeometry();
                // Centres the window within the available area of its own screen.
                window->move(r.center() - window->rect().center());
            }
            return true;
        }
        if (word == QStringLiteral("タイトル")) {
            window->setWindowTitle(value);
            return true;
        }
        if (word == QStringLiteral("再描画") || word == QStringLiteral("オブジェクト再描画")) {
            window->canvas()->update();
            return true;
        }
        // Frame buttons and the fixed size: flags of the window.
        auto hint = [&](Qt::WindowType flag) {
            // Changing a window flag hides a visible window in Qt, so a window that was shown is
            // shown again.
            const bool shown = window->isVisible();
            window->setWindowFlag(flag, truth(value));
            if (shown)
                window->show();
        };
        if (word == QStringLiteral("最小化ボタン"))
            hint(Qt::WindowMinimizeButtonHint);
        else if (word == QStringLiteral("最大化ボタン"))
            hint(Qt::WindowMaximizeButtonHint);
        else if (word == QStringLiteral("システムメニュー"))
            hint(Qt::WindowSystemMenuHint);
        else if (word == QStringLiteral("位置固定")) {
            // 位置固定 pins the current size. Turning it off restores Qt's widest minimum and maximum
            // limits.
            if (truth(value))
                window->setFixedSize(window->size());
            else {
                window->setMinimumSize(0, 0);
                window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            }
        } else if (word == QStringLiteral("アイコン")) {
            if (std::optional<QImage> icon = ktdimage::load(k, trimSpaces(value)))
                window->setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
        } else
            return false;
        return true;
    }
    if (auto* x = qobject_cast<QLineEdit*>(w)) {
        if (word == QStringLiteral("入力ロック"))
            x->setReadOnly(truth(value));
        else if (word == QStringLiteral("制限文字数"))
            x->setMaxLength(number() <= 0 ? 32767 : number());
        else if (word == QStringLiteral("隠し文字"))
            x->setEchoMode(value.isEmpty() ? QLineEdit::Normal : QLineEdit::Password);
        else if (word == QStringLiteral("選択スタート"))
            x->setCursorPosition(number());
        else if (word == QStringLiteral("選択長さ"))
            x->setSelection(x->cursorPosition(), number());
        else if (word == QStringLiteral("選択"))
            x->insert(value);
        // A line edit counts every word as handled, including ones it does not know.
        return true;
    }
    if (auto* x = qobject_cast<QPlainTextEdit*>(w)) {
        if (word == QStringLiteral("入力ロック"))
            x->setReadOnly(truth(value));
        else if (word == QStringLiteral("折り返し"))
            x->setLineWrapMode(truth(value) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        else if (word == QStringLiteral("選択"))
            x->insertPlainText(QString(value).replace(kCrLf, QStringLiteral("\n")));
        else if (word == QStringLiteral("選択スタート")) {
            QTextCursor c = x->textCursor();
            // A document's character count includes its final paragraph separator, so the last
            // valid position is one less. For "abc" the count is 4, so positions are clamped to
            // 0..3.
            c.setPosition(qBound(0, number(), x->document()->characterCount() - 1));
            x->setTextCursor(c);
        } else if (word == QStringLiteral("選択長さ")) {
            QTextCursor c = x->textCursor();
            // The length is counted from the selection start: with a start of 2 and a length of 3,
            // characters 2 to 5 are selected. The end is clamped the same way as the start.
            const int start = c.selectionStart();
            c.setPosition(start);
            c.setPosition(qBound(0, start + number(), x->document()->characterCount() - 1),
                          QTextCursor::KeepAnchor);
            x->setTextCursor(c);
        }
        return true;
    }
    if (auto* x = qobject_cast<QTextBrowser*>(w)) {
        // Only アドレス is writable on a browser. QUrl::fromUserInput turns a typed address or a file
        // path into a URL.
        if (word == QStringLiteral("アドレス"))
            x->setSource(QUrl::fromUserInput(value));
        return true;
    }
    if (auto* x = qobject_cast<QTextEdit*>(w)) {
        // 拡張テキスト: the selection's character format, and rich text.
        QTextCharFormat f;
        if (word == QStringLiteral("選択太字"))
            f.setFontWeight(truth(value) ? QFont::Bold : QFont::Normal);
        else if (word == QStringLiteral("選択斜体"))
            f.setFontItalic(truth(value));
        else if (word == QStringLiteral("選択下線"))
            f.setFontUnderline(truth(value));
        else if (word == QStringLiteral("選択色"))
            f.setForeground(ktdcolour::read(k, value));
        else if (word == QStringLiteral("選択フォント名"))
            f.setFontFamilies({value});
        else if (word == QStringLiteral("選択フォントサイズ"))
            f.setFontPointSize(qBound(1.0, toNumber(toNarrow(value)), 400.0));
        else if (word == QStringLiteral("RTF内容")) {
            x->setHtml(value);
            return true;
        } else if (word == QStringLiteral("選択")) {
            x->insertPlainText(QString(value).replace(kCrLf, QStringLiteral("\n")));
            return true;
        } else if (word == QStringLiteral("選択スタート") || word == QStringLiteral("選択長さ")) {
            QTextCursor c = x->textCursor();
            // The same end limit as in the plain editor, for the same reason.
            const int end = x->document()->characterCount() - 1;
            if (word == QStringLiteral("選択スタート"))
                c.setPosition(qBound(0, number(), end));
            else {
                const int start = c.selectionStart();
                c.setPosition(start);
                c.setPosition(qBound(0, start + number(), end), QTextCursor::KeepAnchor);
            }
            x->setTextCursor(c);
            return true;
        } else
            return false;
        // The cursor copy works on the widget's document, so the merge applies to the current
        // selection.
        x->textCursor().mergeCharFormat(f);
        return true;
    }
    if (auto* x = qobject_cast<QComboBox*>(w)) {
        if (word == QStringLiteral("一覧")) {
            // 一覧 replaces all items with those from `itemsOf`. 番号 and 削除 are 1-based, so 0 becomes
            // index -1. ソート sorts once, and only when the value is true.
            x->clear();
            x->addItems(itemsOf(value));
        } else if (word == QStringLiteral("番号"))
            x->setCurrentIndex(number() - 1);
        else if (word == QStringLiteral("追加"))
            x->addItem(value);
        else if (word == QStringLiteral("削除"))
            x->removeItem(number() - 1);
        else if (word == QStringLiteral("ソート") && truth(value))
            x->model()->sort(0);
        return true;
    }
    if (auto* x = qobject_cast<QListWidget*>(w)) {
        if (word == QStringLiteral("一覧")) {
            x->clear();
            x->addItems(itemsOf(value));
        } else if (word == QStringLiteral("番号"))
            x->setCurrentRow(number() - 1);
        else if (word == QStringLiteral("追加"))
            x->addItem(value);
        else if (word == QStringLiteral("削除"))
            delete x->takeItem(number() - 1);
        else if (word == QStringLiteral("ソート"))
            x->setSortingEnabled(truth(value));
        return true;
    }
    if (auto* x = qobject_cast<QTreeWidget*>(w)) {
        if (word == QStringLiteral("一覧")) {
            // 一覧 rebuilds the tree as top-level items only, one per item from `itemsOf`.
            x->clear();
            for (const QString& item : itemsOf(value))
                x->addTopLevelItem(new QTreeWidgetItem(QStringList{item}));
        } else if (word == QStringLiteral("番号")) {
            // Positions count in the same depth-first order as reading 番号 uses.
            int i = 0;
            for (QTreeWidgetItemIterator it(x); *it; ++it)
                if (++i == number())
                    x->setCurrentItem(*it);
        } else if (word == QStringLiteral("補助線"))
            x->setAlternatingRowColors(truth(value));
        else if (word == QStringLiteral("チェックボックス")) {
            // Turning check boxes on resets every item to unchecked. Turning them off clears the
            // check-state data, so no box is drawn.
            x->setProperty("ktdChecks", truth(value));
            for (QTreeWidgetItemIterator it(x); *it; ++it) {
                (*it)->setFlags(truth(value) ? (*it)->flags() | Qt::ItemIsUserCheckable
                                             : (*it)->flags() & ~Qt::ItemIsUserCheckable);
                if (truth(value))
                    (*it)->setCheckState(0, Qt::Unchecked);
                else
                    (*it)->setData(0, Qt::CheckStateRole, QVariant());
            }
        } else if (word == QStringLiteral("ラベル編集")) {
            // Editing by double-click or the edit key needs both the view's triggers and each
            // item's editable flag; items added later do not get the flag from here.
            x->setEditTriggers(truth(value) ? QAbstractItemView::DoubleClicked |
                                                  QAbstractItemView::EditKeyPressed
                                            : QAbstractItemView::NoEditTriggers);
            for (QTreeWidgetItemIterator it(x); *it; ++it)
                (*it)->setFlags(truth(value) ? (*it)->flags() | Qt::ItemIsEditable
                                             : (*it)->flags() & ~Qt::ItemIsEditable);
        } else if (word == QStringLiteral("カラム表示"))
            x->setHeaderHidden(!truth(value));
        else if (word == QStringLiteral("表示項目"))
            x->setHeaderHidden(trimSpaces(value) != QStringLiteral("詳細"));
        else if (const qsizetype at = word.indexOf(QStringLiteral("番目の")); at > 0) {
            // Items by number: N番目の内容, N番目のチェック.
            const int n = whole(k.evaluate(word.left(at)));
            // Counting is the same as in reading. A position out of range changes nothing.
            const QString what = word.mid(at + 3);
            int i = 0;
            for (QTreeWidgetItemIterator it(x); *it; ++it)
                if (++i == n) {
                    if (what == QStringLiteral("内容"))
                        (*it)->setText(0, value);
                    else if (what == QStringLiteral("チェック"))
                        (*it)->setCheckState(0, truth(value) ? Qt::Checked : Qt::Unchecked);
                }
        }
        // The tree counts every word as handled, including ones it does not know.
        return true;
    }
    if (auto* x = qobject_cast<QAbstractButton*>(w)) {
        // エンター is applied only to push buttons; other words are accepted and ignored.
        if (word == QStringLiteral("チェック"))
            x->setChecked(truth(value));
        else if (auto* b = qobject_cast<QPushButton*>(w);
                 b && word == QStringLiteral("エンター"))
            b->setDefault(truth(value));
        return true;
    }
    if (auto* x = qobject_cast<QAbstractSlider*>(w)) {
        if (word == QStringLiteral("数字"))
            x->setValue(number());
        else if (word == QStringLiteral("最小値") || word == QStringLiteral("最低値"))
            x->setMinimum(number());
        else if (word == QStringLiteral("最大値") || word == QStringLiteral("最高値"))
            x->setMaximum(number());
        else if (word == QStringLiteral("最小幅"))
            x->setSingleStep(number());
        else if (word == QStringLiteral("最大幅"))
            x->setPageStep(number());
        else if (auto* s = qobject_cast<QSlider*>(w); s && word == QStringLiteral("目盛間隔")) {
            // Setting an interval also turns on tick marks below the slider.
            s->setTickInterval(number());
            s->setTickPosition(QSlider::TicksBelow);
        } else if (word == QStringLiteral("垂直") || word == QStringLiteral("方向"))
            x->setOrientation(truth(value) ? Qt::Vertical : Qt::Horizontal);
        return true;
    }
    if (auto* x = qobject_cast<QProgressBar*>(w)) {
        if (word == QStringLiteral("数字"))
            x->setValue(number());
        else if (word == QStringLiteral("最小値") || word == QStringLiteral("最低値"))
            x->setMinimum(number());
        else if (word == QStringLiteral("最大値") || word == QStringLiteral("最高値"))
            x->setMaximum(number());
        return true;
    }
    if (auto* x = qobject_cast<QStatusBar*>(w)) {
        // Panels: "N番目の内容", "N番目の幅"; a bare 内容 is the first panel's.
        const qsizetype at = word.indexOf(QStringLiteral("番目の"));
        if (at < 0)
            return false;
        const int n = whole(k.evaluate(word.left(at)));
        const QString what = word.mid(at + 3);
        const QList<QLabel*> panels = x->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        // An out-of-range panel number shows an error but still counts as handled.
        if (n < 1 || n > panels.size()) {
            k.showError(107, 48, word);
            return true;
        }
        QLabel* panel = panels[n - 1];
        if (what == QStringLiteral("内容"))
            panel->setText(value);
        else if (what == QStringLiteral("幅") || what == QStringLiteral("最小幅"))
            panel->setMinimumWidth(qBound(0, number(), 10000));
        else if (what == QStringLiteral("表示位置"))
            panel->setAlignment(value.contains(QStringLiteral("中央")) ? Qt::AlignCenter
                                : value.contains(u'右')                 ? Qt::AlignRight | Qt::AlignVCenter
                                                                         : Qt::AlignLeft | Qt::AlignVCenter);
        return true;
    }
    if (auto* x = qobject_cast<QTabBar*>(w)) {
        if (word == QStringLiteral("選択"))
            x->setCurrentIndex(number() - 1);
        else if (word.endsWith(QStringLiteral("番目の内容")) || word.endsWith(QStringLiteral("番目"))) {
            const int n = whole(k.evaluate(word.left(word.indexOf(QStringLiteral("番目")))));
            // Empty tabs are added until tab n exists, but only while n is at most 1000. For
            // example, with 2 tabs, "4番目" adds two empty tabs, then names the fourth.
            while (x->count() < n && n <= 1000)
                x->addTab(QString());
            x->setTabText(n - 1, value);
        }
        return true;
    }
    if (auto* x = qobject_cast<QTableWidget*>(w)) {
        if (word == QStringLiteral("一覧")) {
            // A one-line value gets CR LF appended so that `itemsOf` uses line mode and does not
            // split the row at its commas. For example, "a,b" becomes one row with two cells.
            const QStringList rows = itemsOf(value.contains(u'\n') ? value : value + kCrLf);
            QList<QStringList> cells;
            int columns = 1;
            for (const QString& r : rows) {
                // Empty lines are skipped. The column count is that of the widest row, and at
                // least 1.
                if (r.isEmpty())
                    continue;
                cells << r.split(u',');
                columns = qMax(columns, int(cells.last().size()));
            }
            x->setRowCount(int(cells.size()));
            x->setColumnCount(columns);
            for (int r = 0; r < cells.size(); ++r)
                for (int c = 0; c < cells[r].size(); ++c)
                    x->setItem(r, c, new QTableWidgetItem(cells[r][c]));
        } else if (word == QStringLiteral("セルの横の量"))
            x->setColumnCount(qBound(0, number(), 10000));
        else if (word == QStringLiteral("セルの縦の量"))
            x->setRowCount(qBound(0, number(), 100000));
        else if (word == QStringLiteral("セルの横"))
            x->setCurrentCell(qMax(0, x->currentRow()), number() - 1);
        else if (word == QStringLiteral("セルの縦"))
            x->setCurrentCell(number() - 1, qMax(0, x->currentColumn()));
        else if (word.startsWith(QStringLiteral("セルの")) && word != QStringLiteral("セルの量") &&
                 x->currentRow() >= 0 && x->currentColumn() >= 0) {
            QTableWidgetItem* item = x->item(x->currentRow(), x->currentColumn());
            if (!item)
                x->setItem(x->currentRow(), x->currentColumn(), item = new QTableWidgetItem);
            QFont f = item->font();
            // Dropping the three characters of セルの leaves the format word itself.
            const QString what = word.mid(3);
            if (what == QStringLiteral("背景色"))
                item->setBackground(ktdcolour::read(k, value));
            else if (what == QStringLiteral("文字色"))
                item->setForeground(ktdcolour::read(k, value));
            else if (what == QStringLiteral("太字"))
                f.setBold(truth(value));
            else if (what == QStringLiteral("斜体"))
                f.setItalic(truth(value));
            else if (what == QStringLiteral("下線"))
                f.setUnderline(truth(value));
            else if (what == QStringLiteral("フォント名"))
                f.setFamily(value);
            else if (what == QStringLiteral("フォントサイズ"))
                f.setPointSizeF(qBound(1.0, toNumber(toNarrow(value)), 400.0));
            else if (what == QStringLiteral("文字位置"))
                item->setTextAlignment(value.contains(QStringLiteral("中央")) ? Qt::AlignCenter
                                       : value.contains(u'右') ? Qt::AlignRight | Qt::AlignVCenter
                                                               : Qt::AlignLeft | Qt::AlignVCenter);
            // The font is written back for every format word, unchanged when the word was a colour
            // or alignment.
            item->setFont(f);
        } else if (word == QStringLiteral("ソート"))
            x->sortItems(qMax(0, x->currentColumn()), trimSpaces(value) == QStringLiteral("降順")
                                                          ? Qt::DescendingOrder
                                                          : Qt::AscendingOrder);
        else if (word == QStringLiteral("セルの量")) {
            auto* item = x->item(x->currentRow(), x->currentColumn());
            // A missing item is created only when a cell is current; with no current cell, the
            // write does nothing.
            if (!item && x->currentRow() >= 0 && x->currentColumn() >= 0)
                x->setItem(x->currentRow(), x->currentColumn(), item = new QTableWidgetItem);
            if (item)
                item->setText(value);
        }
        return true;
    }
    if (auto* x = qobject_cast<QLabel*>(w)) {
        if (word == QStringLiteral("自動調整")) {
            // Turning 自動調整 on refits the label now, and `setContentOf` keeps it fitted on later
            // text changes.
            x->setProperty("ktdAutoSize", truth(value));
            if (truth(value))
                x->adjustSize();
        } else if (word == QStringLiteral("表示位置")) {
            const QString v = trimSpaces(value);
            // Alignment here looks at how the trimmed value begins, while panels and cells look
            // for the word anywhere in it.
            x->setAlignment(v.startsWith(QStringLiteral("中央"))  ? Qt::AlignCenter
                            : v.startsWith(QStringLiteral("右")) ? Qt::AlignRight | Qt::AlignVCenter
                                                                  : Qt::AlignLeft | Qt::AlignVCenter);
        }
        return true;
    }
    if (auto* x = qobject_cast<KtdCanvas*>(w)) {
        // The flag is read when a picture is next given to this canvas.
        if (word == QStringLiteral("自動調整"))
            x->autoFit = truth(value);
        return true;
    }
    // A widget of any other kind knows no further words.
    return false;
}

} // namespace lumi

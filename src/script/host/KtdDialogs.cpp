// The commands on windows and objects (作, 使う, 表示 of windows, 閉じ,
// 消, 追加, 変えろ, 閉じない, 待機, 焦点 … 戻, 入力, アクティブ), the common
// dialogs (選択, 選択ウィンドウ) and printing.
//
// 入力 and アクティブ reach only this program's own windows: neither X11
// nor Wayland lets an ordinary client activate or type into another
// program's window in a way that works on both, so the engine does not try.
#include "script/core/KTD.h"
#include "script/core/KtdText.h"
#include "script/host/KTDWindow.h"
#include "script/host/KtdColours.h"
#include "script/host/KtdWindowHost.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QLabel>
#include <QTabBar>
#include <QTextBrowser>
#include <QTextEdit>
#include <QThread>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>
#ifdef KTD_HAVE_PRINTING
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#endif

namespace lumi {

using namespace ktdtext;

namespace {

// "desc|pattern|desc|pattern" as file-dialog name filters.
QStringList nameFilters(const QString& filter) {
    // NUL separators take precedence; text with no NUL splits on '|'. "Text|*.txt;*.log" gives
    // "Text (*.txt *.log)", and an odd piece left at the end is dropped.
    QStringList pieces = filter.split(QChar(0));
    if (pieces.size() == 1)
        pieces = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        // Empty pairs, such as those left by trailing separators, add no filter.
        if (pieces[i].isEmpty() && pieces[i + 1].isEmpty())
            continue;
        QString patterns = pieces[i + 1];
        patterns.replace(u';', u' ');
        filters << pieces[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

QString flagText(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// A command word no table knows, said to a browser: 中止 stops the page,
// 更新 reloads it, 検索 and ホーム go to the home page (the browser has no
// search page of its own).
bool KtdWindowHost::offerToBrowser(KtdContext& k) {
    const QString name = trimSpaces(k.objectArg());
    if (name.isEmpty())
        return false;
    // False lets the sentence go on to other handlers; only a QTextBrowser object claims it.
    KtdObjectPtr o = lookup(k, name, true);
    auto* browser = o ? qobject_cast<QTextBrowser*>(o->widget.data()) : nullptr;
    if (!browser)
        return false;
    const QString word = k.commandWord();
    if (word.contains(QStringLiteral("中止")))
        return true; // pages load at once: nothing to stop
    if (word.contains(QStringLiteral("更新")))
        browser->reload();
    else if (word.contains(QStringLiteral("検索")) || word.contains(QStringLiteral("ホーム")))
        browser->home();
    else
        return false;
    return true;
}

int KtdWindowHost::runDialog(QWidget* dialog) {
    // The onDialog hook sees the dialog before it runs. A widget that is not a QDialog returns 0,
    // which equals QDialog::Rejected.
    if (onDialog)
        onDialog(dialog);
    auto* d = qobject_cast<QDialog*>(dialog);
    return d ? d->exec() : 0;
}

void KtdWindowHost::choose(KtdContext& k) {
    const QString kind = trimSpaces(k.objectArg());
    // The dialog belongs to the current window when there is one, else to the main window.
    QWidget* owner = current_ ? current_.data() : main_.data();
    ZeComdlg& d = dialog_;
    // Cancel is reset on every call, so it describes only this choice.
    d.Cancel = false;
    auto fileDialog = [&](bool save) {
        QFileDialog dialog(owner, d.DialogTitle);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        const QStringList filters = nameFilters(d.Filter);
        if (!filters.isEmpty())
            dialog.setNameFilters(filters);
        // The dialog opens in the process's current directory, with a file name preselected when
        // one is set.
        dialog.setDirectory(QDir::currentPath());
        if (!d.FileName.isEmpty())
            dialog.selectFile(d.FileName);
        if (runDialog(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            d.FileName = dialog.selectedFiles().first();
        else {
            // A cancelled dialog clears the file name, so the script reads an empty ファイル名.
            d.Cancel = true;
            d.FileName.clear();
        }
    };
    if (kind == QStringLiteral("開くファイル"))
        fileDialog(false);
    else if (kind == QStringLiteral("保存するファイル"))
        fileDialog(true);
    else if (kind == QStringLiteral("フォルダ")) {
        QFileDialog dialog(owner, QStringLiteral("フォルダを選択してください。"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setDirectory(QDir::currentPath());
        if (runDialog(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            d.FileName = dialog.selectedFiles().first();
            // The trailing slash lets a script append a file name directly.
            if (!d.FileName.endsWith(u'/'))
                d.FileName += u'/';
        } else {
            d.Cancel = true;
            d.FileName.clear();
        }
    } else if (kind == QStringLiteral("色")) {
        QColorDialog dialog(d.Color, owner);
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        if (runDialog(&dialog) == QDialog::Accepted)
            d.Color = dialog.currentColor();
        else {
            d.Cancel = true;
            // A cancelled colour choice leaves black, not the earlier colour.
            d.Color = Qt::black;
        }
    } else if (kind == QStringLiteral("フォント")) {
        QFont initial = owner ? owner->font() : QFont();
        if (!d.FontName.isEmpty())
            initial.setFamily(d.FontName);
        if (d.FontSize > 0)
            initial.setPointSize(d.FontSize);
        initial.setBold(d.FontBold);
        initial.setItalic(d.FontItalic);
        initial.setUnderline(d.FontUnderline);
        initial.setStrikeOut(d.FontStrikethrough);
        QFontDialog dialog(initial, owner);
        dialog.setOption(QFontDialog::DontUseNativeDialog);
        if (runDialog(&dialog) == QDialog::Accepted) {
            const QFont f = dialog.currentFont();
            d.FontName = f.family();
            d.FontSize = int(std::lround(f.pointSizeF()));
            // Any weight above Normal counts as bold.
            d.FontBold = f.weight() > QFont::Normal;
            d.FontItalic = f.italic();
            d.FontUnderline = f.underline();
            d.FontStrikethrough = f.strikeOut();
            // Of these dialogs, only the font dialog also sets the last result, here to the family
            // name.
            k.setLastResult(d.FontName);
        } else
            d.Cancel = true;
    } else if (kind == QStringLiteral("ページ設定")) {
#ifdef KTD_HAVE_PRINTING
        QPrinter printer;
        QPageSetupDialog dialog(&printer, owner);
        // Only whether the dialog was accepted is kept, in Cancel.
        if (runDialog(&dialog) != QDialog::Accepted)
            d.Cancel = true;
#else
        d.Cancel = true;
#endif
    } else
        k.showError(106, 48, kind);
    // Flags are cleared after every choice, including an unknown kind.
    d.Flags = 0;
}

std::optional<QString> KtdWindowHost::dialogProperty(KtdContext& k, bool get, const QString& word,
                                                     const QString& value) {
    ZeComdlg& d = dialog_;
    auto number = [&] {
        qint32 n = 0;
        // Sizes and flags take the narrowed text as a number, rounded to a 32-bit integer.
        roundToInt32(toNumber(toNarrow(value)), n);
        return n;
    };
    if (word == QStringLiteral("ファイル名") || word == QStringLiteral("フォルダ名")) {
        if (get)
            return d.FileName;
        d.FileName = value;
    } else if (word == QStringLiteral("フィルタ")) {
        // The filter is kept with NUL separators and shown with '|'. For example, "A|*.a" is
        // stored as "A\0*.a".
        if (get)
            return QString(d.Filter).replace(QChar(0), u'|');
        d.Filter = QString(value).replace(u'|', QChar(0));
    } else if (word == QStringLiteral("タイトル")) {
        if (get)
            return d.DialogTitle;
        d.DialogTitle = value;
    } else if (word == QStringLiteral("色の詳細設定") || word == QStringLiteral("フォントの詳細設定") ||
               word == QStringLiteral("ファイルの詳細設定")) {
        if (get)
            return QString::number(d.Flags);
        // All three detail words read and write the one Flags value; only the table used for
        // evaluation differs: 208 for colour, 209 for font, 210 for file.
        const int table = word.startsWith(u'色') ? 208 : word.startsWith(QStringLiteral("フォント")) ? 209 : 210;
        qint32 n = 0;
        roundToInt32(toNumber(k.evaluateWithTable(value, table)), n);
        d.Flags = n;
    } else if (word == QStringLiteral("フラグ")) {
        if (get)
            return QString::number(d.Flags);
        d.Flags = number();
    } else if (word == QStringLiteral("色")) {
        if (get)
            return ktdcolour::text(d.Color);
        d.Color = ktdcolour::read(k, value);
    } else if (word == QStringLiteral("フォント名")) {
        if (get)
            return d.FontName;
        d.FontName = value;
    } else if (word == QStringLiteral("フォントサイズ")) {
        if (get)
            return QString::number(d.FontSize);
        d.FontSize = number();
    } else if (word == QStringLiteral("太字") || word == QStringLiteral("斜体") ||
               word == QStringLiteral("下線") || word == QStringLiteral("取り消し線")) {
        // The reference picks the one flag that both get and set use.
        bool& f = word == QStringLiteral("太字")   ? d.FontBold
                  : word == QStringLiteral("斜体") ? d.FontItalic
                  : word == QStringLiteral("下線") ? d.FontUnderline
                                                    : d.FontStrikethrough;
        if (get)
            return flagText(f);
        f = number() != 0;
    } else if (word == QStringLiteral("キャンセル")) {
        if (get)
            return flagText(d.Cancel);
        // キャンセル can only be read; setting it shows error 102.
        k.showError(102, 48, word);
    } else {
        k.showError(102, 48, word);
        // An unknown word shows error 102 and still answers an empty string, for get and set
        // alike.
        return get ? std::optional<QString>(QString()) : std::optional<QString>(QString());
    }
    return QString();
}

void KtdWindowHost::registerDialogs(KtdRegistry& rows) {
    // 作: a window, a control, a menu; a name comes with として or と.
    rows.command(3, [this](KtdContext& k) {
        QString name = k.particle(QStringLiteral("として"));
        // として takes precedence; と is the fallback.
        if (name.isEmpty())
            name = k.particle(QStringLiteral("と"));
        create(k, k.objectArg(), name, true);
    });
    // 使う: the named window becomes current, made when it does not exist.
    rows.command(9, [this](KtdContext& k) {
        const QString name = trimSpaces(k.objectArg());
        KtdObjectPtr o = lookup(k, name, true);
        if (!o) {
            QString rest;
            // A name whose kind is no window kind makes a ウィンドウ of that name. A window kind with
            // more text after it passes an empty name.
            const QString kind = kindOf(name, &rest);
            o = createWindow(k, isWindowKind(kind) ? kind : QStringLiteral("ウィンドウ"), -1,
                             isWindowKind(kind) && !rest.isEmpty() ? QString() : name);
        }
        // The window becomes current, with the drawing surface and the turtle, only when the
        // script has no host window.
        if (o && o->window && !k.hostWindow()) {
            current_ = o->window;
            surface_ = o->window->canvas();
            turtleOn(surface_);
        }
    });
    // 表示 of a window (the style words) or of an object; a message otherwise.
    rows.commandForm(1, [this](KtdContext& k) {
        QString object = trimSpaces(k.objectArg());
        if (object.isEmpty())
            object = trimSpaces(k.particle(QStringLiteral("と")));
        QString rest;
        const QString kind = kindOf(object, &rest);
        // False lets 表示 go on to its other forms, such as a message, for objects that are not
        // windows and for "の" phrases.
        if (!isWindowKind(kind) || object.contains(u'の'))
            return false;
        KtdObjectPtr o = lookup(k, object, true);
        if (!o)
            o = create(k, object, {}, false);
        if (!o || !o->window)
            return true;
        const QString style = k.particle(QStringLiteral("で"));
        if (style.contains(QStringLiteral("モーダル"))) {
            showWindow(o->window);
            o->window->setWindowModality(Qt::ApplicationModal);
            // The loop pumps messages every 10 ms until the window is hidden or gone, or a stop is
            // requested; only then does the script go on.
            while (o->window && o->window->isVisible() && !k.stopRequested()) {
                k.letMessagesThrough();
                QThread::msleep(10);
            }
            return true;
        }
        showWindow(o->window);
        return true;
    });
    // 閉じ: the named window, or the active one.
    rows.command(19, [this](KtdContext& k) {
        const QString name = trimSpaces(k.objectArg());
        KTDWindow* w = nullptr;
        // With no name, the active window is used when it is a KTDWindow; else the current window.
        if (name.isEmpty())
            w = qobject_cast<KTDWindow*>(QApplication::activeWindow());
        else if (KtdObjectPtr o = lookup(k, name, false))
            w = o->window;
        if (!w)
            w = current_;
        closeWindow(w, true);
    });
    // 消: an object, item n of a list (object の n), or nothing named: 101.
    rows.command(23, [this](KtdContext& k) {
        const QString text = trimSpaces(k.objectArg());
        if (text.isEmpty()) {
            k.showError(101, 48);
            return;
        }
        if (text == QStringLiteral("タスクトレイ")) {
            // The tray icon is destroyed, and deleting null when there is none does nothing.
            delete tray_.data();
            return;
        }
        const qsizetype no = findLastOutside(text, u"の");
        if (no > 0) {
            // Only a numeric part after the last の is an item number, counted from 1: "リスト１の3"
            // removes index 2.
            const QString item = k.evaluate(text.mid(no + 1));
            if (isNumeric(toNarrow(item))) {
                KtdObjectPtr o = lookup(k, text.left(no), false);
                if (!o || !o->widget)
                    return;
                const int n = int(toNumber(toNarrow(item))) - 1;
                if (auto* l = qobject_cast<QListWidget*>(o->widget))
                    delete l->takeItem(n);
                else if (auto* c = qobject_cast<QComboBox*>(o->widget))
                    c->removeItem(n);
                else if (auto* t = qobject_cast<QTreeWidget*>(o->widget)) {
                    int i = 0;
                    // Items count in the iterator's order, a parent before its children. Deleting
                    // an item also removes its children.
                    for (QTreeWidgetItemIterator it(t); *it; ++it)
                        if (i++ == n) {
                            delete *it;
                            break;
                        }
                }
                return;
            }
        }
        // Text with no の, or whose part after の is not a number, names the object itself.
        KtdObjectPtr o = lookup(k, text, true);
        if (!o) {
            k.showError(101, 48, text);
            return;
        }
        if (o->isWindow())
            closeWindow(o->window, true);
        else
            remove(o);
    });
    // 追加: items into a list, combo box, view, tab strip, status bar or tool bar.
    rows.command(18, [this](KtdContext& k) {
        // The window's icon in the task tray, where the desktop has one.
        if (trimSpaces(k.objectArg()) == QStringLiteral("タスクトレイ")) {
            KTDWindow* w = current_ ? current_.data() : main_.data();
            // The icon is made once and belongs to the window, and only where the desktop has a
            // tray.
            if (!tray_ && w && QSystemTrayIcon::isSystemTrayAvailable()) {
                tray_ = new QSystemTrayIcon(w->windowIcon(), w);
                tray_->setToolTip(w->windowTitle());
                tray_->show();
            }
            return;
        }
        QString target = trimSpaces(k.targetArg());
        const qsizetype no = findLastOutside(target, u"の");
        if (no > 0)
            target = target.left(no); // "リスト１の一覧" and the like
        KtdObjectPtr o = lookup(k, target, false);
        if (!o || !o->widget)
            return;
        const QString text = trimSpaces(k.objectArg());
        const bool files = text.endsWith(QStringLiteral("のファイル一覧")) ||
                           text.endsWith(QStringLiteral("の全ファイル一覧")) ||
                           text.endsWith(QStringLiteral("のフォルダ一覧"));
        QStringList items;
        if (files) {
            const qsizetype cut = text.lastIndexOf(u'の');
            // The text before the last の is evaluated as a folder path, whose entries are listed
            // sorted by name.
            const QDir dir(k.evaluate(text.left(cut)));
            const QString what = text.mid(cut + 1);
            const QDir::Filters filter = what == QStringLiteral("フォルダ一覧")
                                             ? QDir::Dirs | QDir::NoDotAndDotDot
                                         : what == QStringLiteral("全ファイル一覧")
                                             ? QDir::Files | QDir::Hidden | QDir::System
                                             : QDir::Files;
            items = dir.entryList(filter, QDir::Name);
        } else
            items << k.evaluate(text);
        QWidget* w = o->widget;
        for (const QString& item : items) {
            if (auto* l = qobject_cast<QListWidget*>(w))
                l->addItem(item);
            else if (auto* c = qobject_cast<QComboBox*>(w))
                c->addItem(item);
            else if (auto* t = qobject_cast<QTreeWidget*>(w)) {
                // In column mode, each item becomes one more header label.
                if (k.particle(QStringLiteral("で")) == QStringLiteral("カラム") ||
                    text.contains(QStringLiteral("カラム"))) {
                    QStringList headers;
                    for (int i = 0; i < t->columnCount(); ++i)
                        headers << t->headerItem()->text(i);
                    if (headers.size() == 1 && headers[0].isEmpty())
                        headers.clear();
                    headers << item;
                    t->setHeaderLabels(headers);
                } else {
                    // "＞" and "＜" at the start of an item nest it under the last.
                    QString label = item;
                    int depth = 0;
                    // Each leading ＞ or > nests one level deeper.
                    while (label.startsWith(u'＞') || label.startsWith(u'>'))
                        ++depth, label.remove(0, 1);
                    // Commas split the label into column texts.
                    auto* row = new QTreeWidgetItem(label.split(u','));
                    // Rows are checkable only when the tree carries the ktdChecks property.
                    if (t->property("ktdChecks").toBool()) {
                        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
                        row->setCheckState(0, Qt::Unchecked);
                    }
                    QTreeWidgetItem* parent = t->topLevelItemCount() > 0
                                                  ? t->topLevelItem(t->topLevelItemCount() - 1)
                                                  : nullptr;
                    // ">>x" goes under the last child of the last top-level item. Where the chain
                    // of last children ends early, the row attaches at that shallower level.
                    for (int d = 1; d < depth && parent && parent->childCount() > 0; ++d)
                        parent = parent->child(parent->childCount() - 1);
                    if (depth > 0 && parent)
                        parent->addChild(row);
                    else
                        t->addTopLevelItem(row);
                    t->expandAll();
                }
            } else if (auto* tab = qobject_cast<QTabBar*>(w))
                tab->addTab(item);
            else if (auto* bar = qobject_cast<QToolBar*>(w))
                bar->addAction(item);
            else if (auto* status = qobject_cast<QStatusBar*>(w))
                status->addWidget(new QLabel(item, status), 1);
            else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
                e->appendPlainText(item);
        }
    });
    // 変えろ: object の property を value に.
    rows.command(8, [this](KtdContext& k) {
        const QString name = trimSpaces(k.objectArg());
        // Error 105 is shown only when access fails and the name has no の.
        if (!access(k, false, name, k.targetArg(), false) && !name.contains(u'の'))
            k.showError(105, 16, name);
    });
    rows.command(28, [this](KtdContext&) { cancelNextClose_ = true; });
    // 待機: the current window is shown when no script window is, since the
    // script waits for what happens in its windows.
    rows.command(11, [this](KtdContext& k) {
        bool shown = false;
        for (KTDWindow* w : windows())
            shown = shown || w->isVisible();
        if (!shown && current_ && !k.hostWindow())
            showWindow(current_);
        // Only the outermost 待機 clears waiting_, so a nested wait leaves it set for the outer one.
        const bool outer = !waiting_;
        waiting_ = true;
        // Waiting ends only on a stop request; messages run every 20 ms in between.
        while (!k.stopRequested()) {
            k.letMessagesThrough();
            QThread::msleep(20);
        }
        if (outer)
            waiting_ = false;
    });
    rows.command(15, [this](KtdContext& k) { choose(k); });
    rows.command(43, [this](KtdContext& k) { findAndReplace(k); });

    // Window commands.
    rows.command(200, [this](KtdContext& k) {
        if (KtdObjectPtr o = lookup(k, k.targetArg(), true); o && o->widget)
            o->widget->setFocus(Qt::OtherFocusReason);
    });
    rows.command(201, [this](KtdContext& k) {
        if (KtdObjectPtr o = lookup(k, k.objectArg(), true); o && o->widget) {
            o->widget->raise();
            // Only windows are activated; other objects are only raised.
            if (o->isWindow())
                o->widget->activateWindow();
        }
    });
    rows.command(202, [this](KtdContext& k) {
        if (KtdObjectPtr o = lookup(k, k.objectArg(), true); o && o->widget)
            o->widget->lower();
    });
    rows.command(203, [this](KtdContext& k) {
        if (KtdObjectPtr o = lookup(k, k.objectArg(), true); o && o->widget)
            o->widget->update();
    });
    rows.command(204, [this](KtdContext& k) {
        subjectName_ = trimSpaces(k.targetArg());
        // The lookup may find nothing, leaving subject_ null with the name kept.
        subject_ = lookup(k, subjectName_, false);
    });
    rows.command(205, [this](KtdContext&) {
        subject_.reset();
        subjectName_.clear();
    });
    rows.command(207, [this](KtdContext& k) {
        if (KtdObjectPtr o = lookup(k, k.objectArg(), true); o && o->widget)
            if (QWindow* handle = o->widget->window()->windowHandle())
                handle->startSystemMove();
    });
    rows.command(208, [this](KtdContext& k) {
        KtdObjectPtr o = lookup(k, k.targetArg(), false);
        if (!o)
            return;
        const QString text = k.evaluate(k.objectArg());
        if (auto* l = qobject_cast<QLineEdit*>(o->widget))
            l->insert(text);
        else if (auto* t = qobject_cast<QPlainTextEdit*>(o->widget))
            t->insertPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        else if (auto* e = qobject_cast<QTextEdit*>(o->widget))
            e->insertPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    });
    rows.command(209, [this](KtdContext& k) {
        const QString target = trimSpaces(k.targetArg());
        const bool on = target == QStringLiteral("常");
        if (!on && target != QStringLiteral("常に手前"))
            return;
        KtdObjectPtr o = lookup(k, k.objectArg(), true);
        QWidget* w = o && o->window ? o->window.data() : current_.data();
        if (!w)
            return;
        const bool visible = w->isVisible();
        // Changing window flags hides a visible widget, so it is shown again.
        w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (visible)
            w->show();
    });
    rows.command(210, [this](KtdContext& k) {
        KtdObjectPtr o = lookup(k, k.objectArg(), true);
        if (!o || !o->widget)
            return;
        // 元 undoes the last edit in text widgets; any other target sends a browser back a page.
        if (trimSpaces(k.targetArg()) == QStringLiteral("元")) {
            if (auto* l = qobject_cast<QLineEdit*>(o->widget))
                l->undo();
            else if (auto* t = qobject_cast<QPlainTextEdit*>(o->widget))
                t->undo();
            else if (auto* e = qobject_cast<QTextEdit*>(o->widget))
                e->undo();
        } else if (auto* b = qobject_cast<QTextBrowser*>(o->widget))
            b->backward();
    });
    // アクティブ: one of this program's windows by its title.
    rows.command(22, [this](KtdContext& k) {
        const QString title = k.evaluate(k.objectArg());
        // Only this program's visible top-level windows are searched, and the first exact title
        // match wins.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title) {
                w->raise();
                w->activateWindow();
                return;
            }
    });
    // 入力: keystrokes into the focused widget of this program's windows.
    rows.command(20, [this](KtdContext& k) {
        const QString target = trimSpaces(k.targetArg());
        if (!target.isEmpty()) {
            const QString title = k.evaluate(target);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == title)
                    w->activateWindow();
            // Messages run after activation so that the focus widget read next reflects the
            // change.
            k.letMessagesThrough();
        }
        QWidget* focus = QApplication::focusWidget();
        if (!focus && current_)
            focus = current_->canvas();
        if (!focus)
            return;
        const QString text = k.evaluate(k.objectArg());
        for (const QChar c : text) {
            // CR and LF send Return; other characters send their upper-case code with the original
            // text. 'a' gives key 0x41 with text "a".
            const int key = c == u'\r' || c == u'\n' ? int(Qt::Key_Return) : int(c.toUpper().unicode());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            // sendEvent delivers each key at once, in order, before this command returns.
            QApplication::sendEvent(focus, &press);
            QApplication::sendEvent(focus, &release);
        }
    });
    // 印刷: on the system's printer, or into a PDF file when there is none.
    rows.command(21, [this](KtdContext& k) {
#ifdef KTD_HAVE_PRINTING
        QPrinter printer;
        // Without any printer, output goes to 印刷.pdf in the current directory.
        if (QPrinterInfo::availablePrinters().isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QDir::current().absoluteFilePath(QStringLiteral("印刷.pdf")));
        }
        KtdObjectPtr o = lookup(k, k.objectArg(), true);
        QPainter p;
        if (o && o->isWindow()) {
            // The print dialog appears only when a real printer exists; cancelling it sets
            // dialog_.Cancel.
            if (!QPrinterInfo::availablePrinters().isEmpty()) {
                QPrintDialog dialog(&printer, o->window);
                if (runDialog(&dialog) != QDialog::Accepted) {
                    dialog_.Cancel = true;
                    return;
                }
            }
            if (!p.begin(&printer)) {
                k.showError(999, 64, printer.outputFileName());
                return;
            }
            // The window's drawing is printed at the page origin, unscaled.
            p.drawImage(0, 0, o->window->canvas()->image());
            p.end();
            return;
        }
        QString text;
        // Text widgets print their content and drawing surfaces print their image. Anything else
        // prints the evaluated argument as plain text.
        if (o && (qobject_cast<QLineEdit*>(o->widget) || qobject_cast<QPlainTextEdit*>(o->widget) ||
                  qobject_cast<QTextEdit*>(o->widget)))
            text = contentOf(o->widget);
        else if (o && qobject_cast<KtdCanvas*>(o->widget)) {
            if (!p.begin(&printer)) {
                k.showError(999, 64, printer.outputFileName());
                return;
            }
            p.drawImage(0, 0, static_cast<KtdCanvas*>(o->widget.data())->image());
            p.end();
            return;
        } else
            text = k.evaluate(k.objectArg());
        QTextDocument doc;
        doc.setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        doc.print(&printer);
#else
        k.showError(999, 64, QStringLiteral("printing is not available"));
#endif
    });
}

} // namespace lumi

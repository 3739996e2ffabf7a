// Menus a script builds on its window: メニュー names a top-level menu,
// サブメニュー adds an item (">" opens a submenu, "<" closes it, "-" is a
// separator, "[クリア]" restarts the item numbers). Items are numbered from
// 1; a click runs the procedure named by the item's full name (the menu
// path joined with の) and をクリック.
#include "script/core/KtdText.h"
#include "script/host/KTDWindow.h"
#include "script/host/KtdWindowHost.h"

#include <QCursor>
#include <QMenu>
#include <QMenuBar>

namespace lumi {

using namespace ktdtext;

// Only a menu bar that is a direct child of the window counts; a null window gives null.
QMenuBar* KtdWindowHost::menuBarOf(KTDWindow* w) {
    if (!w)
        return nullptr;
    return w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

// Resets the whole build state, so the next メニュー starts new numbering and a counterAtTop of -1
// cannot pass the nesting test. The QMenu and QAction objects already on the bar are not deleted
// here.
void KtdWindowHost::clearMenus() {
    menu_.levels.clear();
    menu_.level = 0;
    menu_.counter = 0;
    menu_.counterAtTop = -1;
    menu_.names.clear();
    menu_.fullNames.clear();
    menu_.numbers.clear();
    menu_.actions.clear();
    menu_.menus.clear();
    menu_.clicking = false;
}

// Handles both line forms: mid(4) drops the four characters of メニュー and mid(6) the six of サブメニュー.
bool KtdWindowHost::createMenu(KtdContext& k, const QString& text) {
    KTDWindow* w = current_ ? current_.data() : main_.data();
    if (!w)
        return false;
    QMenuBar* bar = w->menuBar();
    // levels[i] holds the popup at depth i + 1; depth 0, or a depth never set, gives null.
    auto popupAt = [&](int level) -> QMenu* {
        return level >= 1 && level <= menu_.levels.size() ? menu_.levels[level - 1] : nullptr;
    };
    // Pads the list with nulls so that any depth can be set directly.
    auto setLevel = [&](int level, QMenu* popup) {
        while (menu_.levels.size() < level)
            menu_.levels << nullptr;
        menu_.levels[level - 1] = popup;
    };
    if (text.startsWith(QStringLiteral("メニュー"))) {
        const QString name = k.evaluate(text.mid(4));
        // Because counter starts at 0, nesting needs at least one item counted before the earlier
        // menu; two item-less menus at the very start both go on the bar.
        const bool nested = menu_.counterAtTop > 0 && menu_.counter == menu_.counterAtTop;
        ++menu_.level;
        QMenu* previous = popupAt(menu_.level - 1);
        QMenu* popup = nullptr;
        // A menu right after another that got no items goes inside it.
        if (nested && previous)
            popup = previous->addMenu(name);
        else
            popup = bar->addMenu(name);
        setLevel(menu_.level, popup);
        menu_.menus.insert(name, popup);
        // The item path restarts at this menu, so later full names begin with it.
        menu_.names = QStringList{name};
        menu_.counterAtTop = menu_.counter;
        // Shows the window so the new menu bar is visible.
        showWindow(w);
        return true;
    }
    const QString item = text.mid(6);
    // The marks may stand inside the brackets of a literal: 「＞最近」.
    QString t = trimSpaces(item);
    if (t.size() >= 2 && t.startsWith(u'「') && t.endsWith(u'」'))
        t = t.mid(1, t.size() - 2);
    // Only the counter restarts. A later item that reuses a number replaces the earlier entry in
    // actions and fullNames.
    if (t == QStringLiteral("[クリア]")) {
        menu_.counter = 0;
        return true;
    }
    // Submenu marks and separators also use up a number: the items 新規, ＞最近 and a.txt get 1, 2 and
    // 3, and no action has number 2.
    ++menu_.counter;
    if (t.startsWith(u'>') || t.startsWith(u'＞')) {
        const QString name = k.evaluate(t.mid(1));
        // A submenu hangs under the popup of the current depth, or straight on the bar when there
        // is none.
        QMenu* parent = popupAt(menu_.level);
        if (!parent)
            parent = bar->addMenu(name);
        else
            parent = parent->addMenu(name);
        menu_.names << name;
        ++menu_.level;
        setLevel(menu_.level, parent);
        menu_.menus.insert(name, parent);
        return true;
    }
    if (t.startsWith(u'<') || t.startsWith(u'＜')) {
        const QChar mark = t[0];
        if (!menu_.names.isEmpty())
            menu_.names.removeLast();
        // Each repeated mark closes one more level, so "<<" at level 3 goes to 1; the level never
        // drops below 1.
        menu_.level = qMax(1, menu_.level - int(t.count(mark)));
        return true;
    }
    // The untrimmed item text, brackets included, goes through the evaluator, not the stripped t
    // used for the marks.
    QString value = k.evaluate(item);
    QMenu* popup = popupAt(menu_.level);
    if (!popup) {
        // An item before any menu goes to the menu bar itself.
        popup = bar->addMenu(QString());
        setLevel(qMax(1, menu_.level), popup);
        menu_.level = qMax(1, menu_.level);
    }
    if (value == QStringLiteral("-")) {
        popup->addSeparator();
        return true;
    }
    int check = -1;
    // The prefixes are six and seven characters long and are cut from the caption; an item without
    // one is not checkable.
    if (value.startsWith(QStringLiteral("チェックする"))) {
        check = 1;
        value = value.mid(6);
    } else if (value.startsWith(QStringLiteral("チェックしない"))) {
        check = 0;
        value = value.mid(7);
    }
    const int number = menu_.counter;
    QAction* action = popup->addAction(value);
    if (check >= 0) {
        action->setCheckable(true);
        action->setChecked(check == 1);
    }
    menu_.actions.insert(number, action);
    // With the path ファイル, 最近 and the item a.txt, the full name is ファイルの最近のa.txt. numbers is keyed
    // by the caption alone, so a repeated caption points at the latest item.
    menu_.fullNames.insert(number, menu_.names.join(QStringLiteral("の")) + QStringLiteral("の") + value);
    menu_.numbers.insert(value, number);
    // The action is the connection's context, so the handler goes with the action; the lambda
    // holds the item's number, not its text.
    QObject::connect(action, &QAction::triggered, action, [this, number] { menuClicked(number); });
    return true;
}

void KtdWindowHost::menuClicked(int number) {
    // clicking blocks a second click from starting while the procedure runs, and clicks are
    // ignored when there is no context or the script is not running.
    if (menu_.clicking || !k_ || !running_)
        return;
    QString name = menu_.fullNames.value(number);
    if (name.isEmpty())
        return;
    // An accelerator shown after a tab is not part of the name.
    const qsizetype tab = name.indexOf(u'\t');
    if (tab >= 0)
        name = name.left(tab);
    menu_.clicking = true;
    // Clicking ファイルの開く calls ファイルの開くをクリック, and only if the script defines it.
    const QString procedure = name + QStringLiteral("をクリック");
    if (k_->isProcedure(procedure))
        k_->callProcedure(procedure);
    menu_.clicking = false;
}

std::optional<QString> KtdWindowHost::menuProperty(KtdContext& k, bool get, const QString& text,
                                                   const QString& value) {
    if (get)
        return QString(); // menu properties are written only
    // The text is split at its last の: "保存の有効" names the item 保存 and the property 有効. The item
    // must be the bare caption, because numbers is keyed that way.
    const qsizetype no = text.lastIndexOf(u'の');
    if (no < 0) {
        k.showError(QStringLiteral("メニューの項目を指定してください。"), 64);
        return QString();
    }
    const QString item = trimSpaces(text.left(no));
    const QString word = trimSpaces(text.mid(no + 1));
    const auto found = menu_.numbers.constFind(item);
    QAction* action = found == menu_.numbers.constEnd() ? nullptr : menu_.actions.value(*found);
    if (!action) {
        k.showError(QStringLiteral("%1と言うメニューの項目が見つかりませんでした。{ch}"
                                   "メニュー項目名だけを指定してください。")
                        .arg(text),
                    64);
        return QString();
    }
    // Only "1", after widening to narrow characters and trimming, counts as true.
    const bool one = trimSpaces(toNarrow(value)) == QStringLiteral("1");
    if (word == QStringLiteral("チェック")) {
        action->setCheckable(true);
        action->setChecked(one);
    } else if (word == QStringLiteral("有効"))
        action->setEnabled(one);
    else if (word == QStringLiteral("表示")) {
        // 表示 can only hide: a value of 1 leaves visibility as it is.
        if (!one)
            action->setVisible(false);
    } else if (word == QStringLiteral("名前"))
        action->setText(value);
    else
        k.showError(102, 48, word);
    return QString();
}

void KtdWindowHost::registerMenus(KtdRegistry& rows) {
    // ポップアップメニュー: at the mouse, or at the で point (x、y).
    rows.command(206, [this](KtdContext& k) {
        // The menu name may be written in 「」 brackets, which are stripped before the lookup in
        // menus.
        const QString name = [&] {
            QString n = trimSpaces(k.objectArg());
            if (n.startsWith(u'「') && n.endsWith(u'」') && n.size() >= 2)
                n = n.mid(1, n.size() - 2);
            return n;
        }();
        QMenu* menu = menu_.menus.value(name);
        if (!menu) {
            k.showError(104, 48, name);
            return;
        }
        QPoint at = QCursor::pos();
        // Without a で point the menu opens at the cursor; popup takes global screen coordinates
        // either way.
        const QString means = k.particle(QStringLiteral("で"));
        if (!means.isEmpty()) {
            const QStringList p = k.splitArguments(means, 2, true);
            at = QPoint(int(toNumber(toNarrow(p.value(0)))), int(toNumber(toNarrow(p.value(1)))));
        }
        menu->popup(at);
    });
}

} // namespace lumi

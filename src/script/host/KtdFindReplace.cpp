// 置き換え: the find-and-replace dialog over a text box. The sentence waits
// while the dialog is open, letting window messages through, as the script
// expects its text to be edited when the sentence ends.
#include "script/core/KtdText.h"
#include "script/host/KtdWindowHost.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

namespace lumi {

using namespace ktdtext;

namespace {

// The text and selection of the three kinds of text box alike.
struct TextBox {
    // Must be a QLineEdit, QPlainTextEdit or QTextEdit. Any other widget is cast to QTextEdit, so
    // findAndReplace checks the type before building a TextBox.
    QWidget* w;
    QString text() const {
        if (auto* l = qobject_cast<QLineEdit*>(w))
            return l->text();
        if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            return p->toPlainText();
        return static_cast<QTextEdit*>(w)->toPlainText();
    }
    void setText(const QString& t) const {
        if (auto* l = qobject_cast<QLineEdit*>(w))
            l->setText(t);
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            p->setPlainText(t);
        else
            static_cast<QTextEdit*>(w)->setPlainText(t);
    }
    QPair<int, int> selection() const {
        if (auto* l = qobject_cast<QLineEdit*>(w))
            return l->hasSelectedText() ? qMakePair(l->selectionStart(), int(l->selectedText().size()))
                                        : qMakePair(l->cursorPosition(), 0);
        QTextCursor c = qobject_cast<QPlainTextEdit*>(w)
                            ? static_cast<QPlainTextEdit*>(w)->textCursor()
                            : static_cast<QTextEdit*>(w)->textCursor();
        // selectionStart is always the lower end, so the length is never negative, whichever way
        // the selection was made.
        return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    }
    void select(int start, int length) const {
        if (auto* l = qobject_cast<QLineEdit*>(w)) {
            l->setSelection(start, length);
            return;
        }
        auto apply = [&](auto* edit) {
            QTextCursor c = edit->textCursor();
            c.setPosition(start);
            // The anchor stays at the start, so the cursor ends after the match.
            c.setPosition(start + length, QTextCursor::KeepAnchor);
            edit->setTextCursor(c);
        };
        if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            apply(p);
        else
            apply(static_cast<QTextEdit*>(w));
    }
};

} // namespace

void KtdWindowHost::findAndReplace(KtdContext& k) {
    const QString slot = k.particle(QStringLiteral("から"));
    KtdObjectPtr o = lookup(k, slot, true);
    QWidget* w = o ? o->widget.data() : nullptr;
    // Anything other than the three text box kinds reports an error naming the から slot.
    if (!w || !(qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QTextEdit*>(w))) {
        k.showError(105, 16, slot);
        return;
    }
    // findDialog_ is set only while a dialog's loop runs. A second call returns at once without
    // waiting.
    if (findDialog_)
        return; // one find dialog at a time
    const TextBox box{w};
    QDialog dialog(current_ ? static_cast<QWidget*>(current_.data()) : nullptr);
    dialog.setWindowTitle(QStringLiteral("置換"));
    // The search and replacement fields start from the evaluated object and target arguments.
    auto* find = new QLineEdit(k.evaluate(k.objectArg()), &dialog);
    find->setObjectName(QStringLiteral("find"));
    auto* replacement = new QLineEdit(k.evaluate(k.targetArg()), &dialog);
    replacement->setObjectName(QStringLiteral("replacement"));
    auto* matchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"), &dialog);
    matchCase->setObjectName(QStringLiteral("matchCase"));
    auto* next = new QPushButton(QStringLiteral("次を検索(&F)"), &dialog);
    next->setObjectName(QStringLiteral("findNext"));
    auto* replace = new QPushButton(QStringLiteral("置換して次に(&R)"), &dialog);
    replace->setObjectName(QStringLiteral("replace"));
    auto* all = new QPushButton(QStringLiteral("すべて置換(&A)"), &dialog);
    all->setObjectName(QStringLiteral("replaceAll"));
    auto* close = new QPushButton(QStringLiteral("キャンセル"), &dialog);
    close->setObjectName(QStringLiteral("close"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("検索する文字列(&N):"), find);
    form->addRow(QStringLiteral("置換後の文字列(&P):"), replacement);
    form->addRow(matchCase);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {next, replace, all, close})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addLayout(buttons);

    auto sensitivity = [matchCase] {
        return matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    };
    auto findNext = [&, find] {
        const QString what = find->text();
        if (what.isEmpty())
            return;
        const auto [start, length] = box.selection();
        // The search starts at the end of the selection, so repeated clicks move past the last
        // match. For "abab" with "ab" selected at (0,2), the search starts at 2 and finds 2. It
        // does not wrap: at the end it shows a message and leaves the selection as it is.
        const qsizetype at = box.text().indexOf(what, start + length, sensitivity());
        if (at < 0) {
            k.messageBox(QStringLiteral("すべて検索しました"), QStringLiteral("検索"), 64);
            return;
        }
        box.select(int(at), int(what.size()));
    };
    QObject::connect(next, &QPushButton::clicked, &dialog, findNext);
    QObject::connect(replace, &QPushButton::clicked, &dialog, [&, find, replacement] {
        const auto [start, length] = box.selection();
        // The replacement happens only when the selection equals the search text. The caret then
        // goes after the inserted text, so the following findNext never matches inside the
        // replacement.
        if (length > 0 && box.text().mid(start, length).compare(find->text(), sensitivity()) == 0) {
            QString t = box.text();
            t.replace(start, length, replacement->text());
            box.setText(t);
            box.select(start + int(replacement->text().size()), 0);
        }
        findNext();
    });
    QObject::connect(all, &QPushButton::clicked, &dialog, [&, find, replacement] {
        if (find->text().isEmpty())
            return;
        const int start = box.selection().first;
        QString t = box.text();
        t.replace(find->text(), replacement->text(), sensitivity());
        box.setText(t);
        // The old caret is clamped to the new length. Start 10 with a result of 6 characters gives
        // 6.
        box.select(qMin(start, int(t.size())), 0);
    });
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    // The dialog lives on this stack frame, and the pointer is cleared before the function
    // returns.
    findDialog_ = &dialog;
    dialog.show();
    if (onDialog)
        onDialog(&dialog);
    // The loop polls every 10 ms and ends when the dialog is hidden or a stop is requested.
    // Returning destroys the dialog either way.
    while (dialog.isVisible() && !k.stopRequested()) {
        k.letMessagesThrough();
        QThread::msleep(10);
    }
    findDialog_ = nullptr;
}

} // namespace lumi

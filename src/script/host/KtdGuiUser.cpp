/*
 * Puts the desktop user port on Qt dialogs. messageBox builds a modal QMessageBox with one
 * captioned button per result that buttonsOf yields, then maps the clicked button back to its
 * result. inputBox wraps QInputDialog::getText and turns a cancelled dialog into nullopt. beep and
 * setClipboardText pass straight to the application, and each dialog is parented to whatever
 * window is active at the call.
 */
#include "script/host/KtdGuiUser.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace lumi {

BoxResult KtdGuiUser::messageBox(const MessageBoxRequest& box) {
    QMessageBox m(QApplication::activeWindow());
    m.setWindowTitle(box.title);
    QString text = box.text;
    // CRLF pairs become single newlines, so each line break in the script's text is one break in
    // the dialog.
    m.setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (box.icon) {
    case BoxIcon::Information:
        m.setIcon(QMessageBox::Information);
        break;
    case BoxIcon::Warning:
        m.setIcon(QMessageBox::Warning);
        break;
    case BoxIcon::Error:
        m.setIcon(QMessageBox::Critical);
        break;
    case BoxIcon::Question:
        m.setIcon(QMessageBox::Question);
        break;
    case BoxIcon::None:
        break;
    }
    // The caption table is built once for all calls; a result missing from it would get an empty
    // caption from value().
    static const QHash<BoxResult, QString> captions = {
        {BoxResult::OK, QStringLiteral("OK")},         {BoxResult::Cancel, QStringLiteral("キャンセル")},
        {BoxResult::Yes, QStringLiteral("はい(&Y)")},  {BoxResult::No, QStringLiteral("いいえ(&N)")},
        {BoxResult::Retry, QStringLiteral("再試行(&R)")}, {BoxResult::Abort, QStringLiteral("中止(&A)")},
        {BoxResult::Ignore, QStringLiteral("無視(&I)")}};
    const QList<BoxResult> buttons = buttonsOf(box.buttons);
    QList<QAbstractButton*> made;
    for (BoxResult r : buttons) {
        // Cancel, No and Abort take the reject role and every other result accepts, so Qt lays the
        // buttons out and treats them by that role.
        const QMessageBox::ButtonRole role = r == BoxResult::Cancel || r == BoxResult::No ||
                                                     r == BoxResult::Abort
                                                 ? QMessageBox::RejectRole
                                                 : QMessageBox::AcceptRole;
        made << m.addButton(captions.value(r), role);
    }
    // defaultButton is an index into the buttons just added; negative or too large values leave
    // Qt's own default.
    if (box.defaultButton >= 0 && box.defaultButton < made.size())
        m.setDefaultButton(qobject_cast<QPushButton*>(made[box.defaultButton]));
    if (buttons.contains(BoxResult::Cancel))
        m.setEscapeButton(made[buttons.indexOf(BoxResult::Cancel)]);
    m.exec();
    const qsizetype i = made.indexOf(m.clickedButton());
    // Closing the box without a button reports Cancel when it was offered, otherwise the first
    // button's result.
    if (i < 0)
        return buttons.contains(BoxResult::Cancel) ? BoxResult::Cancel : buttons.value(0);
    return buttons[i];
}

std::optional<QString> KtdGuiUser::inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) {
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                               QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

void KtdGuiUser::beep() {
    QApplication::beep();
}

void KtdGuiUser::setClipboardText(const QString& text) {
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(text);
}

} // namespace lumi

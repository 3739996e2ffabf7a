/*
 * Shows the program's questions and warnings with Qt widgets and hands the clipboard and the
 * program's end to QApplication. messageBox turns a MessageBoxRequest into a modal QMessageBox
 * whose buttons come from buttonsOf in their listed order, and maps the button clicked back to its
 * BoxResult. Boxes and input dialogs are parented to the owner window while it exists; the
 * QPointer goes null once that window is destroyed, and they then have no parent. An empty title
 * falls back to the title given at construction.
 */
#include "deckbuilder/WidgetUserPort.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace lumi {

static QMessageBox::StandardButton standardOf(BoxResult r) {
    switch (r) {
    case BoxResult::OK:
        return QMessageBox::Ok;
    case BoxResult::Cancel:
        return QMessageBox::Cancel;
    case BoxResult::Yes:
        return QMessageBox::Yes;
    case BoxResult::No:
        return QMessageBox::No;
    case BoxResult::Retry:
        return QMessageBox::Retry;
    case BoxResult::Abort:
        return QMessageBox::Abort;
    case BoxResult::Ignore:
        return QMessageBox::Ignore;
    }
    // Reached only for a value outside the listed ones, which then shows as an OK button.
    return QMessageBox::Ok;
}

BoxResult WidgetUserPort::messageBox(const MessageBoxRequest& box) {
    QMessageBox mb(owner_ ? owner_.data() : nullptr);
    mb.setWindowTitle(box.title.isEmpty() ? defaultTitle_ : box.title);
    QString text = box.text;
    // Texts are built with CrLf line breaks; the box shows them as plain line feeds.
    text.replace(CrLf, QStringLiteral("\n"));
    mb.setText(text);
    switch (box.icon) {
    case BoxIcon::None:
        mb.setIcon(QMessageBox::NoIcon);
        break;
    case BoxIcon::Information:
        mb.setIcon(QMessageBox::Information);
        break;
    case BoxIcon::Warning:
        mb.setIcon(QMessageBox::Warning);
        break;
    case BoxIcon::Error:
        mb.setIcon(QMessageBox::Critical);
        break;
    case BoxIcon::Question:
        mb.setIcon(QMessageBox::Question);
        break;
    }
    const QList<BoxResult> buttons = buttonsOf(box.buttons);
    QList<QPair<QAbstractButton*, BoxResult>> made;
    for (BoxResult r : buttons)
        made.append({mb.addButton(standardOf(r)), r});
    // defaultButton is an index into the buttons in buttonsOf order; an index out of range leaves
    // Qt's own choice.
    if (box.defaultButton >= 0 && box.defaultButton < made.size())
        mb.setDefaultButton(static_cast<QPushButton*>(made[box.defaultButton].first));
    // Closing the box by its close button answers as the last button would
    // when that is Cancel or No, which is what the user means by it.
    mb.setEscapeButton(made.isEmpty() ? nullptr : made.last().first);
    mb.exec();
    for (const auto& [button, result] : made)
        if (mb.clickedButton() == button)
            return result;
    // No button matched the click: answer with the last button, or OK when the box had none.
    return buttons.isEmpty() ? BoxResult::OK : buttons.last();
}

std::optional<QString> WidgetUserPort::inputBox(const QString& prompt, const QString& title,
                                                const QString& defaultText) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner_ ? owner_.data() : nullptr,
                              title.isEmpty() ? defaultTitle_ : title, prompt, QLineEdit::Normal,
                              defaultText, &ok);
    // nullopt means the dialog was cancelled; OK with an empty field gives an empty string
    // instead.
    if (!ok)
        return std::nullopt;
    return text;
}

void WidgetUserPort::beep() {
    QApplication::beep();
}

void WidgetUserPort::setClipboardText(const QString& text) {
    QClipboard* cb = QApplication::clipboard();
    cb->clear();
    cb->setText(text);
}

void WidgetUserPort::endProgram(int exitCode) {
    // This only tells the main event loop to return exitCode; the caller's code still runs on
    // after this returns.
    QApplication::exit(exitCode);
}

} // namespace lumi

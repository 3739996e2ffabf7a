#include "script/app/ConsoleHost.h"

#include <unistd.h>

namespace lumi {
namespace {
// Beyond this a line is read to its end but no longer kept.
constexpr qsizetype MaxLine = qsizetype(1) << 24;

void write(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    std::fflush(to);
}

struct ButtonWords {
    BoxResult result;
    const char* key;     // typed at the prompt
    QString label;       // as the box shows it
    const char* english; // also understood
};

const ButtonWords& wordsOf(BoxResult r) {
    static const ButtonWords all[] = {
        {BoxResult::OK, "O", QStringLiteral("OK"), "ok"},
        {BoxResult::Cancel, "C", QStringLiteral("キャンセル"), "cancel"},
        {BoxResult::Abort, "A", QStringLiteral("中止"), "abort"},
        {BoxResult::Retry, "R", QStringLiteral("再試行"), "retry"},
        {BoxResult::Ignore, "I", QStringLiteral("無視"), "ignore"},
        {BoxResult::Yes, "Y", QStringLiteral("はい"), "yes"},
        {BoxResult::No, "N", QStringLiteral("いいえ"), "no"},
    };
    for (const ButtonWords& w : all)
        if (w.result == r)
            return w;
    return all[0];
}

} // namespace

bool ConsoleHost::interactive() const {
    return isatty(fileno(in_)) == 1;
}

std::optional<QByteArray> ConsoleHost::readLine() {
    // One line of any length, read in pieces; a line end or the end of the
    // input (or an interrupted read) ends it.
    QByteArray line;
    bool any = false;
    for (;;) {
        const int c = std::fgetc(in_);
        if (c == EOF)
            break;
        any = true;
        if (c == '\n')
            break;
        if (line.size() < MaxLine)
            line.append(char(c));
    }
    if (!any) {
        std::clearerr(in_);
        return std::nullopt;
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

BoxResult ConsoleHost::messageBox(const MessageBoxRequest& box) {
    QString text = box.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    write(out_, text + QLatin1Char('\n'));
    const QList<BoxResult> buttons = buttonsOf(box.buttons);
    if (buttons.isEmpty())
        return BoxResult::OK;
    const int index =
        box.defaultButton >= 0 && box.defaultButton < buttons.size() ? box.defaultButton : 0;
    const BoxResult fallback = buttons[index];
    // Through a pipe the default button answers, as it always has; a person
    // at a terminal chooses.
    if (buttons.size() < 2 || !interactive())
        return fallback;
    QStringList choices;
    for (BoxResult b : buttons)
        choices << QLatin1Char('[') + QLatin1String(wordsOf(b).key) + QLatin1Char(']') +
                       wordsOf(b).label;
    const QString prompt = choices.join(QStringLiteral(" / ")) + QStringLiteral(" (Enter: ") +
                           wordsOf(fallback).label + QStringLiteral(") > ");
    for (;;) {
        write(err_, prompt);
        const std::optional<QByteArray> line = readLine();
        if (!line) {
            // The input ended or was interrupted: Cancel where it is offered.
            write(err_, QStringLiteral("\n"));
            return buttons.contains(BoxResult::Cancel) ? BoxResult::Cancel : fallback;
        }
        const QString answer = QString::fromUtf8(*line).trimmed();
        if (answer.isEmpty())
            return fallback;
        for (BoxResult b : buttons) {
            const ButtonWords& w = wordsOf(b);
            if (answer.compare(QLatin1String(w.key), Qt::CaseInsensitive) == 0 ||
                answer == w.label ||
                answer.compare(QLatin1String(w.english), Qt::CaseInsensitive) == 0)
                return b;
        }
    }
}

std::optional<QString> ConsoleHost::inputBox(const QString& prompt, const QString& title,
                                             const QString& defaultText) {
    QString shown = prompt;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    write(err_, shown + QLatin1Char('\n'));
    const std::optional<QByteArray> line = readLine();
    if (!line)
        return std::nullopt;
    return QString::fromUtf8(*line);
}

} // namespace lumi

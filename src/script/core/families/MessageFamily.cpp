// Boxes and questions: 表示 of a message, 質問, 入力 and the run's title.
#include "script/core/KtdContext.h"
#include "script/core/KtdText.h"
#include "script/core/families/CoreFamilies.h"

namespace lumi {

using namespace ktdtext;

namespace {

class MessageFamily final : public KtdFamily {
public:
    void registerRows(KtdRegistry& rows) override {
        rows.command(1, show);
        rows.function(1, ask);
        rows.function(2, input);
        rows.function(48, [](KtdContext& k, const KtdArguments&) { return k.windowTitle(); });
        rows.setting(
            4, [](KtdContext& k, const QString& value) { k.setWindowTitle(k.evaluate(value)); });
    }

private:
    // 表示: a box of the evaluated object; a で argument gives its icon
    // and buttons (MAIN 201), and then the answer goes to LastResult.
    static void show(KtdContext& k) {
        const QString means = k.particle(QStringLiteral("で"));
        QString object = k.objectArg();
        // 「…」と表示 names its text with と.
        if (trimSpaces(object).isEmpty())
            object = k.particle(QStringLiteral("と"));
        int style = 0;
        if (!means.isEmpty()) {
            qint32 s = 0;
            roundToInt32(toNumber(k.evaluateWithTable(means, 201)), s);
            style = s;
        }
        const QString text = k.evaluate(object);
        const int answer = k.messageBox(text, k.windowTitle(), style);
        if (!means.isEmpty())
            k.setLastResult(QString::number(answer));
    }

    // 質問 (prompt, buttons, title): the pressed button's number.
    static QString ask(KtdContext& k, const KtdArguments& a) {
        const QStringList raw = a.raw();
        const QString prompt = k.evaluate(raw.value(0));
        qint32 style = 0;
        roundToInt32(toNumber(k.evaluateWithTable(raw.value(1), 201)), style);
        QString title = k.evaluate(raw.value(2));
        if (title.isEmpty())
            title = k.windowTitle();
        return QString::number(k.messageBox(prompt, title, style));
    }

    // 入力 (prompt, default, title): the text typed, empty when cancelled.
    static QString input(KtdContext& k, const KtdArguments& a) {
        const QStringList v = a.values(3);
        const QString title = v[2].isEmpty() ? k.windowTitle() : v[2];
        std::optional<QString> r = k.user().inputBox(v[0], title, v[1]);
        return r ? *r : QString();
    }
};

} // namespace

std::unique_ptr<KtdFamily> makeMessageFamily() {
    return std::make_unique<MessageFamily>();
}

} // namespace lumi

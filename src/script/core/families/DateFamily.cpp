// Date and time: the functions 100–115 of the function table. The current
// moment comes from the system port, so a test can fix it.
#include "script/core/KtdContext.h"
#include "script/core/KtdText.h"
#include "script/core/families/CoreFamilies.h"

#include <QDateTime>

namespace lumi {

using namespace ktdtext;

namespace {

using Args = const KtdArguments&;

qint32 intOf(const QString& s) {
    qint32 v = 0;
    roundToInt32(toNumber(s), v);
    return v;
}

// 今, 日付, 時間: the current moment, or 今 (year, month, day, hour,
// minute, second) of a given one.
QString moment(KtdContext& k, Args a, int n) {
    QDateTime t = k.now();
    if (n == 100 && !a.isEmpty()) {
        const QStringList v = a.values(6);
        t = QDateTime(QDate(intOf(v[0]), intOf(v[1]), intOf(v[2])),
                      QTime(intOf(v[3]), intOf(v[4]), intOf(v[5])));
    }
    if (n == 101)
        return t.toString(QStringLiteral("yyyy/MM/dd"));
    if (n == 102)
        return t.toString(QStringLiteral("H:mm:ss"));
    return t.toString(QStringLiteral("yyyy/MM/dd H:mm:ss"));
}

// 年 … 曜日名: a part of the current moment or of the date given.
QString part(KtdContext& k, Args a, int n) {
    QDateTime t = k.now();
    if (!a.isEmpty()) {
        const QString s = a.values(1)[0];
        QDateTime p = QDateTime::fromString(s, QStringLiteral("yyyy/M/d H:m:s"));
        if (!p.isValid())
            p = QDateTime(QDate::fromString(s, QStringLiteral("yyyy/M/d")), QTime(0, 0));
        if (!p.isValid())
            p = QDateTime(t.date(), QTime::fromString(s, QStringLiteral("H:m:s")));
        if (p.isValid())
            t = p;
    }
    static const char16_t* days[] = {u"日曜日", u"月曜日", u"火曜日", u"水曜日",
                                     u"木曜日", u"金曜日", u"土曜日"};
    const int dayOfWeek = t.date().dayOfWeek() % 7; // Sunday first
    switch (n) {
    case 104:
        return QString::number(t.date().year());
    case 105:
        return QString::number(t.date().month());
    case 106:
        return QString::number(t.date().day());
    case 107:
        return QString::number(t.time().hour());
    case 108:
        return QString::number(t.time().minute());
    case 109:
        return QString::number(t.time().second());
    case 110:
        return QString::number(dayOfWeek + 1);
    default:
        return QString::fromUtf16(days[dayOfWeek]);
    }
}

class DateFamily final : public KtdFamily {
public:
    void registerRows(KtdRegistry& rows) override {
        for (int n = 100; n <= 102; ++n)
            rows.function(n, [n](KtdContext& k, Args a) { return moment(k, a, n); });
        rows.function(103, [](KtdContext& k, Args) {
            return numberText(QTime(0, 0).msecsTo(k.now().time()) / 1000.0);
        });
        for (int n = 104; n <= 111; ++n)
            rows.function(n, [n](KtdContext& k, Args a) { return part(k, a, n); });
    }
};

} // namespace

std::unique_ptr<KtdFamily> makeDateFamily() {
    return std::make_unique<DateFamily>();
}

} // namespace lumi

// Date and time: the functions 100–115 of the function table. The current
// moment comes from the system port, so a test can fix it. Date texts are
// read in both forms, 2003/05/10 and 2003-05-10 (KtdFormat.h).
#include "script/core/KtdContext.h"
#include "script/core/KtdText.h"
#include "script/core/families/CoreFamilies.h"
#include "script/core/families/FamilyText.h"
#include "script/core/families/KtdFormat.h"

#include <QDateTime>
#include <cmath>

namespace lumi {

using namespace ktdtext;
using namespace ktdformat;

namespace {

using Args = const KtdArguments&;


// A date argument: a date text, or a serial number of days. An unreadable
// one is error 4 with the text.
std::optional<Moment> momentOf(KtdContext& k, const QString& text) {
    if (isNumeric(text))
        return Moment{fromSerial(numericValue(text)), true, true};
    if (std::optional<Moment> m = parseMoment(text)) {
        // A time alone is a time of today.
        if (!m->hasDate)
            m->when.setDate(k.now().date());
        return m;
    }
    k.showError(4, 48, text);
    return std::nullopt;
}

// A moment written back as scripts see dates: without the time at
// midnight, without the date on the serial numbers' first day.
QString shortest(const QDateTime& when) {
    if (when.time() == QTime(0, 0))
        return dateText(when.date());
    if (when.date() == QDate(1899, 12, 30))
        return timeText(when.time());
    return momentText(when);
}

// 今, 日付, 時間: the current moment, or 今 (year, month, day, hour,
// minute, second) of a given one.
QString moment(KtdContext& k, Args a, int n) {
    QDateTime t = k.now();
    if (n == 100 && !a.isEmpty()) {
        const QStringList v = a.values(6);
        t = QDateTime(QDate(intOf(v[0]), intOf(v[1]), intOf(v[2])),
                      QTime(intOf(v[3]), intOf(v[4]), intOf(v[5])));
        if (!t.isValid()) {
            k.showError(4, 48, a.text());
            return {};
        }
    }
    if (n == 101)
        return dateText(t.date());
    if (n == 102)
        return timeText(t.time());
    return momentText(t);
}

// 年 … 曜日名: a part of the current moment or of the date given.
QString part(KtdContext& k, Args a, int n) {
    QDateTime t = k.now();
    if (!a.isEmpty()) {
        const std::optional<Moment> m = momentOf(k, a.values(1)[0]);
        if (!m)
            return {};
        t = m->when;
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

// The unit words of 日付計算 and 日付差; -1 for none.
enum Unit { Year, Month, Week, Day, Hour, Minute, Second };
int unitOf(const QString& word) {
    static const char16_t* const words[][2] = {{u"年", nullptr},  {u"月", u"ヶ月"}, {u"週", nullptr},
                                               {u"日", nullptr},  {u"時", u"時間"}, {u"分", nullptr},
                                               {u"秒", nullptr}};
    const QString w = trimSpaces(word);
    if (w.isEmpty())
        return Day;
    for (int i = 0; i < 7; ++i)
        for (const char16_t* s : words[i])
            if (s && w == QString::fromUtf16(s))
                return i;
    return -1;
}

// 日付計算 (date, amount, unit): the date moved by a whole amount of units.
QString dateAdd(KtdContext& k, Args a) {
    const QStringList v = a.values(3);
    const std::optional<Moment> m = momentOf(k, v[0]);
    if (!m)
        return {};
    const int unit = unitOf(v[2]);
    qint32 amount = 0;
    if (unit < 0 || !roundToInt32(std::trunc(toNumber(v[1])), amount)) {
        k.showError(4, 48, unit < 0 ? v[2] : v[1]);
        return {};
    }
    QDateTime t = m->when;
    switch (unit) {
    case Year:
        t = t.addYears(amount);
        break;
    case Month:
        t = t.addMonths(amount);
        break;
    case Week:
        t = t.addDays(qint64(amount) * 7);
        break;
    case Day:
        t = t.addDays(amount);
        break;
    case Hour:
        t = t.addSecs(qint64(amount) * 3600);
        break;
    case Minute:
        t = t.addSecs(qint64(amount) * 60);
        break;
    default:
        t = t.addSecs(amount);
        break;
    }
    if (!t.isValid()) {
        k.showError(4, 48, v[1]);
        return {};
    }
    return shortest(t);
}

// 日付差 (date, date, unit): how many unit boundaries lie from the first
// date to the second (negative when the second is earlier).
QString dateDiff(KtdContext& k, Args a) {
    const QStringList v = a.values(3);
    const std::optional<Moment> m1 = momentOf(k, v[0]);
    if (!m1)
        return {};
    const std::optional<Moment> m2 = momentOf(k, v[1]);
    if (!m2)
        return {};
    const int unit = unitOf(v[2]);
    const QDateTime x = m1->when, y = m2->when;
    // Seconds since an epoch, counted in local wall time (no zone jumps).
    auto seconds = [](const QDateTime& t) {
        return QDate(1, 1, 1).daysTo(t.date()) * 86400 + QTime(0, 0).secsTo(t.time());
    };
    auto floorDiv = [](qint64 n, qint64 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
    switch (unit) {
    case Year:
        return QString::number(y.date().year() - x.date().year());
    case Month:
        return QString::number((y.date().year() - x.date().year()) * 12 + y.date().month() -
                               x.date().month());
    case Week: {
        // Weeks begin on Sunday.
        const qint64 dx = QDate(1, 1, 1).daysTo(x.date()) - x.date().dayOfWeek() % 7;
        const qint64 dy = QDate(1, 1, 1).daysTo(y.date()) - y.date().dayOfWeek() % 7;
        return QString::number((dy - dx) / 7);
    }
    case Day:
        return QString::number(x.date().daysTo(y.date()));
    case Hour:
        return QString::number(floorDiv(seconds(y), 3600) - floorDiv(seconds(x), 3600));
    case Minute:
        return QString::number(floorDiv(seconds(y), 60) - floorDiv(seconds(x), 60));
    case Second:
        return QString::number(seconds(y) - seconds(x));
    default:
        k.showError(4, 48, v[2]);
        return {};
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
        rows.function(112, dateAdd);
        rows.function(113, dateDiff);
        // 日付形式 and 時間形式: the text read as a date, as a time.
        rows.function(114, [](KtdContext& k, Args a) {
            const std::optional<Moment> m = momentOf(k, a.values(1)[0]);
            return m ? dateText(m->when.date()) : QString();
        });
        rows.function(115, [](KtdContext& k, Args a) {
            const std::optional<Moment> m = momentOf(k, a.values(1)[0]);
            return m ? timeText(m->when.time()) : QString();
        });
    }
};

} // namespace

std::unique_ptr<KtdFamily> makeDateFamily() {
    return std::make_unique<DateFamily>();
}

} // namespace lumi

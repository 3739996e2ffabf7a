// The script library: formats and dates, numbers, the screen questions'
// console answers, files written and read in their encodings, file
// operations, the archive, session and transfer commands against a
// recording library port, and the gate in front of every gated command.
#include "ScriptTestSupport.h"
#include "common/Cp932.h"
#include "script/core/families/LibraryPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::test;

namespace {

// The same line-end conversion as the language tests, on QString because these scripts are built
// with arg().
QString lines(const QString& s) {
    QString t = s;
    return t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// The clock fixed at 2004/02/29 13:05:09 (a Sunday).
class FixedClock final : public MemorySystem {
public:
    // 日付 shows 2004/02/29, and a time with no date, such as 13:05, falls on that day, so 年 gives
    // 2004.
    QDateTime now() const override { return {QDate(2004, 2, 29), QTime(13, 5, 9)}; }
};

// Members are built in declaration order, so user and system exist before ktd is constructed from
// them.
struct LibRun {
    RecordingUser user;
    FixedClock system;
    KTD ktd{user, &system};
    // A trusted run passes the system's number as the access number, an untrusted one 0; the gate
    // tests rely on the 0.
    QString run(const QString& script, bool trusted = true) {
        ktd.Run(lines(script), trusted ? system.number : 0, QString(), 0);
        return user.output;
    }
};

struct Case {
    const char* script;
    const char* expected;
};

// Each case is one line whose value is shown.
void valueTable(const std::vector<Case>& cases) {
    // Each case gets a fresh LibRun; を表示 is appended to the script and a line feed to the
    // expectation.
    for (const Case& c : cases) {
        LibRun r;
        const QString out = r.run(QString::fromUtf8(c.script) + QStringLiteral("を表示"));
        EXPECT_EQ(out.toStdString(), std::string(c.expected) + "\n") << c.script;
    }
}

std::string text(const QString& s) {
    return s.toStdString();
}

// A file that cannot be opened reads as "<missing>", so it never matches an expected empty file.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// 0.256 with 0% is 25.6, shown 26%; #,##0, divides 1234567 by 1000 to 1234.567, shown 1,235;
// digits fill ###-#### from the right, giving 123-4567. 0;(0) uses its second section for
// negatives without a sign, 0;-0;ゼロ its third for zero, and 12345 is 1.2345 × 10^4, shown
// 1.23E+04.
TEST(Format, NumberPatterns) {
    // Standard and Fixed keep two decimals, with and without grouping; Currency keeps none, so
    // -1234.5 becomes -\1,235; Percent multiplies by 100 with two decimals. # alone keeps only the
    // digits it needs, as in .5 and 5.
    valueTable({
        {"書式（１２３４５６７、「#,##0」）", "1,234,567"},
        {"書式（1234.567、「0.00」）", "1234.57"},
        {"書式（1.005、「0.00」）", "1.01"}, // halves away from zero on the decimal text
        {"書式（0.5、「#.##」）", ".5"},
        {"書式（5、「#.##」）", "5."},
        {"書式（7、「000」）", "007"},
        {"書式（0.256、「0%」）", "26%"},
        {"書式（1234567、「###-####」）", "123-4567"},
        {"書式（1234567、「#,##0,」）", "1,235"}, // a comma before the end scales by 1000
        {"書式（-5、「0;(0)」）", "(5)"},
        {"書式（-5、「0」）", "-5"},
        {"書式（-0.001、「0.00」）", "0.00"}, // rounds to zero: no sign
        {"書式（0、「0;-0;ゼロ」）", "ゼロ"},
        {"書式（12345、「0.00E+00」）", "1.23E+04"},
        {"書式（0.00012、「0.0E-0」）", "1.2E-4"},
        {"書式（42、「\\#0」）", "#42"},
        {"書式（42、「0\" kg\"」）", "42 kg"},
        {"書式（1234.5、「Standard」）", "1,234.50"},
        {"書式（1234.5、「Fixed」）", "1234.50"},
        {"書式（-1234.5、「Currency」）", "-\\1,235"},
        {"書式（0.5、「Percent」）", "50.00%"},
        {"書式（0、「Yes/No」）", "No"},
        {"書式（「abc」、「0.00」）", "abc"}, // not a number: as it is
        {"通貨形式（1234567）", "\\1,234,567"},
        {"パーセント（0.1234）", "12.34%"},
    });
}

// 2003/05/10 is a Saturday, so aaa gives 土 and w gives 7 with Sunday as 1; q is 2, and y counts
// days: 31 + 28 + 31 + 30 + 10 = 130. mm after h reads as minutes and AMPM gives 午後 for 13. The
// era forms give 令和1年 for 2019/05/01 and 昭64 for 1989/01/07.
TEST(Format, DateAndTextPatterns) {
    // > upper-cases and right-aligns abc in five @ places, < lower-cases, and an empty pattern
    // leaves the value as it is.
    valueTable({
        {"書式（「2003-05-10」、「yyyy年m月d日（aaa）」）", "2003年5月10日（土）"},
        {"書式（「2003/05/10 13:05:09」、「yy/mm/dd hh:nn:ss」）", "03/05/10 13:05:09"},
        {"書式（「2003/05/10 13:05:09」、「h:mm AMPM」）", "1:05 午後"},
        {"書式（「2003/05/10 01:05:09」、「hh:nn AM/PM」）", "01:05 AM"},
        {"書式（「2003/05/10」、「dddd, mmmm d」）", "Saturday, May 10"},
        {"書式（「2003/05/10」、「ddd mmm aaaa」）", "Sat May 土曜日"},
        {"書式（「2003/05/10」、「w ww q y」）", "7 19 2 130"},
        {"書式（「2019/05/01」、「ggge年」）", "令和1年"},
        {"書式（「1989/01/07」、「gge」）", "昭64"},
        {"書式（「2003/05/10 13:05:09」、「c」）", "2003/05/10 13:05:09"},
        {"書式（「2003/05/10」、「Long Date」）", "2003年5月10日"},
        {"書式（「13:05」、「Short Time」）", "13:05"},
        {"書式（37751、「yyyy/mm/dd」）", "2003/05/10"}, // a serial number is a date
        {"書式（「abc」、「>@@@@@」）", "  ABC"},
        {"書式（「abc」、「!@@」）", "abc"},
        {"書式（「ABC」、「<」）", "abc"},
        {"書式（「x」、「」）", "x"},
    });
}

// Adding a month to 2003/01/31, or a year back from 2004/02/29, clamps to 2003/02/28. Differences
// count boundaries crossed: 2003/12/31 to 2004/01/01 is 1 year, 10:59 to 11:00 is 1 hour.
// 2003/01/01 to 12/25 is 358 days, since 12/25 is day 359, and 05/10 back to 03/01 is -2 months.
TEST(Dates, BothFormsAndArithmetic) {
    // 今 shows the hour unpadded; 日付形式 pads month and day, and 時間形式 reads 午後1:02 as 13:02:00.
    valueTable({
        {"年（「2003-05-10」）", "2003"},
        {"曜日（「2003-05-10」）", "7"},
        {"曜日名（「2003/05/10」）", "土曜日"},
        {"月（「2003年5月10日」）", "5"},
        {"時（「2003-05-10 13:05:09」）", "13"},
        {"年（「13:05」）", "2004"}, // a time alone is a time of today
        {"今（2003、5、10、1、2、3）", "2003/05/10 1:02:03"},
        {"日付計算（「2003/01/31」、1、「月」）", "2003/02/28"},
        {"日付計算（「2003-12-31」、1、「日」）", "2004/01/01"},
        {"日付計算（「2003/05/10 23:30:00」、45、「分」）", "2003/05/11 0:15:00"},
        {"日付計算（「2004/02/29」、-1、「年」）", "2003/02/28"},
        {"日付計算（「2003/05/10」、2、「週」）", "2003/05/24"},
        {"日付差（「2003/01/01」、「2003-12-25」、「日」）", "358"},
        {"日付差（「2003/12/31」、「2004/01/01」、「年」）", "1"},
        {"日付差（「2003/05/10 10:59」、「2003/05/10 11:00」、「時」）", "1"},
        {"日付差（「2003/05/10」、「2003/03/01」、「月」）", "-2"},
        {"日付差（「2003/05/10 00:00:00」、「2003/05/10 00:01:30」、「秒」）", "90"},
        {"日付形式（「2003-5-1」）", "2003/05/01"},
        {"時間形式（「午後1:02」）", "13:02:00"},
        {"日付", "2004/02/29"},
    });
    // An unreadable date is error 4 and an empty value, never today.
    LibRun r;
    // The message ends with the unreadable text, then come the line and number, then an empty line
    // from 表示 showing the empty value.
    EXPECT_EQ(text(r.run(QStringLiteral("年（「きのう」）を表示"))),
              "関数で指定している　数字が正しくありません。\n"
              "数字が有効範囲を越えていないか確認して下さい。きのう\n［1行目　エラー番号4］\n\n");
    LibRun u;
    // An unknown unit such as 世紀 is reported the same way, naming the unit.
    EXPECT_EQ(text(u.run(QStringLiteral("日付計算（「2003/05/10」、1、「世紀」）を表示"))),
              "関数で指定している　数字が正しくありません。\n"
              "数字が有効範囲を越えていないか確認して下さい。世紀\n［1行目　エラー番号4］\n\n");
}

TEST(Numbers, RoundingsAndScores) {
    LibRun columns;
    // Column 2 holds 10 and 20, with mean 15 and population deviation 5, so (10 − 15) / 5 × 10 +
    // 50 = 40, and 20 gives 60.
    EXPECT_EQ(text(columns.run(QStringLiteral("Ａは　「1,10」＆改行＆「1,20」\n偏差値（Ａ、2）を表示"))),
              "40,60\n");
    // 40,50,60 has mean 50 and deviation 8.165, so 40 gives 50 − 12.25 = 37.75; equal values all
    // score 50. 四捨五入 rounds halves away from zero, and −2 places gives 1200. Trig takes degrees:
    // 45 is 0.785 radians, whose arctangent 0.666 shows as 0.67. File sizes are cut, not rounded:
    // 1234 / 1024 = 1.205 is 1.20 KB, 12345678 / 1048576 = 11.77 is 11.7 MB.
    valueTable({
        {"四捨五入（2.5）", "3"},
        {"四捨五入（-2.5）", "-3"},
        {"四捨五入（2.345、2）", "2.35"},
        {"四捨五入（1234、-2）", "1200"},
        {"サイン（30）", "0.5"},
        {"サイン（0）", "0"},
        {"コサイン（60）", "0.5"},
        {"アークタンジェント（45）", "0.67"},
        {"偏差値（「40,50,60」）", "37.75,50,62.25"},
        {"偏差値（「5,5」）", "50,50"},
        {"１０進（「&hFF」）", "255"},
        {"ラジアン（１８０）", "3.14159"},
        {"論理積（６、３）", "2"},
        {"ファイルサイズ形式（532）", "532 バイト"},
        {"ファイルサイズ形式（1234）", "1.20 KB"},
        {"ファイルサイズ形式（12345678）", "11.7 MB"},
    });
}

TEST(Screen, ConsoleAnswersAndColours) {
    // With no host port the console answers: a 640×480 screen, 0 for mouse and turtle. ＲＧＢ clamps
    // each part to 0–255, so 300 and -1 give FF and 00; ＨＬＳ uses a 0–240 scale, where hue 0 is
    // red, hue 80 green and lightness 240 white.
    valueTable({
        {"画面の幅", "640"},
        {"画面の高さ", "480"},
        {"マウスの横", "0"},
        {"カメの縦", "0"},
        {"色（3、4）", "&h000000"},
        {"ＲＧＢ（255、128、0）", "&hFF8000"},
        {"ＲＧＢ（300、-1、15）", "&hFF000F"},
        {"ＨＬＳ（0、120、240）", "&hFF0000"},
        {"ＨＬＳ（80、120、240）", "&h00FF00"},
        {"ＨＬＳ（0、240、0）", "&hFFFFFF"},
        {"フォント一覧", ""},
        {"起動中", "0"},
        {"ドロップされたファイル", "\t"},
    });
    // 貼り付け gives back what コピー put there; the user port hears it too.
    LibRun r;
    EXPECT_EQ(text(r.run(QStringLiteral("「写し」を　コピー\n貼り付けを表示"))), "写し\n");
    // The copied text is also recorded by the user port.
    EXPECT_EQ(text(r.user.clipboard), "写し");

    // A window host answers through its own port.
    struct Host final : KtdHostPort {
        QSize screenSize() override { return {1920, 1080}; }
        QStringList fontNames() override { return {"Sans", "@Vertical", "A,B"}; }
    } host;
    LibRun w;
    // With the host attached, 画面の幅 reads 1920; the font list drops the name starting with @ and
    // keeps the comma in A,B as {**}.
    useHostPort(w.ktd, &host);
    EXPECT_EQ(text(w.run(QStringLiteral("画面の幅を表示\nフォント一覧を表示"))),
              "1920\nSans,A{**}B\n");
}

TEST(Files, SaveAppendAndOpen) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    LibRun r;
    // The second 保存 replaces the whole file, and the saved text gets a closing CR LF.
    r.run(QStringLiteral("「abcdef」を「%1」へ保存\n「xy」を「%1」へ保存").arg(a));
    // The shorter text leaves no trace of the longer one.
    EXPECT_EQ(bytesOf(a), QByteArray("xy\r\n"));

    const QString l = dir.filePath(QStringLiteral("l.txt"));
    LibRun s;
    EXPECT_EQ(text(s.run(QStringLiteral("「A」を「%1」へ保存\n「B」を「%1」へ追加保存\n"
                                        "「T」を「%1」の２行目へ追加保存\n"
                                        "「F」を「%1」の０行目へ追加保存\n"
                                        "Ｘは　開け（「%1」）\nＸを表示")
                             .arg(l))),
              "F\nA\nT\nB\n\n\n\n");
    // Line 2 of A, B: the text becomes line 2, and the rewritten content
    // gets its own closing CR LF.
    EXPECT_EQ(bytesOf(l), QByteArray("F\r\nA\r\nT\r\nB\r\n\r\n\r\n"));

    // Appending to a file whose last line is not ended starts a new line.
    const QString u = dir.filePath(QStringLiteral("u.txt"));
    QFile f(u);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written without a line end, so 追加保存 has to start a new line before two.
    f.write("one");
    f.close();
    LibRun t;
    t.run(QStringLiteral("「two」を「%1」へ追加保存").arg(u));
    EXPECT_EQ(bytesOf(u), QByteArray("one\r\ntwo\r\n"));

    // The file text is code page 932 both ways.
    const QString j = dir.filePath(QStringLiteral("j.txt"));
    LibRun v;
    // 開け keeps the final line break, so 表示 shows an empty line after the text.
    EXPECT_EQ(text(v.run(QStringLiteral("「日本語①」を「%1」へ保存\n開け（「%1」）を表示").arg(j))),
              "日本語①\n\n");
    EXPECT_EQ(bytesOf(j), QByteArray("\x93\xfa\x96\x7b\x8c\xea\x87\x40\r\n"));
}

TEST(Files, CsvBothWays) {
    QTemporaryDir dir;
    // The upper-case .CSV extension still selects the CSV form.
    const QString c = dir.filePath(QStringLiteral("t.CSV"));
    LibRun r;
    const QString out =
        r.run(QStringLiteral("Ａは　「a、b{**}c、3」＆改行＆「say \"hi\",-1.5,」\n"
                             "Ａを「%1」へ保存\nＢは　開け（「%1」）\nＢ（１，２）を表示\nＢを表示")
                  .arg(c));
    // Text items are quoted with inner quotes doubled, numbers such as 3 and -1.5 are not, an
    // empty item is written as "", and {**} goes out as a real comma inside quotes.
    EXPECT_EQ(bytesOf(c), QByteArray("\"a\",\"b,c\",3\r\n\"say \"\"hi\"\"\",-1.5,\"\"\r\n"));
    // Read back: quotes gone, the comma inside quotes escaped.
    EXPECT_EQ(text(out), "b,c\na,b{**}c,3\nsay \"hi\",-1.5,\n\n");

    // A CSV written elsewhere: separators inside quotes stay in their item.
    const QString d = dir.filePath(QStringLiteral("d.csv"));
    QFile f(d);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cp932::encode(QStringLiteral("\"x,1\",\"y、2\",z\r\n")));
    f.close();
    LibRun s;
    // A comma inside quotes is read as {**} and a 、 inside quotes as {//}, while Ｂ（２） gives the
    // item back as y、2.
    EXPECT_EQ(text(s.run(QStringLiteral("Ｂは　開け（「%1」）\nＢを表示\nＢ（２）を表示").arg(d))),
              "x{**}1,y{//}2,z\n\ny、2\n");

    // 追加保存 to a CSV file turns escapes back into commas.
    LibRun t;
    t.run(QStringLiteral("「p{**}q」を「%1」へ追加保存").arg(d));
    // The appended text goes out as p,q, unquoted.
    EXPECT_TRUE(bytesOf(d).endsWith("p,q\r\n"));
}

TEST(Files, OpenErrors) {
    QTemporaryDir dir;
    LibRun r;
    // An unquoted path computes to 0 as a division: the hint about quotes.
    EXPECT_EQ(text(r.run(QStringLiteral("Ｘは　開け（C:\\none.txt）"))),
              "0が見つかりません。\nファイル名に「\\」が含まれる場合カッコ（「 」）でファイル名を"
              "囲う必要があります。\n［1行目　エラー番号204］\n");
    LibRun s;
    // A quoted path is taken as a file name, so the message is 201 without the hint about quotes.
    EXPECT_EQ(text(s.run(QStringLiteral("Ｘは　開け（「C:\\none.txt」）"))),
              "C:\\none.txtが見つかりません。\n［1行目　エラー番号201］\n");
    LibRun t;
    // The EUC reader reports a missing file the same way, and 表示 then shows an empty value.
    EXPECT_EQ(text(t.run(QStringLiteral("Ｘは　ＥＵＣで開け（「%1」）\nＸを表示")
                             .arg(dir.filePath(QStringLiteral("no"))))),
              text(dir.filePath(QStringLiteral("no"))) +
                  "が見つかりません。\n［1行目　エラー番号201］\n\n");
    // A folder that does not exist: 202 with the name; nothing is written.
    const QString bad = dir.filePath(QStringLiteral("none/x.txt"));
    LibRun u;
    // The folder message puts the path on a line of its own.
    EXPECT_EQ(text(u.run(QStringLiteral("「x」を「%1」へ保存").arg(bad))),
              "フォルダ名が不正です。または読み込み専用になっています。\n" + text(bad) +
                  "\n［1行目　エラー番号202］\n");
    // A file that exists but cannot be read names the system's reason.
    const QString locked = dir.filePath(QStringLiteral("locked.txt"));
    QFile f(locked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    f.setPermissions(QFileDevice::Permissions());
    if (!QFile(locked).open(QIODevice::ReadOnly)) { // root reads anything
        LibRun v;
        // The system's reason varies, so only the start with the path is checked.
        const QString out = v.run(QStringLiteral("Ｘは　開け（「%1」）").arg(locked));
        EXPECT_TRUE(out.startsWith(locked + QStringLiteral("を開くことができません。\n")))
            << text(out);
    }
}

TEST(Files, EucAndJisAgainstGoldenBytes) {
    // Golden bytes written out by hand from the JIS X 0208 code tables:
    // 日 46 7C, 本 4B 5C, 語 38 6C, ア 25 22, 〓 22 2E.
    struct Row {
        const char* script; // the value saved
        const char* means;
        QByteArray golden;
    };
    // Each row saves the value with the encoding word in means; the golden bytes carry no closing
    // line end, and the EUC rows break lines with LF only while the JIS rows use CR LF.
    const Row rows[] = {
        {"「日本」＆改行＆「語a」", "ＥＵＣ", QByteArray("\xC6\xFC\xCB\xDC\n\xB8\xEC" "a")},
        {"「日本」＆改行＆「語a」", "ＪＩＳ",
         QByteArray("\x1B$BF|K\\\x1B(B\r\n\x1B$B8l\x1B(B" "a")},
        {"「a日本b」", "ＪＩＳ", QByteArray("\x1B(B" "a\x1B$BF|K\\\x1B(B" "b")},
        {"「語」", "ＪＩＳ", QByteArray("\x1B$B8l\x1B(B")},
        // Half-width katakana: EUC's single shift, ISO-2022-JP's full width.
        {"「ｱ」", "ＥＵＣ", QByteArray("\x8E\xB1")},
        {"「ｱ」", "ＪＩＳ", QByteArray("\x1B$B%\"\x1B(B")},
        // A vendor character (①, row 13) fits; one beyond JIS X 0208 (髙) is 〓.
        {"「髙」", "ＥＵＣ", QByteArray("\xA2\xAE")},
        {"「x」", "ＥＵＣ", QByteArray("x")},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Row& row : rows) {
        const QString file = dir.filePath(QStringLiteral("g%1.txt").arg(++n));
        LibRun r;
        r.run(QString::fromUtf8(row.script) + QStringLiteral("を「%1」へ%2で保存")
                                                    .arg(file, QString::fromUtf8(row.means)));
        // Hex with spaces makes a failure show which byte differs.
        EXPECT_EQ(bytesOf(file).toHex(' '), row.golden.toHex(' ')) << row.script << row.means;
    }

    // The readers take the golden bytes back to code page 932 text.
    struct Read {
        const char* function;
        QByteArray bytes;
        const char* expected;
    };
    // The EUC reader turns CR LF into a line feed and stops at the NUL, dropping yz; the JIS
    // reader gives the half-width katakana back in full width as ア.
    const Read reads[] = {
        {"ＥＵＣで開け", QByteArray("\xC6\xFC\xCB\xDC\n\xB8\xEC" "a\r\nb"), "日本\n語a\nb"},
        {"ＥＵＣで開け", QByteArray("\x8E\xB1x\0yz", 6), "ｱx"},
        {"ＪＩＳで開け", QByteArray("\x1B$BF|K\\\x1B(B\n\x1B$B8l\x1B(B" "a"), "日本\n語a"},
        {"ＪＩＳで開け", QByteArray("a\x1B$B%\"\x1B(B"), "aア"},
    };
    // n keeps counting from the write rows, so the read files never reuse a name.
    for (const Read& read : reads) {
        const QString file = dir.filePath(QStringLiteral("r%1.txt").arg(++n));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(read.bytes);
        f.close();
        LibRun r;
        EXPECT_EQ(text(r.run(QStringLiteral("Ｘは　%1（「%2」）\nＸを表示")
                                 .arg(QString::fromUtf8(read.function), file))),
                  std::string(read.expected) + "\n")
            << read.function;
    }

    // Any other で writes nothing and says nothing.
    LibRun r;
    const QString none = dir.filePath(QStringLiteral("none.txt"));
    EXPECT_EQ(text(r.run(QStringLiteral("「x」を「%1」へ「x」で保存").arg(none))), "");
    EXPECT_FALSE(QFile::exists(none));
}

TEST(Files, OperationsListingsAndAttributes) {
    QTemporaryDir dir;
    QTemporaryDir data;
    // The freedesktop trash lives under $XDG_DATA_HOME/Trash, so pointing that variable at a
    // temporary folder keeps 削除 inside it until the unset at the end.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QString d = dir.path() + QLatin1Char('/');
    // Each QFile closes as it leaves scope at the end of its pass, so all four files hold five
    // bytes before the script runs.
    for (const char* name : {"a.txt", "b.txt", "c,d.log", ".hidden"}) {
        QFile f(d + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12345");
    }
    QDir(d).mkdir(QStringLiteral("sub"));
    LibRun r;
    // (＆ inside a function's brackets would split its arguments, so the
    // names are built first.)
    const QString out = r.run(
        QStringLiteral("Ｄは　「%1」\nＰは　Ｄ＆「*.txt;*.log」\nＴは　Ｄ＆「*.txt」\n"
                       "Ａは　Ｄ＆「a.txt」\nＳは　Ｄ＆「sub」\nＨは　Ｄ＆「.hidden」\n"
                       "ファイル一覧（Ｐ）を表示\n"
                       "ファイル一覧（Ｄ）を表示\n"
                       "フォルダ一覧（Ｄ）を表示\n"
                       "ファイル検索（Ｔ）を表示。ファイル検索を表示。ファイル検索を表示\n"
                       "ファイルサイズ（Ａ）を表示\n"
                       "ファイル属性（Ｓ、フォルダ）を表示\n"
                       "ファイル属性（Ｈ、隠しファイル）を表示\n"
                       "Ａを　Ｓへ　コピー\n"
                       "Ｄ＆「b.txt」を　「moved.txt」へ　変更\n"
                       "Ｄ＆「*.log」を　Ｓへ　移動\n"
                       "ファイル一覧（Ｓ）を表示\n"
                       "Ａを　読み取り専用ファイルに　ファイル属性変更\n"
                       "ファイル属性（Ａ、読み取り専用ファイル）を表示\n"
                       "Ａを　0に　ファイル属性変更\n"
                       "ファイル属性（Ａ）を表示\n"
                       "Ａを　削除\n"
                       "Ｄ＆「moved.txt」を　すぐに　削除\n"
                       "Ｄ＆「gone.txt」を　削除\n"
                       "ファイル一覧（Ｄ）を表示\n"
                       "フォルダだけ（「/x/y.txt」）を表示。名前だけ（「/x/y.txt」）を表示\n"
                       "拡張子だけ（「/x.d/y」）を表示")
            .arg(d));
    EXPECT_EQ(text(out), "a.txt,b.txt,c{**}d.log\n"
                         ".hidden,a.txt,b.txt,c{**}d.log\n"
                         "sub\n"
                         "a.txt\nb.txt\n\n"
                         "5\n1\n1\n"
                         "a.txt,c{**}d.log\n"
                         "1\n0\n" +
                             text(d) + "gone.txtが見つかりません。\n［24行目　エラー番号201］\n" +
                             ".hidden\n/x/\ny.txt\n\n");
    // 削除 without すぐ kept the file in the trash; the immediate form did not.
    const QDir trash(data.path() + QStringLiteral("/Trash/files"));
    EXPECT_TRUE(trash.exists(QStringLiteral("a.txt")));
    EXPECT_FALSE(trash.exists(QStringLiteral("moved.txt")));
    qunsetenv("XDG_DATA_HOME");
}

TEST(Files, FoldersShortcutsAndRegistryForms) {
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    LibRun r;
    // x/y is made and removed before x is made. The shortcut is an executable .desktop file whose
    // Exec opens the target with xdg-open plus the argument, and whose Path is the folder holding
    // the target.
    r.run(QStringLiteral("Ｄは　「%1」\n"
                         "フォルダ　Ｄ＆「x/y」を　作る\n"
                         "フォルダ　Ｄ＆「x/y」を　削除\n"
                         "フォルダ　Ｄ＆「x」を　作る\n"
                         "Ｄ＆「x」の　ショートカット　Ｄ＆「my link」を　「--new」で　作る\n")
              .arg(d) +
          QStringLiteral("「.txt」を　「ed %1」に　「テキスト」として　関連づけ"));
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("x/y")));
    const QString link = d + QStringLiteral("my link.desktop");
    EXPECT_EQ(text(QString::fromUtf8(bytesOf(link))),
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=my link\n"
              "Exec=xdg-open " +
                  text(d) + "x --new\nPath=" + text(d) + "\n");
    EXPECT_TRUE(QFileInfo(link).isExecutable());
    // 関連づけ writes into the memory system's registry: .txt points to TXTFile, which holds the
    // description, the open command and, with ,1 added, the icon.
    auto& reg = r.system.registry;
    EXPECT_EQ(text(reg["HKEY_CLASSES_ROOT\\.txt\\"]), "TXTFile");
    EXPECT_EQ(text(reg["HKEY_CLASSES_ROOT\\TXTFile\\"]), "テキスト");
    EXPECT_EQ(text(reg["HKEY_CLASSES_ROOT\\TXTFile\\shell\\open\\command\\"]), "ed %1");
    EXPECT_EQ(text(reg["HKEY_CLASSES_ROOT\\TXTFile\\DefaultIcon\\"]), "ed %1,1");
}

namespace {

// Records what the library commands ask of the platform.
class RecordingLibrary final : public KtdLibraryPort {
public:
    // Every port call in order, one line each, for the tests to compare.
    QStringList calls;
    // 0 is success; 1 makes the script report errors 207 and 208.
    int archiveResult = 0;
    OpenStatus openStatus = OpenStatus::Opened;
    FtpStatus ftpStatus = FtpStatus::Done;
    bool httpOk = true;

    OpenStatus openDocument(const QString& path) override {
        calls << QStringLiteral("open ") + path;
        return openStatus;
    }
    KtdPortResult endSession(int flags) override {
        calls << QStringLiteral("end %1").arg(flags);
        return KtdPortResult::success();
    }
    // Each call sets output to out and reason to why, which reach それ and the error messages.
    int archive(const QString& library, const QString& line, QString& output,
                QString& reason) override {
        calls << library + QLatin1Char('|') + line;
        if (line.contains(QLatin1Char('@'))) {
            // The list file's name runs from after @ to the next quote; it is read here while it
            // still exists.
            const QString list = line.mid(line.indexOf(QLatin1Char('@')) + 1).section(u'"', 0, 0);
            calls << QStringLiteral("list ") + cp932::decode(bytesOf(list));
        }
        output = QStringLiteral("out");
        reason = QStringLiteral("why");
        return archiveResult;
    }
    std::optional<QByteArray> httpGet(const QString& url, QString& reason) override {
        calls << QStringLiteral("get ") + url;
        if (!httpOk)
            return std::nullopt;
        // The explicit size keeps the NUL and tail in the array, so the script has to cut the text
        // at the NUL itself.
        return QByteArray("\x93\xfa\x96\x7b<b>\0tail", 13);
    }
    KtdPortResult httpDownload(const QString& url, const QString& file,
                               const std::atomic<bool>&) override {
        calls << QStringLiteral("download ") + url + QStringLiteral(" > ") + file;
        // A failure carries 404 as its reason.
        return httpOk ? KtdPortResult::success() : KtdPortResult::failure(QStringLiteral("404"));
    }
    FtpStatus ftpDownload(const KtdFtpAccount& a, const QString& remote,
                          const QString& local) override {
        calls << QStringLiteral("ftp get %1@%2:%3 %4 > %5")
                     .arg(a.user, a.server, a.password, remote, local);
        return ftpStatus;
    }
    FtpStatus ftpUpload(const KtdFtpAccount& a, const QString& folder, const QString& local,
                        const QString& name) override {
        calls << QStringLiteral("ftp put %1 > %2@%3:%4/%5").arg(local, a.user, a.server, folder, name);
        return ftpStatus;
    }
};

struct LibraryRun : LibRun {
    RecordingLibrary library;
    // Attached after LibRun's members are built, so every library command of the run reaches the
    // recording port.
    LibraryRun() { useLibraryPort(ktd, &library); }
};

} // namespace

TEST(Library, ArchiverCommandLines) {
    struct Row {
        const char* script;
        const char* call;
        const char* output;
    };
    // RAR compression and unknown extensions are refused before any port call.
    const Row rows[] = {
        {"「C:\\d\\*.txt」を「C:\\a.zip」へ圧縮", "Zip|-r  \"C:\\a.zip\" \"C:\\d\\\" \"*.txt\"", ""},
        {"「/d/」を「/a.lzh」へ圧縮", "Unlha|a -d1 \"/a.lzh\" \"/d/\" \"*.*\"", ""},
        {"「d」を「a.LZH」へ　LHA属性維持＋LHAフォルダ有効で　圧縮",
         "Unlha|a -a1 -x1  \"a.LZH\"  \"d\"", ""},
        {"「d」を「a.cab」へ圧縮", "Cab|-a -r  \"a.cab\" \"d/\" *.*", ""},
        {"「d」を「a.rar」へ圧縮", "", "RAR形式の圧縮はできません。\n［1行目　エラー番号205］\n"},
        {"「d」を「a.tar」へ圧縮", "",
         "圧縮形式が不明です。拡張子を指定してください。\n［1行目　エラー番号206］\n"},
        {"「a.zip」を「out dir」へ解凍", "UnZip|-X  \"a.zip\" out dir", ""},
        {"「a.lzh」を「o」へ解凍", "Unlha|X -d1 \"a.lzh\" o", ""},
        {"「a.cab」を「o」へ解凍", "Cab|-X  \"a.cab\" o", ""},
        {"「a.gca」を「o」へ解凍", "UnGCA|e  \"a.gca\" o", ""},
        {"「a.rar」を「o」へ解凍", "Unrar|X  \"a.rar\" o", ""},
        {"「a.tar」を「o」へ解凍", "",
         "圧縮形式が不明です。拡張子を指定してください。\n［1行目　エラー番号206］\n"},
    };
    for (const Row& row : rows) {
        LibraryRun r;
        EXPECT_EQ(text(r.run(QString::fromUtf8(row.script))), row.output) << row.script;
        // calls.value(0) is an empty string when nothing was called, which the refused rows
        // expect.
        EXPECT_EQ(text(r.library.calls.value(0)), row.call) << row.script;
    }
    // A list goes through a list file named by the second (09.tmp: 9), deleted after.
    QTemporaryDir dir;
    // The list file is written in the current folder, so moving there keeps it inside the
    // temporary folder.
    QDir::setCurrent(dir.path());
    LibraryRun l;
    // それ holds what the library put in output, out.
    l.run(QStringLiteral("「a.txt、b.txt」を「x.zip」へ圧縮\nそれを表示"));
    EXPECT_EQ(text(l.library.calls.join(QLatin1Char(';'))),
              "Zip|-r  \"x.zip\"  \"@9.tmp\";list \"a.txt\"\r\n\"b.txt\"\r\n");
    EXPECT_EQ(text(l.user.output), "out\n");
    EXPECT_FALSE(QFile::exists(QStringLiteral("9.tmp")));
    // Failures of the library.
    LibraryRun f;
    f.library.archiveResult = 1;
    // Both messages carry the reason why, the 解凍 one after エラー番号：, and the second line still runs
    // after the first error.
    EXPECT_EQ(text(f.run(QStringLiteral("「d」を「a.zip」へ圧縮\n「a.zip」を「o」へ解凍"))),
              "圧縮時にエラーが発生しました。\nwhy\n［1行目　エラー番号207］\n"
              "解凍時にエラーが発生しました。\nエラー番号：why\n［2行目　エラー番号208］\n");
}

TEST(Library, SessionDocumentsAndTransfers) {
    LibraryRun r;
    // Each ウィンドウズ sentence becomes one endSession with its own flags, while 「x」を 再起動 makes no
    // call. The FTP download target is the folder plus the remote file's name, and the upload puts
    // the local file's name after the remote folder.
    r.run(QStringLiteral("ウィンドウズを　再起動\nウィンドウズを　ログオフ\nウィンドウズを　強制終了\n"
                         "ウィンドウズを　終了\n「x」を　再起動\n「a b.txt」を　開く\n"
                         "ＦＴＰのサーバは　「127.0.0.1」\nＦＴＰのユーザ名は　「u」\n"
                         "ＦＴＰのパスワードは　「p」\n"
                         "「/pub/f.txt」を　「/tmp/in」へ　ダウンロード\n"
                         "「/tmp/in/f.txt」を　「up」へ　アップロード\n"
                         "「http://127.0.0.1/x」を　「/tmp/x.html」へ　ダウンロード\n"
                         "Ｘは　ＨＴＴＰでダウンロード（「http://127.0.0.1/y」）\nＸを表示"));
    EXPECT_EQ(text(r.library.calls.join(QLatin1Char('\n'))),
              "end 2\nend 0\nend 4\nend 1\nopen a b.txt\n"
              "ftp get u@127.0.0.1:p /pub/f.txt > /tmp/in/f.txt\n"
              "ftp put /tmp/in/f.txt > u@127.0.0.1:up/f.txt\n"
              "download http://127.0.0.1/x > /tmp/x.html\nget http://127.0.0.1/y");
    // The document's text stops at its first NUL.
    EXPECT_EQ(text(r.user.output), "日本<b>\n");

    struct Row {
        KtdLibraryPort::FtpStatus ftp;
        KtdLibraryPort::OpenStatus open;
        bool http;
        const char* script;
        const char* output;
    };
    using F = KtdLibraryPort::FtpStatus;
    using O = KtdLibraryPort::OpenStatus;
    const Row rows[] = {
        {F::ConnectFailed, O::Opened, true, "「f」を　「d」へ　ダウンロード",
         "FTPサーバに接続できませんでした。\n［1行目　エラー番号701］\n"},
        {F::TransferFailed, O::Opened, true, "「/p/f」を　「d」へ　ダウンロード",
         "/p/fをダウンロードできませんでした。\n［1行目　エラー番号703］\n"},
        {F::NoClient, O::Opened, true, "「f」を　「d」へ　ダウンロード", ""},
        {F::ConnectFailed, O::Opened, true, "「f」を　「d」へ　アップロード",
         "FTPサーバに接続できませんでした。\n［1行目　エラー番号701］\n"},
        {F::TransferFailed, O::Opened, true, "「f」を　「d」へ　アップロード",
         "FTPのアップロードに失敗しました。\n［1行目　エラー番号702］\n"},
        {F::Done, O::Opened, false, "「HTTP://h/x」を　「d」へ　ダウンロード",
         "HTTP://h/xをダウンロードできませんでした。\n［1行目　エラー番号703］\n"},
        {F::Done, O::Opened, false, "Ｘは　ＨＴＴＰでダウンロード（「http://h/y」）",
         "http://h/yが見つかりません。\nファイル名に「\\」が含まれる場合カッコ（「 」）でファイル名を"
         "囲う必要があります。\n［1行目　エラー番号204］\n"},
        {F::Done, O::NotFound, true, "「a.txt」を　開く", "a.txtが見つかりません。\n［1行目　エラー番号201］\n"},
    };
    for (const Row& row : rows) {
        LibraryRun l;
        l.library.ftpStatus = row.ftp;
        l.library.openStatus = row.open;
        l.library.httpOk = row.http;
        EXPECT_EQ(text(l.run(QString::fromUtf8(row.script))), row.output) << row.script;
    }
    // A relative name not found is tried once more from the current folder.
    LibraryRun o;
    o.library.openStatus = O::NotFound;
    o.run(QStringLiteral("「a.txt」を　開く"));
    // The retry puts QDir::currentPath() and a slash before the name.
    EXPECT_EQ(text(o.library.calls.join(QLatin1Char(';'))),
              "open a.txt;open " + text(QDir::currentPath()) + "/a.txt");
}

TEST(Library, TheGateRefusesEveryGatedCommand) {
    // With the security setting off and no access number, each refuses
    // with message 99 and does nothing.
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("f.txt"));
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Each sentence reaches a gated command: writes, opens, launches, session ends, associations,
    // file operations, registry reads and writes, and the startup folder.
    const QString sentences[] = {
        QStringLiteral("「x」を「%1」へ保存").arg(dir.filePath(QStringLiteral("n1"))),
        QStringLiteral("「x」を「%1」へ追加保存").arg(dir.filePath(QStringLiteral("n2"))),
        QStringLiteral("「%1」を　開く").arg(f),
        QStringLiteral("「%1」を　起動").arg(f),
        QStringLiteral("「%1」を　起動して待て").arg(f),
        QStringLiteral("ウィンドウズを　再起動"),
        QStringLiteral("ウィンドウズを　ログオフ"),
        QStringLiteral("ウィンドウズを　強制終了"),
        QStringLiteral("ウィンドウズを　終了"),
        QStringLiteral("txtを　edに　関連づけ"),
        QStringLiteral("「%1」を「%2」へ　移動").arg(f, dir.filePath(QStringLiteral("m"))),
        QStringLiteral("「%1」を「%2」へ　コピー").arg(f, dir.filePath(QStringLiteral("c"))),
        QStringLiteral("「%1」を　すぐに　削除").arg(f),
        QStringLiteral("「%1」を「n3」へ　変更").arg(f),
        QStringLiteral("txtの関連づけを　削除"),
        QStringLiteral("レジストリの「HKEY_CURRENT_USER\\k」を　削除"),
        QStringLiteral("Ｘは　スタートアップフォルダ"),
        QStringLiteral("Ｘは　設定（「レジストリ」の「HKEY_CURRENT_USER\\k\\v」）"),
    };
    for (const QString& s : sentences) {
        LibraryRun r;
        r.system.security = QStringLiteral("False");
        // One key is set first, so a registry size still 1 afterwards shows nothing was written or
        // removed.
        r.system.registry["HKEY_CLASSES_ROOT\\.txt\\"] = QStringLiteral("TXTFile");
        const QString out = r.run(s, false);
        EXPECT_TRUE(out.startsWith(QStringLiteral("セキュリティが有効です。"))) << text(s) << text(out);
        EXPECT_EQ(r.user.boxes.size(), 1) << text(s);
        EXPECT_TRUE(r.library.calls.isEmpty()) << text(s);
        EXPECT_EQ(r.system.registry.size(), 1u) << text(s);
    }
    // Only f.txt remains: nothing was saved, copied, moved, renamed or deleted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("f.txt")});
    // Ungated forms still run: the clipboard form of コピー.
    LibraryRun c;
    c.system.security = QStringLiteral("False");
    EXPECT_EQ(text(c.run(QStringLiteral("「t」を　コピー\n貼り付けを表示"), false)), "t\n");
}

// The byte rules of EUC-JP and ISO-2022-JP against code page 932.
#include "script/core/families/JisCodes.h"

#include "common/Cp932.h"

#include <QString>

namespace lumi::jiscodes {

namespace {

// 〓 in code page 932 and in JIS X 0208 (row 2, cell 14).
constexpr unsigned char kGetaSjis[2] = {0x81, 0xAC};
constexpr unsigned char kGetaJis[2] = {0x22, 0x2E};

// Shift JIS pair → JIS X 0208 row and cell bytes (0x21–0x7E); false when
// the pair lies outside JIS X 0208.
bool sjisToJis(unsigned char s1, unsigned char s2, unsigned char& j1, unsigned char& j2) {
    // Shift JIS trail bytes run 0x40–0xFC without 0x7F; the lead byte is not checked here, and
    // both callers pass only bytes that cp932::isLeadByte accepts.
    if (s2 < 0x40 || s2 == 0x7F || s2 > 0xFC)
        return false;
    // Each lead byte covers two JIS rows. Leads from 0xE0 come after the 0xA0–0xDF gap, so
    // subtracting 0xC1 instead of 0x81 closes it: 0x9F gives row pair 30 and 0xE0 gives 31.
    int row = s1 >= 0xE0 ? s1 - 0xC1 : s1 - 0x81; // 0-based pair of rows
    int hi = row * 2 + 0x21;
    int lo;
    // Trail bytes 0x9F–0xFC stand for the second, even row of the pair: 0x82 0xA0 gives row pair
    // 1, hi 0x24, lo 0x22.
    if (s2 >= 0x9F) {
        ++hi;
        lo = s2 - 0x7E;
    } else {
        // Lower trail bytes are the odd row, and those above 0x7F shift by one more: 0x81 0x40
        // gives 0x21 0x21, and 0x81 0x80 gives 0x21 0x60.
        lo = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
    }
    // Leads past the JIS X 0208 rows fail here: 0xF0 gives hi 0x7F.
    if (hi < 0x21 || hi > 0x7E || lo < 0x21 || lo > 0x7E)
        return false;
    j1 = (unsigned char)hi;
    j2 = (unsigned char)lo;
    return true;
}

// The inverse of sjisToJis; it appends two bytes every time, and bytes outside 0x21–0x7E give the
// 〓 pair.
void jisToSjis(unsigned char j1, unsigned char j2, QByteArray& out) {
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) {
        out.append(char(kGetaSjis[0])).append(char(kGetaSjis[1]));
        return;
    }
    // Two rows share each lead byte, and leads past 0x9F jump over 0xA0–0xDF: j1 0x5F gives 0xA0,
    // which moves to 0xE0.
    int s1 = ((j1 - 0x21) >> 1) + 0x81;
    if (s1 > 0x9F)
        s1 += 0x40;
    int s2;
    // Odd rows use trail bytes 0x40–0x9E and step over 0x7F (j2 0x5F gives 0x7E, 0x60 gives 0x80);
    // even rows use 0x9F–0xFC.
    if (j1 & 1)
        s2 = j2 + (j2 >= 0x60 ? 0x20 : 0x1F);
    else
        s2 = j2 + 0x7E;
    out.append(char(s1)).append(char(s2));
}

bool isHalfKana(unsigned char b) {
    return b >= 0xA1 && b <= 0xDF;
}

QByteArrayView untilNul(QByteArrayView b) {
    const qsizetype nul = b.indexOf('\0');
    return nul < 0 ? b : b.first(nul);
}

} // namespace

QByteArray toEuc(QByteArrayView input) {
    const QByteArrayView s = untilNul(input);
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const auto b = (unsigned char)s[i];
        if (cp932::isLeadByte(b) && i + 1 < s.size()) {
            unsigned char j1, j2;
            if (!sjisToJis(b, (unsigned char)s[i + 1], j1, j2)) {
                j1 = kGetaJis[0];
                j2 = kGetaJis[1];
            }
            // Setting bit 7 on both JIS bytes gives the EUC-JP pair: 0x24 0x22 becomes 0xA4 0xA2.
            out.append(char(j1 | 0x80)).append(char(j2 | 0x80));
            ++i;
        } else if (isHalfKana(b)) {
            out.append(char(0x8E)).append(char(b));
        } else if (b != '\r') {
            out.append(char(b));
        }
    }
    return out;
}

QByteArray toJis(QByteArrayView input) {
    // Half-width katakana become full-width first: ISO-2022-JP has no
    // single-byte katakana.
    QString text = cp932::decode(untilNul(input));
    QString wide;
    // NFKC is applied only to U+FF61–U+FF9F, so other compatibility forms, such as full-width
    // letters, pass through unchanged.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F)
            wide += QString(c).normalized(QString::NormalizationForm_KC);
        else
            wide += c;
    }
    // Voiced marks written apart combine with their kana (ｶﾞ → ガ).
    wide = wide.normalized(QString::NormalizationForm_C);
    const QByteArray s = cp932::encode(wide);
    QByteArray out;
    // Whether the last escape written selected JIS X 0208 (ESC $ B) rather than ASCII (ESC ( B).
    bool doubleMode = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const auto b = (unsigned char)s[i];
        if (cp932::isLeadByte(b) && i + 1 < s.size()) {
            if (!doubleMode) {
                out.append("\x1B$B");
                doubleMode = true;
            }
            unsigned char j1, j2;
            if (!sjisToJis(b, (unsigned char)s[i + 1], j1, j2)) {
                j1 = kGetaJis[0];
                j2 = kGetaJis[1];
            }
            out.append(char(j1)).append(char(j2));
            ++i;
        } else {
            // Text that begins with a single byte still opens with ESC ( B: "aあb" gives ESC ( B a
            // ESC $ B 0x24 0x22 ESC ( B b.
            if (doubleMode || i == 0) {
                out.append("\x1B(B");
                doubleMode = false;
            }
            out.append(char(b));
        }
    }
    if (doubleMode)
        out.append("\x1B(B");
    return out;
}

QByteArray fromEuc(QByteArrayView s, int maxSteps) {
    QByteArray out;
    int steps = 0;
    // Each pass of the loop counts as one step, whether it reads one, two or three bytes.
    for (qsizetype i = 0; i < s.size() && steps < maxSteps; ++steps) {
        const auto b = (unsigned char)s[i];
        if (b == 0)
            break;
        if (b == 0x8E && i + 1 < s.size() && isHalfKana((unsigned char)s[i + 1])) {
            out.append(s[i + 1]);
            i += 2;
        } else if (b == 0x8F && i + 2 < s.size()) {
            // JIS X 0212 has no place in code page 932.
            out.append(char(kGetaSjis[0])).append(char(kGetaSjis[1]));
            i += 3;
        } else if (b >= 0x80 && i + 1 < s.size()) {
            jisToSjis(b & 0x7F, (unsigned char)s[i + 1] & 0x7F, out);
            i += 2;
        } else if (b == '\n' || (b == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) {
            // A CR LF already there stays one line end.
            out.append("\r\n");
            i += b == '\r' ? 2 : 1;
        } else {
            // A lone CR is kept; a high byte with nothing after it is dropped.
            if (b < 0x80)
                out.append(char(b));
            ++i;
        }
    }
    return out;
}

QByteArray fromJis(QByteArrayView s, int maxSteps) {
    QByteArray out;
    bool doubleMode = false;
    int steps = 0;
    for (qsizetype i = 0; i < s.size() && steps < maxSteps; ++steps) {
        const auto b = (unsigned char)s[i];
        if (b == 0)
            break;
        if (b == 0x1B) {
            // ESC $ enters double-byte mode and any other escape leaves it. Three bytes are
            // skipped in every case, which is the length of ESC $ B and ESC ( B.
            doubleMode = i + 1 < s.size() && s[i + 1] == '$';
            i += 3;
            continue;
        }
        if (doubleMode) {
            if (b == '\r' || b == '\n') { // a line end leaves a broken double run
                if (b == '\n')
                    out.append("\r\n");
                ++i;
                continue;
            }
            if (i + 1 >= s.size())
                break;
            // The bytes are used as they are, so any byte outside 0x21–0x7E gives 〓.
            jisToSjis(b, (unsigned char)s[i + 1], out);
            i += 2;
        } else if (b == '\n' || (b == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) {
            out.append("\r\n");
            i += b == '\r' ? 2 : 1;
        } else {
            out.append(char(b));
            ++i;
        }
    }
    return out;
}

} // namespace lumi::jiscodes

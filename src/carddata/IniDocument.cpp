/*
 * Turns the bytes of an INI file into a list of lines, each keeping its own text and line end,
 * plus an index of section headers, and can give the same bytes back. parse removes a recognised
 * byte-order mark and turns UTF-16 into UTF-8, so one byte-based line parser serves every
 * encoding; parseLines then records each line's section, folded key and value offset. value and
 * set both look names up through foldName, findSection and findKey, so a write changes the line a
 * later read finds. set edits lines_ and then runs parseLines again over textBytes to rebuild the
 * indexes, and toBytes adds back the mark and the UTF-16 form.
 */
#include "carddata/IniDocument.h"

#include "common/Cp932.h"
#include "common/TextFile.h"

#include <QFileInfo>
#include <QHash>

namespace lumi {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(QByteArrayView b) {
    qsizetype s = 0, e = b.size();
    while (s < e && isBlank(b[s]))
        ++s;
    while (e > s && isBlank(b[e - 1]))
        --e;
    return b.sliced(s, e - s).toByteArray();
}

// ASCII letters in lower case. In code page 932 the second byte of a
// double-byte character may look like a letter and is left alone.
QByteArray foldCase(QByteArrayView b, bool doubleByte) {
    QByteArray out;
    out.reserve(b.size());
    for (qsizetype i = 0; i < b.size(); ++i) {
        auto c = static_cast<unsigned char>(b[i]);
        // A lead byte takes the next byte with it unchanged; a lead byte that is the last byte has
        // no partner and falls through as a single byte.
        if (doubleByte && cp932::isLeadByte(c) && i + 1 < b.size()) {
            out.append(b[i]);
            out.append(b[++i]);
        } else if (c >= 'A' && c <= 'Z') {
            out.append(char(c - 'A' + 'a'));
        } else {
            out.append(char(c));
        }
    }
    return out;
}

// The first "]" that is a character of its own, not the second byte of a
// double-byte character (UTF-8 never uses ASCII bytes inside a character).
qsizetype findCloseBracket(QByteArrayView b, qsizetype from, bool doubleByte) {
    for (qsizetype i = from; i < b.size(); ++i) {
        auto c = static_cast<unsigned char>(b[i]);
        // The trail byte is skipped, so a "]" that is the second half of a double-byte character
        // never closes a section name.
        if (doubleByte && cp932::isLeadByte(c)) {
            ++i;
            continue;
        }
        if (c == ']')
            return i;
    }
    return -1;
}

const QByteArray Utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray Utf16LEMark = QByteArrayLiteral("\xFF\xFE");
const QByteArray Utf16BEMark = QByteArrayLiteral("\xFE\xFF");

// Code page 932 has no mark, so toBytes writes none for it.
QByteArray markOf(IniDocument::Encoding e) {
    switch (e) {
    case IniDocument::Encoding::Utf8Bom:
        return Utf8Mark;
    case IniDocument::Encoding::Utf16LE:
        return Utf16LEMark;
    case IniDocument::Encoding::Utf16BE:
        return Utf16BEMark;
    default:
        return {};
    }
}

// UTF-16 text (without its mark) as UTF-8, when the bytes are whole UTF-16
// that comes back byte for byte; nullopt otherwise, and the file is then
// read as the bytes it is.
std::optional<QByteArray> utf16ToUtf8(QByteArrayView b, bool bigEndian) {
    // An odd byte count cannot be whole UTF-16 units; parse then keeps the Cp932 encoding and
    // reads the whole file, mark included, as bytes.
    if (b.size() % 2 != 0)
        return std::nullopt;
    QString text(b.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto hi = static_cast<unsigned char>(b[2 * i + (bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(b[2 * i + (bigEndian ? 1 : 0)]);
        text[i] = QChar(char16_t(hi << 8 | lo));
    }
    QByteArray utf8 = text.toUtf8();
    if (QString::fromUtf8(utf8) != text)
        return std::nullopt; // unpaired surrogates
    return utf8;
}

// Reverses utf16ToUtf8 for writing: each UTF-16 unit becomes two bytes in the file's order, so "A"
// gives 00 41 big-endian and 41 00 little-endian.
QByteArray utf8ToUtf16(const QByteArray& utf8, bool bigEndian) {
    const QString text = QString::fromUtf8(utf8);
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

// The line end starting at `at` (a CR or an LF) and its length.
QByteArray lineEndAt(const QByteArray& b, qsizetype at) {
    // CR LF is tested before CR CR LF, and a CR followed by anything else is a lone CR; for
    // "a\r\r\nb" the end at the first CR is three bytes long, so "b" starts the next line.
    if (b[at] == '\n')
        return QByteArrayLiteral("\n");
    if (at + 1 < b.size() && b[at + 1] == '\n')
        return QByteArrayLiteral("\r\n");
    if (at + 2 < b.size() && b[at + 1] == '\r' && b[at + 2] == '\n')
        return QByteArrayLiteral("\r\r\n");
    return QByteArrayLiteral("\r");
}

} // namespace

QByteArray IniDocument::encodeText(const QString& s) const {
    return doubleByte() ? cp932::encode(s) : s.toUtf8();
}

QString IniDocument::decodeText(QByteArrayView b) const {
    return doubleByte() ? cp932::decode(b) : QString::fromUtf8(b);
}

QByteArray IniDocument::foldName(QByteArrayView b) const {
    return foldCase(trimBlanks(b), doubleByte());
}

// A UTF-16 mark whose body does not convert leaves the encoding Cp932 and the text untouched, so
// the mark bytes stay in the first line and are written back as they were.
IniDocument IniDocument::parse(const QByteArray& bytes) {
    IniDocument doc;
    QByteArray text = bytes;
    if (bytes.startsWith(Utf8Mark)) {
        doc.encoding_ = Encoding::Utf8Bom;
        text = bytes.mid(Utf8Mark.size());
    } else if (bytes.startsWith(Utf16LEMark) || bytes.startsWith(Utf16BEMark)) {
        const bool big = bytes.startsWith(Utf16BEMark);
        if (auto utf8 = utf16ToUtf8(QByteArrayView(bytes).sliced(2), big)) {
            doc.encoding_ = big ? Encoding::Utf16BE : Encoding::Utf16LE;
            text = std::move(*utf8);
        }
    }
    doc.parseLines(text);
    return doc;
}

void IniDocument::parseLines(const QByteArray& bytes) {
    lines_.clear();
    sections_.clear();
    const bool dbcs = doubleByte();
    QHash<QByteArray, int> endCounts;
    qsizetype pos = 0;
    // Lines before the first header keep -1, and findKey only scans lines after a header, so such
    // key lines are never found.
    int current = -1;
    while (pos < bytes.size()) {
        qsizetype end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        Line line;
        line.text = bytes.mid(pos, end - pos);
        // Only lines that really end count toward the vote on the line end for new lines; a last
        // line without one adds nothing.
        if (end < bytes.size()) {
            line.eol = lineEndAt(bytes, end);
            ++endCounts[line.eol];
        }
        // eol is empty for the last line, so pos then reaches the end and the loop stops.
        pos = end + line.eol.size();
        qsizetype s = 0;
        while (s < line.text.size() && isBlank(line.text[s]))
            ++s;
        if (s < line.text.size() && line.text[s] == '[') {
            qsizetype close = findCloseBracket(line.text, s + 1, dbcs);
            QByteArrayView name = QByteArrayView(line.text).sliced(
                s + 1, (close < 0 ? line.text.size() : close) - s - 1);
            current = int(sections_.size());
            sections_.append({foldName(name), lines_.size()});
            line.isSection = true;
        } else if (s < line.text.size() && line.text[s] != ';') {
            qsizetype eq = line.text.indexOf('=', s);
            if (eq >= 0) {
                // The key stops at the first "=", so "a=b=c" has key "a" and value "b=c"; a line
                // without "=" stays keyless and is never matched.
                line.key = foldName(QByteArrayView(line.text).sliced(s, eq - s));
                line.valueStart = eq + 1;
            }
        }
        line.sectionIndex = current;
        lines_.append(std::move(line));
    }
    // New lines take the end most lines have; CR LF when none or tied.
    int best = endCounts.value(QByteArrayLiteral("\r\n"));
    // The strict comparison lets CR LF keep a tie; among the other ends the earlier one in this
    // list wins, so three LF lines and two CR LF lines give LF.
    newline_ = QByteArrayLiteral("\r\n");
    for (const QByteArray& e :
         {QByteArrayLiteral("\n"), QByteArrayLiteral("\r"), QByteArrayLiteral("\r\r\n")}) {
        if (endCounts.value(e) > best) {
            best = endCounts.value(e);
            newline_ = e;
        }
    }
}

std::optional<IniDocument> IniDocument::load(const QString& path) {
    // A missing file reports a size of 0 and passes on to readWholeFile, which decides whether it
    // can be read.
    if (QFileInfo(path).size() > MaxFileBytes)
        return std::nullopt;
    auto bytes = readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return parse(*bytes);
}

// Names are compared already folded, and the scan stops at the first match, so a later duplicate
// section is never used.
int IniDocument::findSection(const QByteArray& name) const {
    for (qsizetype i = 0; i < sections_.size(); ++i)
        if (sections_[i].name == name)
            return int(i);
    return -1;
}

// The section index must be valid. The scan stops at the first line of another section, and an
// empty key never matches, so a line such as "=x" cannot be found.
qsizetype IniDocument::findKey(int section, const QByteArray& key) const {
    if (key.isEmpty())
        return -1;
    for (qsizetype i = sections_[section].headerLine + 1; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.sectionIndex != section)
            break;
        if (l.valueStart >= 0 && l.key == key)
            return i;
    }
    return -1;
}

bool IniDocument::hasSection(const QString& section) const {
    return findSection(foldName(encodeText(section))) >= 0;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
    int s = findSection(foldName(encodeText(section)));
    if (s < 0)
        return std::nullopt;
    qsizetype k = findKey(s, foldName(encodeText(key)));
    if (k < 0)
        return std::nullopt;
    const Line& l = lines_[k];
    // Blanks are trimmed before the quote test, so in  name = "Deck A"  the quotes are still the
    // outer pair and the value is Deck A.
    QByteArray v = trimBlanks(QByteArrayView(l.text).sliced(l.valueStart));
    // One pair of matching quotes, double or single, is taken off.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    // The NUL cut comes after the quotes are removed, so a closing quote after a NUL still pairs
    // with the opening one.
    qsizetype nul = v.indexOf('\0');
    if (nul >= 0)
        v.truncate(nul);
    // Cutting at a character boundary keeps a double-byte character whole even when its two bytes
    // would straddle byte 255.
    if (doubleByte())
        return cp932::decode(cp932::cutAtCharBoundary(v, MaxValueBytes));
    // A Unicode file's value is cut where its code page 932 form would be.
    const QString text = QString::fromUtf8(v);
    // Each character, a surrogate pair counting as one, is weighed at its code page 932 length;
    // for 200 ASCII characters followed by double-byte ones, 27 of them reach 254 bytes and the
    // next would make 256, so 227 characters come back.
    qsizetype bytes = 0, i = 0;
    while (i < text.size()) {
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qsizetype add = cp932::encode(QStringView(text).sliced(i, width)).size();
        if (bytes + add > MaxValueBytes)
            break;
        bytes += add;
        i += width;
    }
    return text.left(i);
}

QString IniDocument::get(const QString& section, const QString& key) const {
    return value(section, key).value_or(QString());
}

// Each rule keeps a written line parsing back as the same name: "=" would split the key, a leading
// "[" would make a header, a leading ";" a comment, and "]" would end the section name.
bool IniDocument::isWritableName(const QString& section, const QString& key) {
    const QString k = key.trimmed();
    const QString sec = section.trimmed();
    auto hasBreak = [](const QString& s) {
        return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(u'\0'));
    };
    return !k.isEmpty() && !sec.isEmpty() && !hasBreak(k) && !hasBreak(sec) && !k.contains(u'=') &&
           !k.startsWith(u'[') && !k.startsWith(u';') && !sec.contains(u']');
}

// The key is written trimmed but in the caller's letter case, and an existing key line is replaced
// whole, so its spacing, quotes and spelling give way while its line end stays.
bool IniDocument::set(const QString& section, const QString& key, const QString& value) {
    if (!isWritableName(section, key))
        return false;
    QString clean = value;
    qsizetype nul = clean.indexOf(QChar(u'\0'));
    if (nul >= 0)
        clean.truncate(nul);
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray keyBytes = trimBlanks(encodeText(key));
    const QByteArray newText = keyBytes + '=' + encodeText(clean);
    const QByteArray eol = newline_;

    int s = findSection(foldName(encodeText(section)));
    if (s >= 0) {
        qsizetype k = findKey(s, foldName(keyBytes));
        if (k >= 0) {
            lines_[k].text = newText;
        } else {
            // After the section's last line with content, so that blank lines
            // separating it from the next section stay where they were.
            qsizetype after = sections_[s].headerLine;
            for (qsizetype i = after + 1; i < lines_.size() && lines_[i].sectionIndex == s; ++i)
                if (!trimBlanks(lines_[i].text).isEmpty())
                    after = i;
            // A last line of the file without an end gets one, so the inserted key line starts on
            // a line of its own.
            if (lines_[after].eol.isEmpty())
                lines_[after].eol = eol;
            Line l;
            l.text = newText;
            l.eol = eol;
            lines_.insert(after + 1, l);
        }
    } else {
        // The same for a new section at the end of a file whose last line has no end.
        if (!lines_.isEmpty() && lines_.back().eol.isEmpty())
            lines_.back().eol = eol;
        Line header;
        header.text = '[' + trimBlanks(encodeText(section)) + ']';
        header.eol = eol;
        Line l;
        l.text = newText;
        l.eol = eol;
        lines_.append(header);
        lines_.append(l);
    }
    // Index the lines again; the encoding and the line end for new lines
    // stay those of the file as it was read.
    const QByteArray eolKept = newline_;
    parseLines(textBytes());
    newline_ = eolKept;
    return true;
}

// Unchanged lines give back exactly the bytes parseLines read, because each keeps its text and end
// separately.
QByteArray IniDocument::textBytes() const {
    QByteArray out;
    for (const Line& l : lines_) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

QByteArray IniDocument::toBytes() const {
    switch (encoding_) {
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        // UTF-16 files are held as UTF-8 text and turned back here, after their mark.
        return markOf(encoding_) + utf8ToUtf16(textBytes(), encoding_ == Encoding::Utf16BE);
    default:
        return markOf(encoding_) + textBytes();
    }
}

} // namespace lumi

/*
 * Builds and reads programs that carry a script and attached files after the end of their
 * executable image. PackProgram copies an engine up to the end that ImageEnd finds from its PE or
 * ELF headers. For each attached file it then appends a "//FILE:name,length/\" header, the file's
 * bytes and "/END/", and finally "INFO:", the script as reversed hex digits and a NUL;
 * BuildTrailer writes the same layout from text. LoadExe goes the other way: it finds the image
 * end of a program file, hands the bytes after it to ParseTrailer, writes each attached file into
 * a folder under its bare name and returns the decoded script. Header fields are read through
 * Reader, so a read past the end of the bytes gives 0 rather than reading out of range.
 */
#include "script/sys/PackagedScript.h"

#include "common/Cp932.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace lumi::packaged {
namespace {

// The trailer's markers: FileMarker opens an attached file's header, HeaderEnd closes its
// "name,length" header, EndMarker follows the file's bytes, and InfoMarker opens the script
// record, which runs to a NUL.
const QByteArray FileMarker = QByteArrayLiteral("//FILE:");
const QByteArray HeaderEnd = QByteArrayLiteral("/\\");
const QByteArray EndMarker = QByteArrayLiteral("/END/");
const QByteArray InfoMarker = QByteArrayLiteral("INFO:");

// Little helpers that read fixed-width numbers and refuse to read past the
// end, so a truncated or hostile file only ever yields "no image".
struct Reader {
    QByteArrayView bytes;
    bool bigEndian = false;

    // Written as width <= size - offset rather than offset + width <= size, so a huge offset from
    // a hostile header cannot overflow; an offset equal to the size with width 0 passes.
    bool has(qint64 offset, qint64 width) const {
        return offset >= 0 && width >= 0 && offset <= bytes.size() &&
               width <= bytes.size() - offset;
    }
    // Assembles width bytes, most significant first; little-endian walks from the last byte down,
    // so bytes 01 02 read with width 2 give 0x0201, and big-endian gives 0x0102. A failed read
    // returns 0 and sets ok to false but never sets it back to true, so callers can check once
    // after several reads.
    quint64 read(qint64 offset, int width, bool& ok) const {
        if (!has(offset, width)) {
            ok = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < width; ++i) {
            const quint64 b = quint8(bytes[offset + (bigEndian ? i : width - 1 - i)]);
            v = (v << 8) | b;
        }
        return v;
    }
};

// Returns the end of the last section's raw data, which is where data appended after a 32-bit PE
// image begins, or 0 when a signature or field can't be read. h is the header offset stored at 60,
// and n is the section count at h + 6.
qint64 PeImageEnd(QByteArrayView image) {
    Reader r{image, false};
    bool ok = true;
    if (r.read(0, 2, ok) != 23117 || !ok) // "MZ"
        return 0;
    const qint64 h = qint64(r.read(60, 2, ok));
    if (!ok || r.read(h, 2, ok) != 17744 || !ok) // "PE"
        return 0;
    const qint64 n = qint64(r.read(h + 6, 2, ok));
    if (!ok)
        return 0;
    // The last entry of the section table, for the 224-byte optional
    // header of 32-bit images: its raw-data size and raw-data offset.
    const quint64 rawSize = r.read(h + 224 + 40 * n, 4, ok);
    const quint64 rawOffset = r.read(h + 228 + 40 * n, 4, ok);
    if (!ok)
        return 0;
    // Both fields are 32-bit, so the sum cannot overflow; it may still lie past the end of the
    // file, which callers check.
    return qint64(rawSize + rawOffset);
}

// The end is the largest of the section header table's end and each section's offset plus size,
// skipping sections with no file contents; without a section table it uses the program header
// table and each segment's file size. Byte 4 picks 32- or 64-bit fields and byte 5 picks little or
// big endian; any other value gives 0.
qint64 ElfImageEnd(QByteArrayView image) {
    if (image.size() < 16 || image[0] != '\x7f' || image[1] != 'E' || image[2] != 'L' ||
        image[3] != 'F')
        return 0;
    const int cls = image[4];
    const int data = image[5];
    if ((cls != 1 && cls != 2) || (data != 1 && data != 2))
        return 0;
    Reader r{image, data == 2};
    const bool is64 = cls == 2;
    const int word = is64 ? 8 : 4;
    bool ok = true;
    const quint64 shoff = r.read(is64 ? 0x28 : 0x20, word, ok);
    const quint64 shentsize = r.read(is64 ? 0x3A : 0x2E, 2, ok);
    quint64 shnum = r.read(is64 ? 0x3C : 0x30, 2, ok);
    if (!ok)
        return 0;
    // Values above a quarter of the qint64 range count as impossible: sum returns 0 for them,
    // which std::max then ignores, and two values under the limit add without overflow.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max() / 4);
    auto sum = [&](quint64 a, quint64 b) -> quint64 { return a > limit || b > limit ? 0 : a + b; };

    quint64 end = 0;
    if (shoff != 0 && shentsize != 0) {
        if (shoff > limit) // past any file, and the field places below would overflow
            return 0;
        if (shnum == 0) // more sections than the header field holds
            shnum = r.read(qint64(shoff) + (is64 ? 0x20 : 0x14), word, ok);
        // Caps the count at 1048576 entries; with shentsize at most 65535, the product and each
        // entry offset stay far from overflow and the loop stays bounded.
        if (!ok || shnum > 65536 * 16)
            return 0;
        const quint64 tableEnd = sum(shoff, shnum * shentsize);
        if (tableEnd == 0)
            return 0;
        end = tableEnd;
        for (quint64 i = 0; i < shnum; ++i) {
            // An entry lying past the end of the bytes makes the read fail, so the whole image
            // gives 0.
            const qint64 at = qint64(shoff + i * shentsize);
            const quint64 type = r.read(at + 4, 4, ok);
            const quint64 offset = r.read(at + (is64 ? 0x18 : 0x10), word, ok);
            const quint64 size = r.read(at + (is64 ? 0x20 : 0x14), word, ok);
            if (!ok)
                return 0;
            if (type == 8) // SHT_NOBITS: takes no room in the file
                continue;
            end = std::max(end, sum(offset, size));
        }
        return qint64(end);
    }
    // No section table (a fully stripped image): the loadable segments.
    const quint64 phoff = r.read(is64 ? 0x20 : 0x1C, word, ok);
    const quint64 phentsize = r.read(is64 ? 0x36 : 0x2A, 2, ok);
    const quint64 phnum = r.read(is64 ? 0x38 : 0x2C, 2, ok);
    if (!ok || phoff == 0 || phentsize == 0 || phoff > limit)
        return 0;
    // The table's own end is the starting value, so the result reaches at least past the program
    // headers even when every segment ends earlier.
    end = sum(phoff, phnum * phentsize);
    for (quint64 i = 0; i < phnum; ++i) {
        const qint64 at = qint64(phoff + i * phentsize);
        const quint64 offset = r.read(at + (is64 ? 0x08 : 0x04), word, ok);
        const quint64 size = r.read(at + (is64 ? 0x20 : 0x10), word, ok);
        if (!ok)
            return 0;
        end = std::max(end, sum(offset, size));
    }
    return qint64(end);
}

// Gives -1 for any character that is not a hex digit, which ends decoding in DecodeScriptRecord.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The leading decimal number of a text, as the length field is read.
qint64 LeadingNumber(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    qint64 v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i] - '0');
        // Stops once the value passes 2^40, so a long run of digits cannot overflow; the value
        // returned is then just above 2^40, and ParseTrailer clips it to the bytes present.
        if (v > (qint64(1) << 40))
            break;
        ++i;
    }
    return v;
}

// Writes each byte as two upper-case hex digits, keeping a double-byte character's lead and trail
// bytes together, then reverses the whole digit string. Example: bytes 41 42 give "4142", stored
// as "2414"; DecodeScriptRecord reverses it back before reading.
QByteArray EncodeBytes(QByteArrayView bytes) {
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = quint8(bytes[i]);
        out.append(digits[b >> 4]);
        out.append(digits[b & 15]);
        // A lead byte that is the last byte has no trail byte and is written alone as two digits.
        if (cp932::isLeadByte(b) && i + 1 < bytes.size()) {
            const auto t = quint8(bytes[++i]);
            out.append(digits[t >> 4]);
            out.append(digits[t & 15]);
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// The part of a stored name after its last folder separator; names that
// would leave the target folder are refused.
QString BareName(const QString& stored) {
    // Both separators are stripped in turn, so "a\b/c" gives "c"; a name ending in a separator
    // gives an empty string, which LoadExe skips as well.
    QString name = stored.mid(stored.lastIndexOf(QLatin1Char('\\')) + 1);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

} // namespace

// Returns 0 when the bytes are neither a readable PE nor ELF image; anything not starting with
// "MZ" is tried as ELF.
qint64 ImageEnd(QByteArrayView image) {
    if (image.size() >= 2 && image[0] == 'M' && image[1] == 'Z')
        return PeImageEnd(image);
    return ElfImageEnd(image);
}

// Reverses the digits, then reads two digits per byte, or four when the first digit marks a
// double-byte lead byte. Reading stops quietly at the first non-hex digit or at a unit cut short,
// and keeps what was decoded. Example: "0A28" reverses to "82A0", whose first digit 8 takes all
// four as bytes 82 A0. Each byte 04 then becomes CR LF before the CP932 decode.
QString DecodeScriptRecord(QByteArrayView digits) {
    QByteArray forward(digits.data(), digits.size());
    std::reverse(forward.begin(), forward.end());
    QByteArray bytes;
    bytes.reserve(forward.size() / 2);
    qsizetype i = 0;
    while (i < forward.size()) {
        const int first = HexValue(forward[i]);
        if (first < 0)
            break;
        // A lead byte of a double-byte character starts with 8, 9, E or F.
        // Only 8 and 9 were once recognised, which garbled every character
        // whose lead byte is E0 or above; four digits are taken for those too.
        const int width = (first == 8 || first == 9 || first >= 14) ? 4 : 2;
        if (i + width > forward.size())
            break;
        int v[4] = {0, 0, 0, 0};
        bool good = true;
        for (int k = 0; k < width; ++k) {
            v[k] = HexValue(forward[i + k]);
            good = good && v[k] >= 0;
        }
        if (!good)
            break;
        bytes.append(char(v[0] * 16 + v[1]));
        if (width == 4)
            bytes.append(char(v[2] * 16 + v[3]));
        i += width;
    }
    bytes.replace('\x04', QByteArrayLiteral("\r\n"));
    return cp932::decode(bytes);
}

// The inverse of DecodeScriptRecord: CR LF pairs become byte 04 before hex encoding, so decoding
// gives back the same line ends.
QByteArray EncodeScriptRecord(const QString& script) {
    QByteArray bytes = cp932::encode(script);
    bytes.replace(QByteArrayLiteral("\r\n"), QByteArrayLiteral("\x04"));
    return EncodeBytes(bytes);
}

// Walks the trailer, taking whichever of the next file marker and info marker comes first. A
// file's content is the header's length in bytes, clipped to what remains, so content may hold any
// marker, and the search for the end marker starts after it. The info record ends the walk, so
// markers after it are ignored; a missing header end or end marker also stops the walk, keeping
// the files read so far.
Trailer ParseTrailer(QByteArrayView trailer) {
    Trailer out;
    qsizetype pos = 0;
    while (pos < trailer.size()) {
        const qsizetype file = trailer.indexOf(FileMarker, pos);
        const qsizetype info = trailer.indexOf(InfoMarker, pos);
        if (file >= 0 && (info < 0 || file < info)) {
            const qsizetype headerStart = file + FileMarker.size();
            const qsizetype headerEnd = trailer.indexOf(HeaderEnd, headerStart);
            if (headerEnd < 0)
                break;
            const QByteArrayView header = trailer.sliced(headerStart, headerEnd - headerStart);
            const qsizetype comma = header.indexOf(',');
            const QByteArrayView name = comma < 0 ? header : header.first(comma);
            // With no comma the length is 0 and the file is stored empty.
            const qint64 length = comma < 0 ? 0 : LeadingNumber(header.sliced(comma + 1));
            const qsizetype contentStart = headerEnd + HeaderEnd.size();
            const qsizetype available = trailer.size() - contentStart;
            const qsizetype take = qsizetype(std::min<qint64>(length, available));
            out.files.append(
                AttachedFile{cp932::decode(name), QByteArray(trailer.data() + contentStart, take)});
            const qsizetype contentEnd = contentStart + take;
            const qsizetype end = trailer.indexOf(EndMarker, contentEnd);
            if (end < 0)
                break;
            pos = end + EndMarker.size();
            continue;
        }
        if (info >= 0) {
            const qsizetype start = info + InfoMarker.size();
            qsizetype nul = trailer.indexOf('\0', start);
            if (nul < 0)
                nul = trailer.size();
            // Without a NUL the record runs to the end of the trailer.
            out.script = DecodeScriptRecord(trailer.sliced(start, nul - start));
            out.hasScript = true;
        }
        break;
    }
    return out;
}

// Lays out the same trailer PackProgram appends, except that the script goes through CP932
// encoding of text rather than its file bytes; ParseTrailer reads either form.
QByteArray BuildTrailer(const QList<AttachedFile>& files, const QString& script) {
    QByteArray out;
    for (const AttachedFile& f : files) {
        out += FileMarker;
        out += cp932::encode(f.name);
        out += ',';
        out += QByteArray::number(f.content.size());
        out += HeaderEnd;
        out += f.content;
        out += EndMarker;
    }
    out += InfoMarker;
    out += EncodeScriptRecord(script);
    out += '\0';
    return out;
}

QString ImageEndFailureMessage(const QString& programPath) {
    return QStringLiteral("実行ファイルサイズの取得に失敗しました。") + QStringLiteral("\r\r") +
           QStringLiteral("添付されたファイルを展開できません。") + QStringLiteral("\r\n") +
           programPath;
}

// Returns with imageEndFound false when the file can't be opened or ImageEnd finds nothing. It
// returns with imageEndFound true but no files or script when nothing follows the image. Files
// that fail to open or to write completely are left out of extractedFiles, and a later file with
// the same bare name overwrites the earlier one on disk.
LoadResult LoadExe(const QString& programPath, const QString& tempFolder) {
    LoadResult result;
    QFile program(programPath);
    if (!program.open(QIODevice::ReadOnly))
        return result;
    const qint64 size = program.size();
    // Mapping keeps memory flat however large the program file is.
    uchar* mapped = size > 0 ? program.map(0, size) : nullptr;
    QByteArray copy;
    QByteArrayView bytes;
    if (mapped) {
        bytes = QByteArrayView(reinterpret_cast<const char*>(mapped), size);
    } else {
        // Falls back to reading the whole file when mapping fails or the file is empty; copy must
        // outlive bytes, which views it.
        copy = program.readAll();
        bytes = copy;
    }
    const qint64 end = ImageEnd(bytes);
    if (end <= 0)
        return result;
    result.imageEndFound = true;
    if (end >= bytes.size())
        return result;
    // ParseTrailer copies names and contents into its own strings, so nothing in trailer refers to
    // the mapped memory.
    const Trailer trailer = ParseTrailer(bytes.sliced(end));
    for (const AttachedFile& f : trailer.files) {
        const QString name = BareName(f.name);
        if (name.isEmpty())
            continue;
        const QString target = QDir(tempFolder).filePath(name);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        if (out.write(f.content) == f.content.size())
            result.extractedFiles.append(target);
    }
    result.script = trailer.script;
    return result;
}

// Fails with a message at the first file that can't be read, or when the engine has no usable
// image end. The engine is cut at its image end, so a trailer the engine already carries is
// dropped rather than stacked. Attached files are stored by file name only, in the order given.
WriteResult PackProgram(const QString& enginePath, const QString& scriptPath,
                        const QStringList& attachPaths, const QString& outPath) {
    const std::optional<QByteArray> engine = readWholeFile(enginePath);
    if (!engine)
        return {false, QStringLiteral("cannot read the engine program %1").arg(enginePath)};
    const qint64 end = ImageEnd(*engine);
    if (end <= 0 || end > engine->size())
        return {false, QStringLiteral("%1 is not an executable image").arg(enginePath)};
    const std::optional<QByteArray> script = readWholeFile(scriptPath);
    if (!script)
        return {false, QStringLiteral("cannot read the script %1").arg(scriptPath)};

    QByteArray out = engine->first(end);
    for (const QString& path : attachPaths) {
        const std::optional<QByteArray> content = readWholeFile(path);
        if (!content)
            return {false, QStringLiteral("cannot read the attached file %1").arg(path)};
        out += FileMarker;
        out += cp932::encode(QFileInfo(path).fileName());
        out += ',';
        out += QByteArray::number(content->size());
        out += HeaderEnd;
        out += *content;
        out += EndMarker;
    }
    // The script goes in as its own bytes, so nothing is lost to a round
    // trip through text.
    QByteArray scriptBytes = *script;
    scriptBytes.replace(QByteArrayLiteral("\r\n"), QByteArrayLiteral("\x04"));
    out += InfoMarker;
    out += EncodeBytes(scriptBytes);
    out += '\0';

    // On success, execute permission for owner, group and others and read permission for the owner
    // are added to what the file already has.
    WriteResult w = writeWholeFile(outPath, out);
    if (w.ok)
        QFile::setPermissions(outPath, QFile::permissions(outPath) | QFile::ExeOwner |
                                           QFile::ExeGroup | QFile::ExeOther | QFile::ReadOwner);
    return w;
}

} // namespace lumi::packaged

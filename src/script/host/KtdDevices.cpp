// The special objects プリンタ (the engine's printer) and ドライブ (a
// mounted volume; on this platform a drive letter names the root volume and
// a path after ドライブ the volume holding it).
#include "script/core/KtdText.h"
#include "script/host/KtdWindowHost.h"

#include <QStorageInfo>
#ifdef KTD_HAVE_PRINTING
#include <QPrinterInfo>
#endif

namespace lumi {

using namespace ktdtext;

namespace {

// Paper words and the numeric paper codes kept in printer_.paper.
struct PaperName {
    const char16_t* name;
    int number;
};
constexpr PaperName kPapers[] = {{u"レター", 1}, {u"A3", 8},  {u"A4", 9},
                                 {u"A5", 11},    {u"B4", 12}, {u"B5", 13}};

} // namespace

// Every path returns a string: the value on get, and an empty string on set or after error 102 for
// an unknown word.
std::optional<QString> KtdWindowHost::printerProperty(KtdContext& k, bool get, const QString& word,
                                                      const QString& value) {
    const QString v = toNarrow(trimSpaces(value));
    if (word == QStringLiteral("用紙方向")) {
        if (get)
            return printer_.orientation == 2 ? QStringLiteral("横") : QStringLiteral("縦");
        // 縦 stores 1, 横 stores 2, and other text stores its number. A get answers 横 only for 2, so
        // any other stored value reads as 縦.
        printer_.orientation = v == QStringLiteral("縦")   ? 1
                               : v == QStringLiteral("横") ? 2
                                                          : int(toNumber(v));
        return QString();
    }
    if (word == QStringLiteral("用紙サイズ")) {
        if (get) {
            // A known code reads back as its name, for example 9 as "A4". Any other code, such as
            // 70, reads back as "70".
            for (const PaperName& p : kPapers)
                if (p.number == printer_.paper)
                    return QString::fromUtf16(p.name);
            return QString::number(printer_.paper);
        }
        for (const PaperName& p : kPapers)
            if (v == QString::fromUtf16(p.name) || trimSpaces(value) == QString::fromUtf16(p.name)) {
                printer_.paper = p.number;
                return QString();
            }
        // Text that is no paper name is taken as a code number.
        printer_.paper = int(toNumber(v));
        return QString();
    }
    if (word == QStringLiteral("モノクロ")) {
        if (get)
            return printer_.colourMode == 1 ? QStringLiteral("1") : QStringLiteral("0");
        const QString w = trimSpaces(value);
        printer_.colourMode = w == QStringLiteral("カラー")     ? 2
                              : w == QStringLiteral("モノクロ") ? 1
                                                                 : int(toNumber(v));
        return QString();
    }
    // These three words can only be read; setting them ends in error 102.
    if (get && (word == QStringLiteral("プリンタ名") || word == QStringLiteral("ポート") ||
                word == QStringLiteral("一覧"))) {
        QStringList names;
#ifdef KTD_HAVE_PRINTING
        names = QPrinterInfo::availablePrinterNames();
        const QString current = QPrinterInfo::defaultPrinterName();
#else
        const QString current;
#endif
        if (word == QStringLiteral("一覧"))
            return names.join(u',');
        // Without a printer, printing goes into a PDF file.
        if (word == QStringLiteral("ポート"))
            return current.isEmpty() ? QStringLiteral("FILE:") : current;
        return current.isEmpty() ? QStringLiteral("PDF") : current;
    }
    k.showError(102, 48, word);
    return QString();
}

std::optional<QString> KtdWindowHost::driveProperty(KtdContext& k, const QString& drive,
                                                    const QString& word) {
    const QString where = trimSpaces(drive);
    // Only a text starting with '/' names a path; a drive letter or anything else means the root
    // volume.
    const QStorageInfo volume(where.startsWith(u'/') ? where : QStringLiteral("/"));
    if (word == QStringLiteral("合計サイズ") || word == QStringLiteral("合計容量"))
        return QString::number(volume.bytesTotal());
    if (word == QStringLiteral("空き容量") || word == QStringLiteral("空き領域"))
        return QString::number(volume.bytesAvailable());
    if (word == QStringLiteral("ボリュームラベル"))
        return volume.name();
    if (word == QStringLiteral("種類")) {
        const QByteArray type = volume.fileSystemType();
        // Network file systems are told apart by type prefix, and removable ones by mount point
        // under /media or /run/media.
        if (type.startsWith("nfs") || type.startsWith("cifs") || type.startsWith("smb"))
            return QStringLiteral("3"); // network
        if (volume.rootPath().startsWith(QLatin1String("/media/")) ||
            volume.rootPath().startsWith(QLatin1String("/run/media/")))
            return QStringLiteral("1"); // removable
        return QStringLiteral("2");     // fixed
    }
    if (word == QStringLiteral("状態"))
        return volume.isReady() ? QStringLiteral("True") : QStringLiteral("False");
    if (word == QStringLiteral("ファイルシステム"))
        return QString::fromLatin1(volume.fileSystemType());
    if (word == QStringLiteral("ドライブ名"))
        return volume.rootPath();
    k.showError(102, 48, word);
    return QString();
}

} // namespace lumi

// Archiver command lines on libarchive.
#include "script/sys/Archiver.h"

#include "common/Cp932.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace lumi::archiver {

namespace {

// archive_read_free and archive_write_free are different calls, so a reader and a writer each
// carry their own deleter; with these, every early return in extract and pack releases its handle
// or entry.
struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using Reader = std::unique_ptr<archive, ReadCloser>;
using Writer = std::unique_ptr<archive, WriteCloser>;
using Entry = std::unique_ptr<archive_entry, EntryFree>;

// The last error text libarchive holds on a handle, or a general text when it holds none; callers
// take it as `reason` right after the call on that handle fails.
QString errorOf(archive* a) {
    const char* s = archive_error_string(a);
    return s ? QString::fromUtf8(s) : QStringLiteral("archive error");
}

// Splits a command line into words; quoted words keep their spaces and
// may be empty. `rest` receives the text after word `stopAfter`.
QStringList words(const QString& line, int stopAfter, QString* rest) {
    QStringList out;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i].isSpace())
            ++i;
        if (i >= line.size())
            break;
        QString w;
        // A quoted word runs to the next quote, or to the end of the line when none follows.
        // Example: `x "a b" c` gives x, a b and c, and `""` gives one empty word.
        if (line[i] == u'"') {
            const qsizetype end = line.indexOf(u'"', i + 1);
            w = line.mid(i + 1, (end < 0 ? line.size() : end) - i - 1);
            i = end < 0 ? line.size() : end + 1;
        } else {
            const qsizetype start = i;
            while (i < line.size() && !line[i].isSpace())
                ++i;
            w = line.mid(start, i - start);
        }
        out << w;
        // With stopAfter -1 the count never matches, so every word is returned. Otherwise the scan
        // stops at that word and the rest of the line comes back unsplit: stopAfter 2 on `X
        // "a.zip" my dir` gives X and a.zip, with rest "my dir".
        if (out.size() == stopAfter && rest) {
            *rest = line.mid(i).trimmed();
            return out;
        }
    }
    return out;
}

// Opens an archive for reading, its entry names in code page 932 unless
// marked as UTF-8.
Reader openReader(const QString& path, QString& reason) {
    Reader r(archive_read_new());
    // Every filter and format is enabled, so the kind of archive is found from its data, not from
    // its extension.
    archive_read_support_filter_all(r.get());
    archive_read_support_format_all(r.get());
    archive_read_set_options(r.get(), "zip:hdrcharset=CP932,lha:hdrcharset=CP932");
    // 64 KiB is the block size the file is read in. On failure the error text is taken before r
    // goes out of scope and frees the handle, and the null Reader tells the caller to stop.
    if (archive_read_open_filename(r.get(), QFile::encodeName(path).constData(), 64 * 1024) !=
        ARCHIVE_OK) {
        reason = errorOf(r.get());
        return nullptr;
    }
    return r;
}

QString entryName(archive_entry* e) {
    // The UTF-8 form is preferred; when libarchive has none, the raw bytes are read in the local
    // 8-bit encoding.
    if (const char* u = archive_entry_pathname_utf8(e))
        return QString::fromUtf8(u);
    const char* m = archive_entry_pathname(e);
    return m ? QString::fromLocal8Bit(m) : QString();
}

// A name inside an archive, made safe to join to a destination: relative,
// without "..", with "/" separators.
std::optional<QString> safeRelative(QString name) {
    // Backslashes become slashes first, so the checks below also catch Windows-style names.
    // Example: `..\evil` becomes `../evil` and is refused, while `./a/b` becomes `a/b`.
    name.replace(u'\\', u'/');
    while (name.startsWith(QLatin1String("./")))
        name.remove(0, 2);
    // Refuses empty names, rooted names and drive names such as `C:/x`, caught by a colon as the
    // second character.
    if (name.isEmpty() || name.startsWith(u'/') || (name.size() > 1 && name[1] == u':'))
        return std::nullopt;
    // Each part is checked on its own, so `a/../../b` is refused even though it could be
    // normalised, while a part such as `a..b` is kept.
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts))
        if (part == QStringLiteral(".."))
            return std::nullopt;
    return name;
}

// Returns 0 on success, or 1 with `reason` at the first failure; files already written by then
// stay where they are.
int extract(const QString& archivePath, const QString& destination, QString& reason) {
    // Checking first gives the usual not-found text for a missing archive instead of libarchive's
    // own message.
    if (!QFileInfo(archivePath).isFile()) {
        reason = QString::fromLocal8Bit(std::strerror(ENOENT));
        return 1;
    }
    Reader r = openReader(archivePath, reason);
    if (!r)
        return 1;
    // An empty destination means the current folder.
    const QDir dest(destination.isEmpty() ? QStringLiteral(".") : destination);
    if (!QDir().mkpath(dest.absolutePath())) {
        reason = QString::fromLocal8Bit(std::strerror(EACCES));
        return 1;
    }
    archive_entry* e = nullptr;
    for (;;) {
        const int status = archive_read_next_header(r.get(), &e);
        if (status == ARCHIVE_EOF)
            break;
        // ARCHIVE_WARN and better pass, so a warning on one header does not stop the unpacking;
        // only a worse status fails.
        if (status < ARCHIVE_WARN) {
            reason = errorOf(r.get());
            return 1;
        }
        const std::optional<QString> name = safeRelative(entryName(e));
        if (!name) // an entry that would land outside the destination
            continue;
        const QString target = dest.absoluteFilePath(*name);
        const mode_t type = archive_entry_filetype(e);
        // Folder entries are made even when empty, and no time is set on them.
        if (type == AE_IFDIR) {
            QDir().mkpath(target);
            continue;
        }
        if (type != AE_IFREG)
            continue; // links and devices are not made
        // Never write through a link that an earlier entry or the folder put there.
        if (QFileInfo(target).isSymLink())
            QFile::remove(target);
        // Parents are made here as well, because an archive may list a file before its folder
        // entry, or without one.
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed
        // entry leaves any earlier file of that name as it was.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly)) {
            reason = out.errorString();
            return 1;
        }
        char buffer[64 * 1024];
        for (;;) {
            // archive_read_data returns 0 at the end of this entry's data and a negative count on
            // error.
            const la_ssize_t n = archive_read_data(r.get(), buffer, sizeof buffer);
            if (n < 0) {
                reason = errorOf(r.get());
                out.cancelWriting();
                return 1;
            }
            if (n == 0)
                break;
            if (out.write(buffer, n) != n) {
                reason = out.errorString();
                out.cancelWriting();
                return 1;
            }
        }
        if (!out.commit()) {
            reason = out.errorString();
            return 1;
        }
        // The time is set only once the file is in place under its name; if the file cannot be
        // opened, the entry still counts as written.
        const time_t mtime = archive_entry_mtime(e);
        if (archive_entry_mtime_is_set(e)) {
            QFile f(target);
            if (f.open(QIODevice::ReadWrite))
                f.setFileTime(QDateTime::fromSecsSinceEpoch(mtime),
                              QFileDevice::FileModificationTime);
        }
    }
    return 0;
}

// The files a name stands for, as (path on disk, name in the archive).
void collect(const QDir& base, const QString& name, QList<QPair<QString, QString>>& out) {
    // Example: base /b with name `docs\*.txt` gives parent `docs` and pattern `*.txt`, and each
    // match is listed as `docs/a.txt`.
    QString n = name;
    n.replace(u'\\', u'/');
    const QFileInfo whole(base, n);
    const bool absolute = QDir::isAbsolutePath(n);
    const QString parent = n.section(u'/', 0, -2);
    QString pattern = n.section(u'/', -1);
    // `*.*` becomes `*` so that files without a dot in their names also match.
    if (pattern == QStringLiteral("*.*"))
        pattern = QStringLiteral("*");
    QStringList matches;
    if (pattern.contains(u'*') || pattern.contains(u'?')) {
        // A relative name without a folder part looks in the base folder. An absolute parent comes
        // through absoluteFilePath unchanged.
        const QDir folder(base.absoluteFilePath(parent.isEmpty() && !absolute ? QStringLiteral(".")
                                                                              : parent + u'/'));
        for (const QString& m : folder.entryList({pattern}, QDir::AllEntries | QDir::Hidden |
                                                                QDir::NoDotAndDotDot,
                                                 QDir::Name))
            matches << (parent.isEmpty() ? m : parent + u'/' + m);
    } else if (whole.exists()) {
        // A name without wildcards is taken only if it exists. A missing name adds nothing; pack
        // reports not-found only when no name yields a file.
        matches << n;
    }
    for (const QString& m : matches) {
        const QFileInfo info(base, m);
        // An absolute name is stored from its own folder down.
        const QString stored = absolute ? info.fileName() : m;
        // A folder is added with a trailing slash, which writeEntry reads as a folder entry,
        // followed by everything below it. Links to folders are not followed, neither here nor
        // further down.
        if (info.isDir() && !info.isSymLink()) {
            out << qMakePair(info.absoluteFilePath(), stored + u'/');
            QDirIterator it(info.absoluteFilePath(),
                            QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QFileInfo child(path);
                if (child.isSymLink() && child.isDir())
                    continue;
                // Example: stored `docs` for folder /b/docs and path /b/docs/x/y.txt give
                // `docs/x/y.txt`.
                const QString rel = stored + u'/' + QDir(info.absoluteFilePath()).relativeFilePath(path);
                out << qMakePair(path, child.isDir() ? rel + u'/' : rel);
            }
        } else if (info.isFile()) {
            out << qMakePair(info.absoluteFilePath(), stored);
        }
    }
}

// Each name is written as UTF-8 with the file's modification time. A trailing slash makes a folder
// entry with no data; anything else is a regular file whose size is set before the header, then
// its data is streamed in 64 KiB chunks.
bool writeEntry(archive* w, const QString& path, const QString& name, QString& reason) {
    const QFileInfo info(path);
    Entry e(archive_entry_new());
    archive_entry_set_pathname_utf8(e.get(), name.toUtf8().constData());
    archive_entry_set_mtime(e.get(), info.lastModified().toSecsSinceEpoch(), 0);
    if (name.endsWith(u'/')) {
        archive_entry_set_filetype(e.get(), AE_IFDIR);
        archive_entry_set_perm(e.get(), 0755);
        archive_write_header(w, e.get());
        return true;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        reason = f.errorString();
        return false;
    }
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_size(e.get(), f.size());
    if (archive_write_header(w, e.get()) != ARCHIVE_OK) {
        reason = errorOf(w);
        return false;
    }
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(64 * 1024);
        // An empty chunk without an error is the end of the file, and atEnd ends the loop at the
        // next check.
        if (chunk.isEmpty() && f.error() != QFileDevice::NoError) {
            reason = f.errorString();
            return false;
        }
        if (archive_write_data(w, chunk.constData(), size_t(chunk.size())) < 0) {
            reason = errorOf(w);
            return false;
        }
    }
    return true;
}

// Returns 0 or 1 in the same way as extract.
int pack(const QString& format, const QString& archivePath, const QString& baseFolder,
         const QString& names, QString& reason) {
    Writer w(archive_write_new());
    // The format name goes straight to libarchive; a name it cannot write fails here, before any
    // file is touched.
    if (archive_write_set_format_by_name(w.get(), format.toLatin1().constData()) != ARCHIVE_OK) {
        reason = errorOf(w.get());
        return 1;
    }
    const QDir base(baseFolder.isEmpty() ? QDir::currentPath() : baseFolder);
    QStringList list;
    // `@file` names a list file read as code page 932 and split at CRLF; quotes are stripped and
    // empty lines dropped. Otherwise the whole names text is one name, wildcards allowed.
    if (names.startsWith(u'@')) {
        QFile f(names.mid(1));
        if (!f.open(QIODevice::ReadOnly)) {
            reason = f.errorString();
            return 1;
        }
        for (const QString& line : cp932::decode(f.readAll()).split(QStringLiteral("\r\n"))) {
            const QString n = line.trimmed().remove(u'"');
            if (!n.isEmpty())
                list << n;
        }
    } else {
        list << names;
    }
    QList<QPair<QString, QString>> files;
    for (const QString& n : list)
        collect(base, n, files);
    // When nothing is found to pack, the result is not-found and no archive is made.
    if (files.isEmpty()) {
        reason = QString::fromLocal8Bit(std::strerror(ENOENT));
        return 1;
    }
    // The archive is written beside itself and replaces the old one only
    // when complete; entries of an archive already there are kept unless a
    // file of the same name replaces them.
    const QString path = QFileInfo(archivePath).absoluteFilePath();
    const QString temporary = path + QStringLiteral(".part");
    if (archive_write_open_filename(w.get(), QFile::encodeName(temporary).constData()) !=
        ARCHIVE_OK) {
        reason = errorOf(w.get());
        return 1;
    }
    QSet<QString> written;
    bool ok = true;
    for (const auto& [disk, name] : files) {
        // The first file of a name wins. The archive itself is never packed, as it would be when
        // `*` is packed into the base folder.
        if (written.contains(name) || QFileInfo(disk).absoluteFilePath() == path)
            continue;
        written.insert(name);
        if (!writeEntry(w.get(), disk, name, reason)) {
            ok = false;
            break;
        }
    }
    // Old entries are copied with their header and data as read, skipping names that were just
    // written. An old archive that cannot be opened is simply not merged.
    if (ok && QFileInfo(path).isFile()) {
        QString ignored;
        if (Reader r = openReader(path, ignored)) {
            archive_entry* e = nullptr;
            while (ok && archive_read_next_header(r.get(), &e) == ARCHIVE_OK) {
                if (written.contains(entryName(e)))
                    continue;
                if (archive_write_header(w.get(), e) != ARCHIVE_OK) {
                    reason = errorOf(w.get());
                    ok = false;
                    break;
                }
                char buffer[64 * 1024];
                la_ssize_t n;
                while ((n = archive_read_data(r.get(), buffer, sizeof buffer)) > 0)
                    archive_write_data(w.get(), buffer, size_t(n));
            }
        }
    }
    // Closing writes the format's final data, so its failure also fails the pack; an earlier
    // reason is kept.
    if (archive_write_close(w.get()) != ARCHIVE_OK && ok) {
        reason = errorOf(w.get());
        ok = false;
    }
    if (!ok) {
        QFile::remove(temporary);
        return 1;
    }
    // The old archive is removed first because QFile::rename does not replace an existing file.
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        reason = QString::fromLocal8Bit(std::strerror(EACCES));
        QFile::remove(temporary);
        return 1;
    }
    return 0;
}

// Skips the switches (words beginning with "-") from `from` on.
qsizetype afterSwitches(const QStringList& w, qsizetype from) {
    while (from < w.size() && w[from].startsWith(u'-'))
        ++from;
    return from;
}

} // namespace

int Run(const QString& library, const QString& commandLine, QString& reason) {
    const QString lib = library.toLower();
    const QStringList all = words(commandLine, -1, nullptr);
    if (all.isEmpty()) {
        reason = QStringLiteral("empty command line");
        return 1;
    }
    const QString command = all[0];
    // zip always packs; unlha packs only with command `a`, and cab only with `-a`. Every other
    // case unpacks, any other library name included.
    const bool packing = (lib == QStringLiteral("zip")) ||
                         (lib == QStringLiteral("unlha") && command == QStringLiteral("a")) ||
                         (lib == QStringLiteral("cab") && command == QStringLiteral("-a"));
    if (packing) {
        // For unlha the command word is skipped; for zip and cab the first word is itself a
        // switch, so the scan starts at 0. Example: `-r "x.zip" "src" *.txt` gives archive x.zip,
        // base src and names *.txt.
        qsizetype i = afterSwitches(all, lib == QStringLiteral("unlha") ? 1 : 0);
        if (i >= all.size()) {
            reason = QStringLiteral("no archive");
            return 1;
        }
        const QString archive = all[i++];
        const QStringList rest = all.mid(i);
        QString base, names;
        // With one word left, that word is the names and the base is the current folder; words
        // after the second are ignored.
        if (rest.size() >= 2) {
            base = rest[0];
            names = rest[1];
        } else {
            names = rest.value(0);
        }
        const QString format = lib == QStringLiteral("zip")     ? QStringLiteral("zip")
                               : lib == QStringLiteral("unlha") ? QStringLiteral("lha")
                                                                : QStringLiteral("cab");
        return pack(format, archive, base, names, reason);
    }
    // Unpacking: command, switches, the quoted archive, then the
    // destination as written (it may hold spaces).
    qsizetype i = afterSwitches(all, 1);
    QString rest;
    const QStringList upTo = words(commandLine, int(i) + 1, &rest);
    // No word after the switches means that no archive was given.
    if (upTo.size() <= i) {
        reason = QStringLiteral("no archive");
        return 1;
    }
    return extract(upTo[i], rest, reason);
}

} // namespace lumi::archiver
